// Lays out the rent collection report (DataReport2) over 10,000 payments and
// writes it to PDF; prints the times and the page count. Not run by the tests.
//   bench_report [payments] [output.pdf]
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

#include "ActionWatch.h"
#include "Columns.h"
#include "DataEnvironment1.h"
#include "DataReport2.h"
#include "Database.h"
#include "ConnString.h"
#include "Fonts.h"
#include "ProgramDir.h"
#include "Reports.h"
#include "ReportPainter.h"

// Fills a new database in a temporary directory with payments computed from the row number, so
// equal counts give equal rows, then times the report's build and its PDF separately. The program
// directory is set before the database is created and opened, and the rows are committed before
// the report's environment reads them. A failed step ends the run with exit code 1.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    WatchOperatorActions();
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    InstallFontSubstitutions();

    const int payments = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    SetProgramDirForTests(dir.path());
    // The default PDF lies in the temporary directory and goes away with it; name a path to keep
    // the file.
    const QString pdf = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir(dir.path()).filePath("bench.pdf");

    QString error;
    if (!Database::createNew(DatabasePath(), &error) || !Database::openShared(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    {
        QSqlDatabase db = Database::shared();
        db.transaction();
        QSqlQuery q(db);
        using namespace Columns;
        const QStringList columns {kLicence, kName,  kPaid, kValidUntil,   kRent,
                                   kFine,    kTotal, kMark, kDepreciation, kManagement};
        // The join supplies the inner quotes and the template the outer ones. The ten
        // placeholders, the column list and the order of the addBindValue calls below must stay in
        // step.
        q.prepare(QStringLiteral("INSERT INTO sf (\"%1\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                      .arg(columns.join(QStringLiteral("\", \""))));
        const QStringList names {"张三", "李四", "王五", "赵六", "欧阳明华"};
        for (int i = 0; i < payments; ++i) {
            // 2006 has 365 days, so each payment falls inside the report's period; row 365 is back
            // at 1 January.
            const QDate paid = QDate(2006, 1, 1).addDays(i % 365);
            // Row 14 pays three months: rent 270, fine 12.5, total 282.5, split into 180 and 90,
            // paid on 2006-01-15 and valid until 2006-04-15.
            const double rent = 90.0 * (1 + i % 12);
            const double fine = (i % 7 == 0) ? 12.5 : 0;
            // Licences run from 1000 to 3999 and then repeat. As 3000 is a multiple of the five
            // names, a repeated licence keeps its name.
            q.addBindValue(QString::number(1000 + i % 3000));
            q.addBindValue(names.at(i % names.size()));
            q.addBindValue(paid.toString(Qt::ISODate));
            q.addBindValue(paid.addMonths(1 + i % 12).toString(Qt::ISODate));
            q.addBindValue(rent);
            q.addBindValue(fine);
            q.addBindValue(rent + fine);
            q.addBindValue(QString::number(1 + i % 3));
            q.addBindValue(rent / 3 * 2);
            q.addBindValue(rent / 3);
            if (!q.exec()) {
                std::fprintf(stderr, "insert failed\n");
                return 1;
            }
        }
        db.commit();
    }

    ReportInputs inputs;
    inputs.start = QDate(2006, 1, 1);
    inputs.end = QDate(2006, 12, 31);
    inputs.kindPosition = 0;

    QElapsedTimer timer;
    timer.start();
    DataReport2 report;
    {
        DataEnvironment1 env;
        if (!env.isOpen() || !report.build(env, inputs, &error)) {
            // When env did not open, build() was not called and error is still empty, so the
            // reason comes from env.
            std::fprintf(stderr, "build failed: %s\n", qPrintable(error.isEmpty() ? env.openError() : error));
            return 1;
        }
    }
    // restart() returns the time so far and begins the next stage at once.
    const qint64 buildMs = timer.restart();
    if (!report::WritePdf(report.pages(), pdf, &error)) {
        std::fprintf(stderr, "pdf failed: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 pdfMs = timer.elapsed();

    std::printf("rows %lld, pages %d\n", qlonglong(report.data().rows.size()), report.pages().pageCount());
    std::printf("query and layout %lld ms, PDF %lld ms, total %lld ms, PDF %lld bytes\n", buildMs, pdfMs,
                buildMs + pdfMs, qlonglong(QFileInfo(pdf).size()));
    Database::closeShared();
    return 0;
}
