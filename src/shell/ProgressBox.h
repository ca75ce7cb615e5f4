#pragma once
// Every long wait of the program shows its progress through ProgressBox: a
// modal progress dialog on the window, with the work done and left and, where
// stopping leaves everything as it was, a cancel button. It appears only when
// the work lasts longer than about half a second. Everything still runs on the
// user-interface thread: the dialog keeps the window painted while the task
// runs, and being application-modal it lets no other handler start meanwhile.
// Tests install a ProgressRecorder, which records each task and can cancel it.
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

#include "Progress.h"

class QProgressDialog;
class QWidget;

class ProgressBox {
public:
    ProgressBox(QWidget* parent, const QString& label, qint64 total, bool cancellable);
    ~ProgressBox();
    ProgressBox(const ProgressBox&) = delete;
    ProgressBox& operator=(const ProgressBox&) = delete;

    void setLabel(const QString& label);
    void setTotal(qint64 total);
    // The work is counted in bytes: shown in megabytes.
    void countInBytes() { m_bytes = true; }
    // Work done so far; false once the operator has cancelled.
    bool setDone(qint64 done);
    bool cancelled() const { return m_cancelled; }
    // Closes the box; the destructor does it too.
    void finish();

    // A callback for the store's long tasks. Once the box is gone it does
    // nothing and lets the task go on (a callback kept too long must never
    // reach into a box that lived on a handler's stack).
    ProgressFn callback();

private:
    QString amount(qint64 units) const;
    QString m_label;
    bool m_bytes = false;
    qint64 m_total = 0;
    qint64 m_done = 0;
    bool m_cancellable = false;
    bool m_cancelled = false;
    bool m_finished = false;
    int m_recorded = -1;                  // index of the task in the recorder
    QPointer<QWidget> m_parent;
    QProgressDialog* m_dialog = nullptr;
    QElapsedTimer m_sinceUpdate;
    std::shared_ptr<ProgressBox*> m_self;   // the box while it lives, for its callbacks
};

struct ProgressTask {
    QString label;
    qint64 total = 0;
    bool cancellable = false;
    QList<qint64> done;                   // every value reported, in order
    bool finished = false;
    bool cancelled = false;
};

// Records every progress box while it lives; shows none.
class ProgressRecorder {
public:
    ProgressRecorder();
    ~ProgressRecorder();
    // The next task that can be cancelled is cancelled once it has reported at
    // least `done` units (0: at its first report).
    void cancelNextAt(qint64 done);
    const QList<ProgressTask>& tasks() const { return m_tasks; }
    int count() const { return int(m_tasks.size()); }
    void clear() { m_tasks.clear(); }

private:
    friend class ProgressBox;
    QList<ProgressTask> m_tasks;
    qint64 m_cancelAt = -1;
    int m_cancelTask = -1;
};
