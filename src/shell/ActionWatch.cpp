/*
 * Brackets each operator action for StoreWait. An application-wide event filter reports input as a
 * beginning, and the event dispatcher's signal before it blocks reports the end. One key press can
 * report several beginnings before an end, as ShortcutOverride comes ahead of KeyPress.
 */
#include "ActionWatch.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include "StoreWait.h"

namespace {

// Every key press or click, before any window sees it.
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
            StoreWait::actionBegins();
            break;
        default:
            break;
        }
        // False lets the event travel on to its window.
        return false;
    }
};

} // namespace

void WatchOperatorActions()
{
    // A QPointer turns null when the application deletes the watcher, so a later application
    // object can be watched again.
    static QPointer<ActionBoundaries> watcher;
    QCoreApplication* app = QCoreApplication::instance();
    if (watcher || !app || QThread::currentThread() != app->thread())
        return;
    watcher = new ActionBoundaries(app);
    app->installEventFilter(watcher);
    // With the watcher as context, the connection ends when it is destroyed.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, watcher, [] { StoreWait::actionEnds(); });
}
