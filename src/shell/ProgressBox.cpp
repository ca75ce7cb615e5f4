#include "ProgressBox.h"

#include <QApplication>
#include <QProgressDialog>

namespace {
ProgressRecorder* g_recorder = nullptr;

// The dialog's bar counts in int; long tasks are scaled to per mille.
constexpr int kScale = 1000;
// Repainting costs: the bar moves at most this often.
constexpr int kUpdateEveryMs = 50;
constexpr int kShowAfterMs = 500;
}

ProgressBox::ProgressBox(QWidget* parent, const QString& label, qint64 total, bool cancellable)
    : m_label(label), m_total(total), m_cancellable(cancellable), m_parent(parent)
{
    if (g_recorder) {
        ProgressTask task;
        task.label = label;
        task.total = total;
        task.cancellable = cancellable;
        g_recorder->m_tasks << task;
        m_recorded = int(g_recorder->m_tasks.size()) - 1;
        if (cancellable && g_recorder->m_cancelAt >= 0 && g_recorder->m_cancelTask < 0)
            g_recorder->m_cancelTask = m_recorded;
        return;
    }
    QWidget* owner = parent ? parent->window() : QApplication::activeWindow();
    m_dialog = new QProgressDialog(label, cancellable ? QStringLiteral("取消") : QString(), 0, kScale, owner);
    if (!cancellable)
        m_dialog->setCancelButton(nullptr);
    m_dialog->setWindowTitle(QStringLiteral("请稍候"));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(kShowAfterMs);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
    m_sinceUpdate.start();
}

ProgressBox::~ProgressBox()
{
    finish();
    if (m_self)
        *m_self = nullptr;
}

void ProgressBox::setLabel(const QString& label)
{
    m_label = label;
    if (g_recorder && m_recorded >= 0 && m_recorded < g_recorder->m_tasks.size())
        g_recorder->m_tasks[m_recorded].label = label;
    if (m_dialog)
        m_dialog->setLabelText(label);
}

void ProgressBox::setTotal(qint64 total)
{
    m_total = total;
    if (g_recorder && m_recorded >= 0 && m_recorded < g_recorder->m_tasks.size())
        g_recorder->m_tasks[m_recorded].total = total;
}

QString ProgressBox::amount(qint64 units) const
{
    if (!m_bytes)
        return QString::number(units);
    return QStringLiteral("%1 MB").arg(double(units) / (1024.0 * 1024.0), 0, 'f', 1);
}

bool ProgressBox::setDone(qint64 done)
{
    if (m_finished)
        return !m_cancelled;
    m_done = done;
    if (g_recorder) {
        if (m_recorded >= 0 && m_recorded < g_recorder->m_tasks.size()) {
            ProgressTask& task = g_recorder->m_tasks[m_recorded];
            task.done << done;
            if (g_recorder->m_cancelTask == m_recorded && done >= g_recorder->m_cancelAt) {
                m_cancelled = true;
                task.cancelled = true;
                g_recorder->m_cancelAt = -1;
                g_recorder->m_cancelTask = -1;
            }
        }
        return !m_cancelled;
    }
    if (!m_dialog)
        return !m_cancelled;
    // The first report and the last always count; in between, the bar moves
    // only every few tens of milliseconds, since each move lets the window
    // repaint.
    const bool last = m_total > 0 && done >= m_total;
    if (!last && m_sinceUpdate.isValid() && m_sinceUpdate.elapsed() < kUpdateEveryMs)
        return !m_cancelled;
    m_sinceUpdate.restart();
    const int value = m_total > 0 ? int(qBound<qint64>(0, done * kScale / m_total, qint64(kScale))) : 0;
    if (m_total > 0)
        m_dialog->setLabelText(QStringLiteral("%1\n已完成 %2 / %3").arg(m_label, amount(done), amount(m_total)));
    m_dialog->setValue(qMax(1, value));
    if (m_cancellable && m_dialog->wasCanceled())
        m_cancelled = true;
    return !m_cancelled;
}

void ProgressBox::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (g_recorder && m_recorded >= 0 && m_recorded < g_recorder->m_tasks.size())
        g_recorder->m_tasks[m_recorded].finished = true;
    if (m_dialog) {
        // At once, not later: a dialog left for deletion keeps the timer that
        // shows it, and a message box that follows in its own event loop
        // would have it pop up over that box, modal, and never go away.
        m_dialog->hide();
        delete m_dialog;
        m_dialog = nullptr;
    }
}

ProgressFn ProgressBox::callback()
{
    if (!m_self)
        m_self = std::make_shared<ProgressBox*>(this);
    return [self = m_self](qint64 done, qint64 total) {
        ProgressBox* box = *self;
        if (!box)
            return true;
        if (total != box->m_total)
            box->setTotal(total);
        return box->setDone(done);
    };
}

ProgressRecorder::ProgressRecorder()
{
    g_recorder = this;
}

ProgressRecorder::~ProgressRecorder()
{
    if (g_recorder == this)
        g_recorder = nullptr;
}

void ProgressRecorder::cancelNextAt(qint64 done)
{
    m_cancelAt = done;
    m_cancelTask = -1;
}
