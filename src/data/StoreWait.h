#pragma once
// How long a statement waits for another program's lock on the database file.
//
// One wait per action of the operator. Every connection of ours waits through
// one busy handler, which honours a deadline per action: the first statement
// of an action that finds the file locked starts a wait of timeoutMs(); every
// later statement of that action waits only for what is left of it, and once
// it has run out fails at once. So a handler of three statements waits 5 s
// once, never 15 s.
//
// An action of the operator is a key press or a mouse click together with all
// that its handlers do; it ends when the next key or click arrives or when the
// program has nothing left to do and waits for input (a message box shown by a
// handler waits for input too: what follows the box belongs to the key or
// click that closed it). Work that no key or click starts (the start-up) opens
// a StoreAction for the same rule. A statement outside any action (the grid
// fetching a page by itself) waits timeoutMs() on its own.
//
// The store does not watch the keyboard or the mouse: the shell tells it
// where an operator's action begins and ends (actionBegins(), actionEnds();
// ActionWatch.h in the shell watches the application's input and its event
// loop and calls them).
//
// Typing does not reach the file: handlers that run on every key press leave
// their queries to Enter.
#include <QtGlobal>

struct sqlite3;

namespace StoreWait {

// Puts the file engine's busy handler on a connection of ours (src/data, at
// opening; SqliteEngine.cpp).
void install(sqlite3* handle);

// The clock of the waits, and the deadline a statement that found the
// ledger locked waits to (first try: the statement's first attempt): what
// is left of the action's one wait, or a wait of its own outside an action.
// The first wait of an action, or of a statement outside one, is counted.
qint64 clockMs();
qint64 lockDeadline(bool firstTry, qint64 now);

// The length of one wait; tests make it shorter.
int timeoutMs();
void setTimeoutMs(int ms);

// How many waits have begun since the program started (each one a full
// timeoutMs() at most), for tests to see that an action waited once.
int waitsBegun();

// The server ledger has no busy handler: a statement waits for another
// desk's lock up to the server's lock_timeout, which the store sets before a
// statement to what is left of the action's wait (serverWaitMs()); a
// statement that ran out of it reports so (serverWaitRanOut()), and every
// later statement of the action then fails at once.
int serverWaitMs();
// The server's connections have no busy handler; nothing to put on them
// (kept for the open path, which calls it for every server connection).
void installForServer();
void serverWaitRanOut();

// A number that grows with each action of the operator that begins (a key
// press, a click, an outermost StoreAction, the program waiting for input
// again): what an action met can be told from what a later one meets.
quint64 actionSerial();

// A key press or a click arrives: an action of the operator begins (what
// came before it has ended). Inside an open StoreAction it changes nothing.
void actionBegins();
// The program waits for input again: the operator's action has ended.
void actionEnds();
// The same as actionEnds(), for tests, which run no loop between actions and
// say it at the start of each case.
void idle();

} // namespace StoreWait

// Statements run while the operator types (the search as he types): while
// one of these lives, a statement that finds the ledger locked fails at once
// instead of waiting, and the wait of the action it runs in stays untouched.
class StoreNoWait {
public:
    StoreNoWait();
    ~StoreNoWait();
    StoreNoWait(const StoreNoWait&) = delete;
    StoreNoWait& operator=(const StoreNoWait&) = delete;
};

// An action that no key or click starts: its statements share one wait.
// Nested actions, and an action inside a key's or click's handler, belong to
// the action already under way.
class StoreAction {
public:
    StoreAction();
    ~StoreAction();
    StoreAction(const StoreAction&) = delete;
    StoreAction& operator=(const StoreAction&) = delete;
};
