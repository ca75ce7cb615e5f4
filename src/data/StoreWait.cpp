#include "StoreWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <sqlite3.h>

#include "Database.h"

namespace {

// The user-interface thread runs every statement; the state is that thread's.
struct WaitState {
    int timeoutMs = Database::kBusyTimeoutMs;
    int waitsBegun = 0;
    bool inInputAction = false;   // a key or click is being handled
    int explicitDepth = 0;        // open StoreActions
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

// Marks where the operator's actions begin and end: at each key press or
// click, and when the event loop runs out of work.
class ActionBoundaries : public QObject {
public:
    explicit ActionBoundaries(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            beginInputAction();
            break;
        default:
            break;
        }
        return false;
    }
};

void watchActions()
{
    static QPointer<ActionBoundaries> watcher;
    QCoreApplication* app = QCoreApplication::instance();
    if (watcher || !app || QThread::currentThread() != app->thread())
        return;
    watcher = new ActionBoundaries(app);
    app->installEventFilter(watcher);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, watcher, [] { endInputAction(); });
}

// SQLite calls this while the file is locked: 1 = try again, 0 = give up.
int onBusy(void*, int count)
{
    WaitState& s = state();
    const qint64 now = s.clock.elapsed();
    qint64 deadline;
    if (inAction()) {
        if (!s.actionArmed) {
            s.actionArmed = true;
            s.actionDeadline = now + s.timeoutMs;
            ++s.waitsBegun;
        }
        deadline = s.actionDeadline;
    } else {
        if (count == 0) {
            s.statementDeadline = now + s.timeoutMs;
            ++s.waitsBegun;
        }
        deadline = s.statementDeadline;
    }
    if (now >= deadline)
        return 0;
    // Short naps first: most locks are a writer's few milliseconds.
    static const int naps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int nap = naps[std::min<int>(count, int(std::size(naps)) - 1)];
    sqlite3_sleep(int(std::min<qint64>(nap, deadline - now)));
    return 1;
}

} // namespace

namespace StoreWait {

void install(sqlite3* handle)
{
    if (!handle)
        return;
    watchActions();
    sqlite3_busy_handler(handle, &onBusy, nullptr);
}

void installForServer()
{
    watchActions();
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
    if (inAction() && s.actionArmed)
        return int(std::max<qint64>(1, s.actionDeadline - s.clock.elapsed()));
    return std::max(1, s.timeoutMs);
}

void serverWaitRanOut()
{
    WaitState& s = state();
    if (inAction() && s.actionArmed)
        return;
    ++s.waitsBegun;
    if (inAction()) {
        s.actionArmed = true;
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
    if (!inAction()) {
        s.actionArmed = false;
        ++s.serial;
    }
    ++s.explicitDepth;
}

StoreAction::~StoreAction()
{
    WaitState& s = state();
    if (--s.explicitDepth == 0 && !s.inInputAction)
        s.actionArmed = false;
}
