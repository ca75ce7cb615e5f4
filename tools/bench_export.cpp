// Times and peak memory of the exports on a program directory made by
// tavrisk-setup --demo: every practitioner from page 3's grid to Excel, and
// the collection report of one month laid out and written to PDF and Excel.
// Not run by the tests; run it under /usr/bin/time -v for the peak memory.
//   bench_export DIR grid-excel
//   bench_export DIR report-pdf YYYY-MM
//   bench_export DIR report-excel YYYY-MM
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <cstdio>

#include "ActionWatch.h"
#include "Clock.h"
#include "Columns.h"
#include "ConnString.h"
#include "DataEnvironment1.h"
#include "DataGrid.h"
#include "DataReport2.h"
#include "Database.h"
#include "FileDialogs.h"
#include "Fonts.h"
#include "GridMenu.h"
#include "ProgramDir.h"
#include "QueryTotals.h"
#include "Reports.h"
#include "ReportPainter.h"
#include "Workbook.h"

namespace {

// Finds the VmHWM line of /proc/self/status, where Linux gives the peak resident memory of the
// process in kB, and divides by 1024: "VmHWM: 204800 kB" gives 200.0. A file that cannot be opened
// or a missing line gives 0, so 0 means unknown. Being a high-water mark, the figure covers the
// start and the query as well as the export.
double PeakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

} // namespace

// Runs one mode per process, so that the peak printed at the end belongs to that mode alone.
// grid-excel returns from inside its own branch; what follows it is the report path, where PDF and
// Excel share the month, the layout and the final line. The exit code is 2 for too few arguments,
// 1 for a failed step and 0 for success.
int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is constructed. A
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WatchOperatorActions();
    if (argc < 3) {
        std::fprintf(stderr, "bench_export DIR grid-excel|report-pdf YYYY-MM|report-excel YYYY-MM\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    InstallFontSubstitutions();
    SetProgramDirForTests(QString::fromLocal8Bit(argv[1]));
    const QString mode = QString::fromLocal8Bit(argv[2]);
    QString error;
    if (!Database::openShared(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Removed with its contents when main returns, so the file sizes are read before that.
    QTemporaryDir out;
    QElapsedTimer timer;

    if (mode == QLatin1String("grid-excel")) {
        QueryControl all;
        all.setConnection(ConnString());
        all.setQuery(AllOf(QStringLiteral("cyry")));
        timer.start();
        if (!all.refresh()) {
            std::fprintf(stderr, "%s\n", qPrintable(all.lastError()));
            return 1;
        }
        DataGrid grid;
        QList<GridColumn> columns;
        using namespace Columns;
        for (const QString& f :
             {kLicence, kName, kSex, kBorn, kPhone, kDomicile, kCommunity, kIdNumber, kAddress, kRemark})
            columns << GridColumn {f, f};
        grid.setColumns(columns);
        grid.bind(all);
        const double listed = timer.elapsed();
        const QString file = out.filePath(QStringLiteral("all.xlsx"));
        // Answers a file dialog with the fixed path, so that no operator is needed. The lambda
        // holds file by reference, so file must live until the export is over.
        SetFileDialogHandler([&](const FileDialogRequest&) { return file; });
        GridSheetInfo info;
        info.name = QStringLiteral("从业人员 全部记录");
        info.fileName = QStringLiteral("all.xlsx");
        timer.restart();
        const bool ok = ExportGridToExcel(&grid, info);
        std::printf("grid to Excel: %lld rows, listed in %.0f ms, written in %lld ms, %.1f MB file, ok=%d, "
                    "VmHWM %.1f MB\n",
                    grid.model()->totalRows(), listed, timer.elapsed(), QFileInfo(file).size() / 1048576.0, ok,
                    PeakMb());
        return ok ? 0 : 1;
    }

    const QDate start = QDate::fromString(QString::fromLocal8Bit(argc > 3 ? argv[3] : "2011-06") + "-01",
                                          QStringLiteral("yyyy-MM-dd"));
    ReportInputs in;
    in.start = start;
    // The first of the next month less one day: 2011-06-01 gives 2011-07-01, then 2011-06-30. Leap
    // years need no case of their own.
    in.end = start.addMonths(1).addDays(-1);
    in.kindPosition = 0;
    DataReport2 report;
    timer.start();
    {
        // env ends with this block, before the writing is timed, while report is used further on:
        // once build() returns, the report has to manage without env.
        DataEnvironment1 env;
        if (!env.isOpen() || !report.build(env, in, &error)) {
            std::fprintf(stderr, "report: %s\n", qPrintable(error));
            return 1;
        }
    }
    const qint64 built = timer.elapsed();
    timer.restart();
    bool ok = false;
    QString file;
    if (mode == QLatin1String("report-pdf")) {
        file = out.filePath(QStringLiteral("month.pdf"));
        ok = report::WritePdf(report.pages(), file, &error);
    } else {
        file = out.filePath(QStringLiteral("month.xlsx"));
        const report::WriteResult w =
            report::WriteReportWorkbook(file, report.definition(), report.data(), {Today(), QLocale()});
        ok = w.ok;
        error = w.error;
    }
    std::printf("%s %s: %lld rows, %d pages, fetched and laid out in %lld ms, written in %lld ms, %.1f MB file, "
                "ok=%d %s, VmHWM %.1f MB\n",
                qPrintable(mode), qPrintable(start.toString(QStringLiteral("yyyy-MM"))),
                qint64(report.data().rows.size()), report.pages().pageCount(), built, timer.elapsed(),
                QFileInfo(file).size() / 1048576.0, ok, qPrintable(error), PeakMb());
    return ok ? 0 : 1;
}
