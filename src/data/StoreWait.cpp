/*
 * Works out how long a statement may wait for a lock, from one state shared by the whole program.
 * The file side gets a point in time from lockDeadline(); the server side gets a length from
 * serverWaitMs() and reports a wait used up through serverWaitRanOut(). Both work on the same
 * action deadline, armed by the first lock met and disarmed where an action begins or ends.
 */
#include "StoreWait.h"

#include <QElapsedTimer>
#include <algorithm>

#include "Database.h"
#include "SqliteEngine.h"

namespace {

// The user-interface thread runs every statement; the state is that thread's.
struct WaitState {
    int timeoutMs = Database::kBusyTimeoutMs;
    int waitsBegun = 0;
    bool inInputAction = false;   // a key or click is being handled
    int explicitDepth = 0;        // open StoreActions
    int noWaitDepth = 0;          // open StoreNoWaits: a locked ledger fails at once
    bool actionArmed = false;     // the action's wait has begun
    qint64 actionDeadline = 0;
    qint64 statementDeadline = 0;
    quint64 serial = 1;
    QElapsedTimer clock;
};

WaitState& state()
{
    static WaitState s;
    if (!s.clock.isValid())
        s.clock.start();
    return s;
}

bool inAction()
{
    const WaitState& s = state();
    return s.inInputAction || s.explicitDepth > 0;
}

void beginInputAction()
{
    WaitState& s = state();
    // Input handled while a StoreAction is open must not give that action a fresh wait.
    if (s.explicitDepth > 0)
        return;
    s.inInputAction = true;
    s.actionArmed = false;
    ++s.serial;
}

void endInputAction()
{
    WaitState& s = state();
    if (s.explicitDepth > 0)
        return;
    s.inInputAction = false;
    s.actionArmed = false;
    ++s.serial;
}

} // namespace

namespace StoreWait {

void install(sqlite3* handle)
{
    InstallSqliteBusyHandler(handle);
}

qint64 clockMs()
{
    return state().clock.elapsed();
}

qint64 lockDeadline(bool firstTry, qint64 now)
{
    WaitState& s = state();
    // Tested first, so that the action is neither armed nor its wait counted.
    if (s.noWaitDepth > 0)
        return now;
    if (inAction()) {
        // With 5000 ms, a lock met at 1000 sets the deadline to 6000; a statement locked at 4000
        // gets 6000 too, so 2000 ms are left.
        if (!s.actionArmed) {
            s.actionArmed = true;
            s.actionDeadline = now + s.timeoutMs;
            ++s.waitsBegun;
        }
        return s.actionDeadline;
    }
    // Later tries keep the first try's deadline; moving it each time would let the wait go on
    // without end.
    if (firstTry) {
        s.statementDeadline = now + s.timeoutMs;
        ++s.waitsBegun;
    }
    return s.statementDeadline;
}

void installForServer()
{
    // The server's wait is its lock_timeout, set before each statement from
    // serverWaitMs(); the actions' boundaries come from the shell.
}

void actionBegins()
{
    beginInputAction();
}

void actionEnds()
{
    endInputAction();
}

int timeoutMs()
{
    return state().timeoutMs;
}

void setTimeoutMs(int ms)
{
    state().timeoutMs = ms;
}

int waitsBegun()
{
    return state().waitsBegun;
}

int serverWaitMs()
{
    WaitState& s = state();
    if (s.noWaitDepth > 0)
        return 1;
    // Never below 1: with the deadline at 6000 and the clock at 6500 the difference is -500, and
    // the result 1.
    if (inAction() && s.actionArmed)
        return int(std::max<qint64>(1, s.actionDeadline - s.clock.elapsed()));
    return std::max(1, s.timeoutMs);
}

void serverWaitRanOut()
{
    WaitState& s = state();
    if (s.noWaitDepth > 0)
        return;
    if (inAction() && s.actionArmed)
        return;
    ++s.waitsBegun;
    if (inAction()) {
        s.actionArmed = true;
        // The wait is used up, so serverWaitMs() gives the action's later statements 1 ms.
        s.actionDeadline = s.clock.elapsed();
    }
}

void idle()
{
    endInputAction();
}

quint64 actionSerial()
{
    return state().serial;
}

} // namespace StoreWait

StoreAction::StoreAction()
{
    WaitState& s = state();
    // A nested action keeps the deadline and serial of the one under way.
    if (!inAction()) {
        s.actionArmed = false;
        ++s.serial;
    }
    ++s.explicitDepth;
}

StoreAction::~StoreAction()
{
    WaitState& s = state();
    // Within a key or click the deadline outlives this object, for the statements its handler
    // still runs.
    if (--s.explicitDepth == 0 && !s.inInputAction)
        s.actionArmed = false;
}

StoreNoWait::StoreNoWait()
{
    ++state().noWaitDepth;
}

StoreNoWait::~StoreNoWait()
{
    --state().noWaitDepth;
}
