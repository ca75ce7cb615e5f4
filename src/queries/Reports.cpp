/*
 * Builds the four reports on demand, keeps each with its preview window in one shared state and
 * discards them when windows close. ShowReport either brings an open window forward or opens the
 * shared environment, builds the report, stores it and then connects a new window to it. Closing
 * that window leads through WindowClosed back to the same state, so slots are cleared before a
 * window is closed, and a flag stops the discarding from entering itself.
 */
#include "Reports.h"

#include <QPointer>
#include <array>
#include <memory>

#include "DataEnvironment1.h"
#include "DataReport1.h"
#include "DataReport2.h"
#include "DataReport3.h"
#include "DataReport4.h"
#include "Clock.h"
#include "MessageBox.h"
#include "ProgressBox.h"
#include "Navigation.h"
#include "cx_cxgn.h"
#include "ReportPreview.h"
#include "Workbook.h"

namespace {

// The reports that exist, their preview windows and the shared environment.
// DataReport2..4 and the environment go together when any of their windows
// closes; DataReport1 goes alone when its window closes, so that it reads the
// practitioners afresh the next time it is shown.
struct ReportState {
    // Opened by the first report that has to be built and lent to each build and refresh after it.
    std::unique_ptr<DataEnvironment1> environment;
    // Indexed by report number, so slot 0 stays empty; the windows below use the same numbering.
    std::array<std::unique_ptr<DataReport>, 5> reports;
    std::array<QPointer<ReportPreview>, 5> windows;
    // Set while DiscardPaymentReports runs: closing a window there can bring WindowClosed back
    // into it, and that inner call must return at once.
    bool discarding = false;
};

ReportState& State()
{
    static ReportState state;
    return state;
}

std::unique_ptr<DataReport> CreateReport(int number)
{
    switch (number) {
    case 1: return std::make_unique<DataReport1>();
    case 2: return std::make_unique<DataReport2>();
    case 3: return std::make_unique<DataReport3>();
    case 4: return std::make_unique<DataReport4>();
    }
    return nullptr;
}

void ReportFailure(const QString& reason)
{
    ShowMessage(QStringLiteral("报表无法生成：") + reason, SystemTitle(), MsgButtons::Ok, MsgIcon::Warning);
}

void DiscardPaymentReports()
{
    ReportState& s = State();
    if (s.discarding)
        return;
    s.discarding = true;
    for (int n = 2; n <= 4; ++n) {
        if (ReportPreview* w = s.windows[n]) {
            // The slot is emptied first, so nothing that runs during the close finds the closing
            // window as the open one.
            s.windows[n] = nullptr;
            w->close();
        }
        s.reports[n].reset();
    }
    // Goes last, after the reports that were built from it.
    s.environment.reset();
    s.discarding = false;
}

void WindowClosed(int number)
{
    ReportState& s = State();
    if (number == 1) {
        s.windows[1] = nullptr;
        s.reports[1].reset();
        return;
    }
    DiscardPaymentReports();
}

} // namespace

void ShowReport(int number, const ReportInputs& inputs)
{
    if (number < 1 || number > 4)
        return;
    ReportState& s = State();

    // A report with an open window ignores the new inputs; they count again only once that window
    // has been closed.
    if (DataReport* existing = s.reports[number].get()) {
        if (ReportPreview* w = s.windows[number]) {
            if (w->isMinimized())
                w->showNormal();
            w->show();
            w->raise();
            w->activateWindow();
            if (number == 4 && s.environment) {
                // The payment report runs its stored query once more, still
                // for the licence it was built with.
                QString error;
                // When the query fails the window keeps the pages it already shows.
                if (existing->refresh(*s.environment, &error))
                    w->setPages(existing->pages());
                else
                    ReportFailure(error);
            }
            return;
        }
        // The report outlived its window, so it is dropped and built afresh from the inputs below.
        s.reports[number].reset();
    }

    if (!s.environment) {
        auto env = std::make_unique<DataEnvironment1>();
        // Only an open environment is stored. A failed one is destroyed here, and the next call
        // tries to connect again.
        if (!env->isOpen()) {
            ReportFailure(env->openError());
            return;
        }
        s.environment = std::move(env);
    }

    std::unique_ptr<DataReport> built = CreateReport(number);
    QString error;
    bool ok = false;
    {
        // A long report shows its layout's progress and can be stopped:
        // then no preview opens.
        ProgressBox box(nullptr, QStringLiteral("正在生成报表…"), 0, true);
        built->setProgress(box.callback());
        ok = built->build(*s.environment, inputs, &error);
        // The box ends with this block while the report lives on, so the report must not keep a
        // callback into it.
        built->setProgress({});
    }
    if (!ok) {
        // A build the user stopped also returns false, but needs no message.
        if (!built->cancelled())
            ReportFailure(error);
        return;
    }
    DataReport* report = built.get();
    // Stored only after a successful build, so a failed or stopped one leaves the slot empty. The
    // raw pointer taken above stays valid, as the move passes on ownership without moving the
    // object.
    s.reports[number] = std::move(built);

    auto* window = new ReportPreview(report->pages(), report->title());
    s.windows[number] = window;
    // Captures the number and not the report, and looks the report up when writing starts: one
    // discarded meanwhile gives a message instead of a dangling pointer.
    window->setWorkbookWriter([number](const QString& fileName, const ProgressFn& progress) {
        const DataReport* shown = Reports::Existing(number);
        if (!shown)
            return report::WriteResult {false, false, QStringLiteral("报表已关闭")};
        return report::WriteReportWorkbook(fileName, shown->definition(), shown->data(), {Today(), QLocale()},
                                           progress);
    });
    QObject::connect(window, &ReportPreview::closed, [number] { WindowClosed(number); });
    Navigation::instance().addSideWindow(window);
    window->show();
    window->raise();
    window->activateWindow();

    // Report 4 runs its query again right after the first build as well; on failure the window
    // keeps the pages from the build.
    if (number == 4) {
        if (report->refresh(*s.environment, &error))
            window->setPages(report->pages());
        else
            ReportFailure(error);
    }
}

ReportInputs ReportInputsOf(const cx_cxgn& window)
{
    ReportInputs in;
    in.start = window.DTPicker1->date();
    in.end = window.DTPicker2->date();
    in.kindPosition = window.Combo1->chosenPosition();
    in.cutoff = window.DTPicker4->date();
    in.licence = window.Text1->text();
    return in;
}

void ConnectReportButtons(cx_cxgn& window)
{
    const std::pair<QPushButton*, int> buttons[] = {
        {window.Command10, 4}, {window.Command3, 3}, {window.Command5, 2}, {window.Command8, 1}};
    for (const auto& [button, number] : buttons) {
        // Pointer and number are copied into the lambda because the array is gone by the time of a
        // click. The query window as context ends the connection with it, so w stays valid.
        QObject::connect(button, &QPushButton::clicked, &window,
                         [w = &window, n = number] { ShowReport(n, ReportInputsOf(*w)); });
    }
}

namespace Reports {

DataReport* Existing(int number)
{
    // The range is checked here because the array's own indexing does not check it.
    return number >= 1 && number <= 4 ? State().reports[number].get() : nullptr;
}

ReportPreview* Window(int number)
{
    return number >= 1 && number <= 4 ? State().windows[number].data() : nullptr;
}

DataEnvironment1* Environment()
{
    return State().environment.get();
}

void DiscardAll()
{
    ReportState& s = State();
    if (ReportPreview* w = s.windows[1]) {
        s.windows[1] = nullptr;
        w->close();
    }
    // Closing the window may already have dropped the report through WindowClosed; a second reset
    // does nothing.
    s.reports[1].reset();
    DiscardPaymentReports();
}

} // namespace Reports
