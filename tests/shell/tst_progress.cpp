// The progress box: shown only for work that lasts, cancellable only where
// asked, and replaced by a recorder in tests.
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "ProgressBox.h"

namespace {
QProgressDialog* VisibleProgressDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}
}

class ProgressTest : public QObject {
    Q_OBJECT
private slots:
    // A long task shows the dialog with its Chinese cancel button; once the
    // operator cancels, every further report answers false.
    void longTaskShowsAndCancels()
    {
        QWidget window;
        window.show();
        ProgressBox box(&window, QStringLiteral("正在查询"), 100, true);
        QVERIFY(box.setDone(1));
        QThread::msleep(600);
        QVERIFY(box.setDone(2));
        QProgressDialog* dialog = VisibleProgressDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        QVERIFY(dialog->labelText().contains(QStringLiteral("正在查询")));
        const auto buttons = dialog->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("取消"));
        dialog->cancel();
        QThread::msleep(60);
        QVERIFY(!box.setDone(3));
        QVERIFY(box.cancelled());
        QVERIFY(!box.callback()(4, 100));
        box.finish();
        QVERIFY(!VisibleProgressDialog());
    }

    // Work that cannot be undone offers no cancel button.
    void uncancellableHasNoButton()
    {
        QWidget window;
        window.show();
        ProgressBox box(&window, QStringLiteral("正在备份"), 10, false);
        box.setDone(1);
        QThread::msleep(600);
        box.setDone(2);
        QProgressDialog* dialog = VisibleProgressDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->findChildren<QPushButton*>().isEmpty());
        QVERIFY(box.setDone(10));
    }

    // Short work never shows a dialog.
    void shortTaskShowsNothing()
    {
        QWidget window;
        window.show();
        ProgressBox box(&window, QStringLiteral("正在查询"), 1000, true);
        for (int i = 0; i <= 1000; ++i)
            QVERIFY(box.setDone(i));
        QVERIFY(!VisibleProgressDialog());
    }

    // A box finished before it was due to appear never appears, also while a
    // message box that follows it runs its own event loop (the handler's own
    // loop has not yet had the chance to delete the box).
    void aFinishedBoxStaysHiddenUnderALaterModalLoop()
    {
        QWidget window;
        window.show();
        bool seen = false;
        QTimer::singleShot(0, [&] {
            {
                ProgressBox box(&window, QStringLiteral("正在查询"), 10, true);
                box.setDone(0);
                box.setDone(10);
            }
            QEventLoop modal;
            QTimer::singleShot(800, &modal, [&] {
                seen = VisibleProgressDialog() != nullptr;
                modal.quit();
            });
            modal.exec();
            QCoreApplication::exit();
        });
        QCoreApplication::exec();
        QVERIFY(!seen);
    }

    // The recorder records each report and cancels the task it is told to.
    void recorderCancels()
    {
        ProgressRecorder recorder;
        recorder.cancelNextAt(5);
        {
            ProgressBox fixed(nullptr, QStringLiteral("备份"), 10, false);
            for (int i = 0; i <= 10; ++i)
                QVERIFY(fixed.setDone(i));
        }
        ProgressBox box(nullptr, QStringLiteral("导出"), 10, true);
        const ProgressFn fn = box.callback();
        int reached = 0;
        for (int i = 0; i <= 10 && fn(i, 10); ++i)
            reached = i;
        QCOMPARE(reached, 4);
        QCOMPARE(recorder.count(), 2);
        QVERIFY(recorder.tasks().at(0).finished);
        QVERIFY(!recorder.tasks().at(0).cancelled);
        QVERIFY(recorder.tasks().at(1).cancelled);
        QCOMPARE(recorder.tasks().at(1).done.last(), 5);
        QVERIFY(!VisibleProgressDialog());
    }

    // A callback kept after its box has gone (a result that outlives the
    // handler's box) does nothing and lets the task go on.
    void callbackOutlivingItsBox()
    {
        ProgressRecorder recorder;
        ProgressFn kept;
        {
            ProgressBox box(nullptr, QStringLiteral("查询"), 10, true);
            kept = box.callback();
            QVERIFY(kept(3, 10));
        }
        recorder.cancelNextAt(0);
        QVERIFY(kept(7, 20));
        QCOMPARE(recorder.count(), 1);
        QCOMPARE(recorder.tasks().first().done, QList<qint64> {3});
        QCOMPARE(recorder.tasks().first().total, 10);
    }
};

QTEST_MAIN(ProgressTest)
#include "tst_progress.moc"
