// tavrisk-bench: times the windows' own code on a decade of data (100,000
// practitioners, 2,000,000 payments) beside the bare engine (the sqlite3
// shell with .timer on) and cp. Prints one table and the peak memory; it
// asserts nothing. The payment row (i) adds its payments, and their journal
// rows, to the ledger it measures.
//
// With --server the same generated ledger is moved once into an empty
// PostgreSQL database (as tavrisk-setup --copy-to-server does; a later run
// reuses it), the windows run on it from the program directory DIR-server,
// and the bare engine is psql with \timing on the same SQL (pg_dump beside
// the backup).
//
//   tavrisk-bench [--dir DIR] [--practitioners N] [--lookups N] [--server CONNINFO] [--rows LETTERS]
//                 [--no-baselines]
//
// --practitioners is the size of the ledger made in DIR when it holds none
// yet (100,000 by default). --rows runs only the rows of the letters given
// ("c", "cd", ...); all when absent. Each long list also shows its floor:
// the bare engine counting the same rows and summing their 合计, the least
// any list of them could cost. The peak memory is told for each group of
// rows (the process's high-water mark set back before each group).
// --no-baselines runs none of the bare engine's baselines and floors (nor cp
// or pg_dump beside the backup), which take minutes on a large ledger: for
// quick runs of the windows' own figures.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QProcess>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "ActionWatch.h"
#include "AdminWindows.h"
#include "Backup.h"
#include "ChildForm.h"
#include "Clock.h"
#include "Columns.h"
#include "ConnString.h"
#include "Database.h"
#include "DateText.h"
#include "Journal.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "PickList.h"
#include "QueryControl.h"
#include "StoreEngine.h"
#include "cx_cxgn.h"
#include "gljm.h"
#include "DataEnvironment1.h"
#include "DataReport2.h"
#include "Fonts.h"
#include "Reports.h"
#include "ReportPainter.h"
#include "PaymentsWindows.h"
#include "ProgramDir.h"
#include "QueriesWindows.h"
#include "RegistryWindows.h"
#include "ServerConfig.h"
#include "ServerDump.h"
#include "ServerLedger.h"
#include "Statement.h"
#include "StoreSql.h"

namespace {

using namespace Columns;

// Column names as the bare engine's SQL writes them, joined by commas.
QString ColumnList(const QStringList& columns)
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted << store::Quoted(c);
    return quoted.join(QStringLiteral(", "));
}

struct Figures {
    QString operation;
    double median = 0;
    double p95 = 0;
    std::optional<double> baseline;
    QString target;
    std::optional<double> floor;   // the bare engine's count and sum over the same rows
};

double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype i = std::min<qsizetype>(v.size() - 1, qsizetype(p * (v.size() - 1) + 0.5));
    return v.at(i);
}

Figures measure(const QString& name, int runs, const std::function<void(int)>& once, const QString& target)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        once(i);
        ms << t.nsecsElapsed() / 1e6;
    }
    return {name, percentile(ms, 0.5), percentile(ms, 0.95), std::nullopt, target};
}

// Runs statements in an engine's own shell, one script on its standard input,
// and gives each statement's time as the shell's timer reports it (timing's
// first capture, times toMs), so the shell's start does not count.
QList<double> shellTimes(const QString& program, const QStringList& args, const QByteArray& preamble,
                         const QRegularExpression& timing, double toMs, const QStringList& statements)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return {};
    QByteArray script = preamble;
    for (const QString& s : statements)
        script += s.toUtf8() + ";\n";
    p.write(script);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    QList<double> out;
    auto it = timing.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
    while (it.hasNext())
        out << it.next().captured(1).toDouble() * toMs;
    return out;
}

// The sqlite3 shell with .timer on: each statement's "real" time. setup
// runs first, untimed (pragmas of the connection).
QList<double> sqliteTimes(const QString& db, const QStringList& statements, const QByteArray& setup = {})
{
    static const QRegularExpression re(QStringLiteral("Run Time: real ([0-9.]+)"));
    return shellTimes(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db},
                      setup + ".timer on\n.output /dev/null\n", re, 1000.0, statements);
}

// The same on the server: psql with \timing on; each statement's time in
// milliseconds as psql reports it.
QList<double> psqlTimes(const QString& conninfo, const QStringList& statements)
{
    static const QRegularExpression re(QStringLiteral("Time: ([0-9.]+) ms"));
    return shellTimes(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), conninfo},
                      "\\timing on\n\\o /dev/null\n", re, 1.0, statements);
}

// The program directory DIR-server whose clgl.conn names the server: the
// demo ledger of DIR moved there the first time. The file is opened by the
// program first, so that a ledger of an earlier version is brought up to
// the present one (as the desk's own open does) before it is moved.
bool ensureServer(const QString& dir, const QString& conninfo, QString* serverDir)
{
    *serverDir = dir + QStringLiteral("-server");
    QDir().mkpath(*serverDir);
    const QString connFile = QDir(*serverDir).filePath(QStringLiteral("clgl.conn"));
    if (QFile::exists(connFile))
        return true;
    QString error;
    SetProgramDirForTests(dir);
    if (!Database::openShared(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    Database::closeShared();
    const auto config = ParseConninfo(conninfo, &error);
    if (!config) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    bool ok = false;
    {
        QSqlDatabase db = Database::openServer(*config, QStringLiteral("bench-copy"), &error);
        if (db.isOpen()) {
            std::printf("moving %s to the server (%s) ...\n", qPrintable(dir + QStringLiteral("/clgl.mdb")),
                        qPrintable(config->described()));
            std::fflush(stdout);
            CopyReport report;
            ok = CopyLedgerToServer(dir + QStringLiteral("/clgl.mdb"), db, &report,
                                    [&](const CopyReport&, QString* why) {
                                        return WriteConnFile(connFile, config->conninfo, why);
                                    },
                                    &error);
            if (ok) {
                QSqlQuery(db).exec(QStringLiteral("VACUUM ANALYZE"));
                for (const CopiedTable& t : std::as_const(report.tables))
                    std::printf("  %s: %lld rows\n", qPrintable(t.table), t.serverRows);
            }
        }
    }
    Database::closeOwn(QStringLiteral("bench-copy"));
    if (!ok)
        std::fprintf(stderr, "cannot move the ledger to the server: %s\n", qPrintable(error));
    return ok;
}

// Sets the process's peak resident memory back to what it holds now, so the
// next peak read is that of the work after this.
void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double peakMemoryMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void printTable(const QList<Figures>& rows)
{
    std::printf("\n| operation | median ms | p95 ms | baseline median ms | ratio | floor ms | x floor | target |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---|\n");
    auto ratioOf = [](double a, const std::optional<double>& b) {
        return b && *b > 0 ? QString::number(a / *b, 'f', 2) : QStringLiteral("-");
    };
    for (const Figures& f : rows) {
        const QString base = f.baseline ? QString::number(*f.baseline, 'f', 2) : QStringLiteral("-");
        const QString floor = f.floor ? QString::number(*f.floor, 'f', 2) : QStringLiteral("-");
        std::printf("| %s | %.2f | %.2f | %s | %s | %s | %s | %s |\n", qPrintable(f.operation), f.median, f.p95,
                    qPrintable(base), qPrintable(ratioOf(f.median, f.baseline)), qPrintable(floor),
                    qPrintable(ratioOf(f.median, f.floor)), qPrintable(f.target));
    }
}

template <typename T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

QString literal(const QString& s)
{
    QString t = s;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Where the sqlite3 shell writes the payment (i) on the file. The ledger's
// triggers on sf and rz call functions that only the program registers (the
// journal row of a change and its hash), so the shell cannot write to the
// ledger's sf at all. The shell writes instead to a scratch database next to
// the ledger (same disk) holding copies of sf, rz and the receipt counter sjh
// as the ledger defines them now (columns, checks, indexes, the counter's
// row) and those of their triggers that call no such function (the receipt
// counter, the journal's guards), in the ledger's journal mode and with the
// program's synchronous setting. The baseline is thus the same INSERTs, one
// transaction each, with the same commit to disk, into tables that start
// empty: what it leaves out is the program's journal trigger and its hash,
// and the deeper indexes of a full table. *setup gets the pragmas the shell
// must run first; false when the scratch database cannot be made.
bool makePaymentScratch(const QString& scratch, QByteArray* setup)
{
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(scratch + suffix);
    QStringList schema;
    QString journalMode;
    int synchronous = -1;
    QList<QVariantList> counter;
    {
        QSqlQuery q(Database::shared());
        q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name IN ('sf', 'rz', 'sjh') AND sql IS NOT NULL "
                              "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, name"));
        while (q.next()) {
            const QString sql = q.value(0).toString();
            if (!sql.contains(QLatin1String("tavrisk_")))
                schema << sql;
        }
        if (q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next())
            journalMode = q.value(0).toString();
        if (q.exec(QStringLiteral("PRAGMA synchronous")) && q.next())
            synchronous = q.value(0).toInt();
        q.exec(QStringLiteral("SELECT * FROM sjh"));
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            counter << row;
        }
    }
    if (schema.isEmpty() || journalMode.isEmpty() || synchronous < 0)
        return false;
    bool ok = true;
    {
        QSqlDatabase s = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-scratch"));
        s.setDatabaseName(scratch);
        ok = s.open();
        QSqlQuery q(s);
        for (const QString& sql : std::as_const(schema))
            ok = ok && q.exec(sql);
        for (const QVariantList& row : std::as_const(counter)) {
            q.prepare(QStringLiteral("INSERT INTO sjh VALUES (%1)").arg(QStringList(row.size(), QStringLiteral("?")).join(u',')));
            for (const QVariant& v : row)
                q.addBindValue(v);
            ok = ok && q.exec();
        }
        ok = ok && q.exec(QStringLiteral("PRAGMA journal_mode = %1").arg(journalMode));
        if (!ok)
            std::fprintf(stderr, "scratch database: %s\n", qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-scratch"));
    *setup = "PRAGMA journal_mode = " + journalMode.toUtf8() + ";\nPRAGMA synchronous = "
             + QByteArray::number(synchronous) + ";\n";
    return ok;
}

// Makes the demo data with the first-installation tool, or reuses it.
bool ensureData(const QString& dir, int practitioners)
{
    if (QFile::exists(dir + QStringLiteral("/clgl.mdb")))
        return true;
    QDir().mkpath(dir);
    std::printf("making %d practitioners with their payments in %s ...\n", practitioners, qPrintable(dir));
    std::fflush(stdout);
    QProcess p;
    p.start(QStringLiteral(TAVRISK_SETUP_PATH),
            {QStringLiteral("--demo"), QString::number(practitioners), QStringLiteral("--seed"), QStringLiteral("2026"),
             QStringLiteral("--today"), QStringLiteral("2026-12-01"), dir});
    p.waitForStarted();
    p.write("bench\nbench-password\nbench-password\n");
    p.closeWriteChannel();
    p.waitForFinished(-1);
    std::printf("%s", p.readAllStandardOutput().constData());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A statement as the shell takes it: each ? replaced by its value.
QString withValues(QString sql, const QVariantList& binds);

// The select as the sqlite3 shell takes it: each ? replaced by its value.
QString shellSql(const Select& select)
{
    return withValues(select.sql(), select.binds);
}

// The distinct rows of a select as the server's store keeps them: in the
// order of their first appearance.
QString serverDistinctSql(const Select& select)
{
    QStringList quoted;
    for (const QString& c : select.columns)
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    const QString insert = StoreSql::createDistinctTemp(QStringLiteral("bench_d"), quoted.join(QStringLiteral(", ")),
                                                        select.table, select.where, Engine::Server)
                               .last();
    return withValues(insert.mid(insert.indexOf(QLatin1String("SELECT "))), select.binds);
}

// The floor of a list: the bare engine counting the rows of its condition
// and summing their 合计 (for a distinct list, the rows it is made from).
QString floorSql(const Select& select)
{
    QString sql = QStringLiteral("SELECT count(*), sum(%1) FROM %2").arg(store::Quoted(kTotal), select.table);
    if (!select.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + select.where;
    return withValues(sql, select.binds);
}

QString withValues(QString sql, const QVariantList& binds)
{
    int from = 0;
    for (const QVariant& b : binds) {
        const int at = int(sql.indexOf(QLatin1Char('?'), from));
        if (at < 0)
            break;
        const QString value = b.metaType().id() == QMetaType::QString ? literal(b.toString()) : b.toString();
        sql.replace(at, 1, value);
        from = at + int(value.size());
    }
    return sql;
}

// Chooses an entry of the fee-kind list the way an operator does: arrow keys.
void choose(PickList* list, int position)
{
    while (list->chosenPosition() < position)
        QTest::keyClick(list, Qt::Key_Down);
    while (list->chosenPosition() > position)
        QTest::keyClick(list, Qt::Key_Up);
}

// Page 3's "全部记录" until the first screen of the grid is drawn.
Figures pageThree(QWidget* w, const QString& name)
{
    auto* all = child<QRadioButton>(w, "Option1");
    auto* list = child<QAbstractButton>(w, "Command6");
    all->setChecked(true);
    QTableView* grid = nullptr;
    for (QTableView* v : w->findChildren<QTableView*>())
        if (v->parentWidget() && v->parentWidget()->objectName() == QLatin1String("DataGrid4"))
            grid = v;
    return measure(name, 15, [&](int) {
        list->click();
        if (grid)
            grid->grab();
    }, QStringLiteral("< 100 ms, flat in table size"));
}

void pressEnter(QWidget* w)
{
    QTest::keyClick(w, Qt::Key_Return);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WatchOperatorActions();
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    InstallFontSubstitutions();
    QString dir = QDir::current().absoluteFilePath(QStringLiteral("bench-data"));
    int practitioners = 100000;
    int lookups = 1000;
    QString conninfo;
    QString only;
    bool baselines = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--no-baselines"))
            baselines = false;
        else if (i + 1 == args.size())
            break;
        else if (args[i] == QLatin1String("--dir"))
            dir = QDir::current().absoluteFilePath(args[++i]);
        else if (args[i] == QLatin1String("--practitioners"))
            practitioners = args[++i].toInt();
        else if (args[i] == QLatin1String("--lookups"))
            lookups = args[++i].toInt();
        else if (args[i] == QLatin1String("--server"))
            conninfo = args[++i];
        else if (args[i] == QLatin1String("--rows"))
            only = args[++i];
    }
    const bool server = !conninfo.isEmpty();
    QElapsedTimer gen;
    gen.start();
    const bool existed = QFile::exists(dir + QStringLiteral("/clgl.mdb"));
    if (!ensureData(dir, practitioners)) {
        std::fprintf(stderr, "cannot make the demo data in %s\n", qPrintable(dir));
        return 1;
    }
    const qint64 made = existed ? 0 : gen.elapsed();
    QString programDir = dir;
    if (server && !ensureServer(dir, conninfo, &programDir))
        return 1;
    SetProgramDirForTests(programDir);
    QString error;
    if (!Database::openShared(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString db = DatabasePath();
    // Every box answers at once: the overdue warning and the like must not block.
    SetMessageHandler([](const MessageRequest&) { return MsgResult::Ok; });

    // Facts about the data and the licences to look up.
    QStringList licences;
    QDate first, last;
    qint64 payments = 0, people = 0;
    {
        QSqlQuery q(Database::shared());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM cyry"));
        q.next();
        people = q.value(0).toLongLong();
        q.exec(QStringLiteral("SELECT COUNT(*), MIN(%1), MAX(%1) FROM sf").arg(store::Quoted(kPaid)));
        q.next();
        payments = q.value(0).toLongLong();
        first = QDate::fromString(q.value(1).toString(), Qt::ISODate);
        last = QDate::fromString(q.value(2).toString(), Qt::ISODate);
        // The lookups: positions drawn at random (a fixed seed) in the
        // practitioners' id order, and only the licences at those positions
        // kept, read in one forward pass that holds no other row.
        QList<std::pair<qint64, int>> wanted;   // position, lookup
        QRandomGenerator rng(7);
        for (int i = 0; i < lookups && people > 0; ++i)
            wanted << std::pair{qint64(rng.bounded(quint32(people))), i};
        std::sort(wanted.begin(), wanted.end());
        licences.resize(wanted.size());
        QSqlQuery all(Database::shared());
        all.setForwardOnly(true);
        all.exec(QStringLiteral("SELECT %1 FROM cyry ORDER BY id").arg(store::Quoted(kLicence)));
        qint64 position = 0;
        for (qsizetype w = 0; w < wanted.size() && all.next(); ++position)
            for (; w < wanted.size() && wanted.at(w).first == position; ++w)
                licences[wanted.at(w).second] = all.value(0).toString();
        all.finish();
        // Fewer rows than counted (a practitioner removed meanwhile): the
        // positions beyond the last are not looked up.
        licences.removeIf([](const QString& l) { return l.isEmpty(); });
    }
    std::printf("data: %lld practitioners, %lld payments, %s to %s\n", people, payments,
                qPrintable(first.toString(Qt::ISODate)), qPrintable(last.toString(Qt::ISODate)));
    SetTodayForTests(last);

    RegisterRegistryWindows();
    RegisterPaymentsWindows();
    RegisterQueriesWindows();
    RegisterAdminWindows();
    QMdiArea area;
    area.resize(1280, 900);
    area.show();
    Navigation::instance().setMdiArea(&area);

    auto want = [&](char letter) { return only.isEmpty() || only.contains(QLatin1Char(letter)); };
    QList<Figures> rows;
    // The bare engine of the ledger measured: the sqlite3 shell or psql.
    const QString bare = server ? QStringLiteral("psql") : QStringLiteral("sqlite3");
    // With --no-baselines the bare engine runs nothing: no baseline, no floor.
    auto engineTimes = [&](const QStringList& sql) {
        if (!baselines)
            return QList<double>();
        return server ? psqlTimes(conninfo, sql) : sqliteTimes(db, sql);
    };
    auto addBaseline = [&](Figures f, const QStringList& sql) {
        const QList<double> t = engineTimes(sql);
        if (!t.isEmpty())
            f.baseline = percentile(t, 0.5);
        rows << f;
    };
    // The floor of the list measured last: the bare engine's count and sum
    // over the same rows, as many runs as the list had.
    auto addFloor = [&](const Select& select, int runs) {
        const QList<double> t = engineTimes(QStringList(runs, floorSql(select)));
        if (!t.isEmpty() && !rows.isEmpty())
            rows.last().floor = percentile(t, 0.5);
    };
    // The peak memory of each group of rows: the high-water mark is set back
    // as a group begins and read as the next one begins.
    QList<std::pair<QString, double>> groupPeaks;
    QString group;
    auto beginGroup = [&](const QString& next) {
        if (!group.isEmpty())
            groupPeaks << std::pair{group, peakMemoryMb()};
        group = next;
        resetPeakMemory();
    };
    // Opening the ledger and reading its licences.
    groupPeaks << std::pair{QStringLiteral("start"), peakMemoryMb()};
    auto meanOf = [](const QList<double>& t) {
        double s = 0;
        for (double v : t)
            s += v;
        return t.isEmpty() ? 0.0 : s / t.size();
    };

    // (a) The payment window's lookup.
    if (want('a')) {
        beginGroup(QStringLiteral("(a)"));
        QWidget* w = Navigation::instance().show(WindowId::Payment);
        auto* text1 = child<QLineEdit>(w, "Text1");
        Figures f = measure(QStringLiteral("(a) payment lookup"), int(licences.size()), [&](int i) {
            text1->setText(licences.at(i));
            pressEnter(text1);
        }, QStringLiteral("median < 5 ms"));
        QStringList sql;
        for (const QString& l : licences)
            sql << QStringLiteral("SELECT * FROM cyry WHERE %2 = %1 ORDER BY id LIMIT 1; "
                                  "SELECT * FROM sf WHERE %2 = %1 ORDER BY id DESC LIMIT 1")
                       .arg(literal(l), store::Quoted(kLicence));
        const QList<double> t = engineTimes(sql);
        // Two statements a lookup: the baseline is their sum, averaged.
        if (!t.isEmpty())
            f.baseline = meanOf(t) * 2;
        rows << f;
        Navigation::instance().close(WindowId::Payment);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // (b) The query window's page 0 lookup with history and total.
    if (want('b') && Navigation::instance().isRegistered(WindowId::Query)) {
        beginGroup(QStringLiteral("(b)"));
        QWidget* w = Navigation::instance().show(WindowId::Query);
        auto* text1 = child<QLineEdit>(w, "Text1");
        Figures f = measure(QStringLiteral("(b) history lookup"), int(licences.size()), [&](int i) {
            text1->setText(licences.at(i));
            pressEnter(text1);
        }, QStringLiteral("median < 5 ms"));
        QStringList sql;
        for (const QString& l : licences)
            sql << QStringLiteral("SELECT %2 FROM sf WHERE %3 = %1 ORDER BY id")
                       .arg(literal(l), ColumnList({kLicence, kPaid, kValidUntil, kRent, kFine, kTotal}),
                            store::Quoted(kLicence));
        if (const QList<double> t = engineTimes(sql); !t.isEmpty())
            f.baseline = meanOf(t);
        rows << f;
    }

    // (c) The period query with its total; (d) the overdue query.
    if (Navigation::instance().isRegistered(WindowId::Query)) {
        QWidget* w = Navigation::instance().show(WindowId::Query);
        auto* from = child<QDateEdit>(w, "DTPicker1");
        auto* to = child<QDateEdit>(w, "DTPicker2");
        auto* kind = child<PickList>(w, "Combo1");
        auto* window = qobject_cast<cx_cxgn*>(w);
        auto* run = child<QAbstractButton>(w, "Command1");
        const QDate mid = first.addDays(first.daysTo(last) / 2);
        struct Span { QString name; QDate a, b; int position; };
        const QList<Span> spans = {
            {QStringLiteral("(c) period, one month, 全部"), QDate(mid.year(), mid.month(), 1),
             QDate(mid.year(), mid.month(), 1).addMonths(1).addDays(-1), 0},
            {QStringLiteral("(c) period, one month, kind 2"), QDate(mid.year(), mid.month(), 1),
             QDate(mid.year(), mid.month(), 1).addMonths(1).addDays(-1), 2},
            {QStringLiteral("(c) period, one year, 全部"), QDate(mid.year(), 1, 1), QDate(mid.year(), 12, 31), 0},
            {QStringLiteral("(c) period, one year, kind 2"), QDate(mid.year(), 1, 1), QDate(mid.year(), 12, 31), 2},
            {QStringLiteral("(c) period, the whole ledger, 全部"), first, last, 0},
        };
        if (want('c'))
            beginGroup(QStringLiteral("(c)"));
        for (const Span& s : want('c') ? spans : QList<Span>()) {
            from->setDate(s.a);
            to->setDate(s.b);
            choose(kind, s.position);
            const bool year = s.a.daysTo(s.b) > 300 && s.a.daysTo(s.b) < 400;
            const int runs = s.a == first ? 5 : 15;
            const QString target = server ? QStringLiteral("within 1.5x of psql")
                : year                    ? QStringLiteral("at most sqlite3 (ratio <= 1)")
                                          : QStringLiteral("within 1.5x of sqlite3");
            Figures f = measure(s.name, runs, [&](int) { run->click(); }, target);
            const QString sql = shellSql(window->Adodc1.query());
            addBaseline(f, QStringList(runs, sql));
            addFloor(window->Adodc1.query(), runs);
        }
        auto* cutoff = child<QDateEdit>(w, "DTPicker4");
        auto* overdue = child<QAbstractButton>(w, "Command2");
        cutoff->setDate(mid);
        if (want('d')) {
            beginGroup(QStringLiteral("(d)"));
            const QString overdueTarget = server ? QStringLiteral("within 1.5x of psql")
                                                 : QStringLiteral("at most half of sqlite3 (ratio <= 0.5)");
            Figures f = measure(QStringLiteral("(d) overdue list"), 7, [&](int) { overdue->click(); },
                                overdueTarget);
            const QString overdueSql = shellSql(window->Adodc3.query());
            addBaseline(f, QStringList(7, overdueSql));
            addFloor(window->Adodc3.query(), 7);
            // For scale on the server: psql building the distinct rows in the
            // order of their first appearance, as the store does.
            if (server && baselines) {
                const QList<double> t = engineTimes(QStringList(7, serverDistinctSql(window->Adodc3.query())));
                rows << Figures{QStringLiteral("(d') psql: the same rows in the order of their first payment"),
                                percentile(t, 0.5), percentile(t, 0.95), std::nullopt, QStringLiteral("(context)")};
            }
            // Every payment before the cut-off: the longest list there can be,
            // for its time and its memory.
            QDate lastValid;
            {
                QSqlQuery q(Database::shared());
                q.exec(QStringLiteral("SELECT MAX(%1) FROM sf").arg(store::Quoted(kValidUntil)));
                q.next();
                lastValid = QDate::fromString(q.value(0).toString(), Qt::ISODate);
            }
            cutoff->setDate(lastValid.addDays(1));
            Figures all = measure(QStringLiteral("(d) overdue list, every payment (%1 rows)").arg(payments), 3,
                                  [&](int) { overdue->click(); }, overdueTarget);
            addBaseline(all, QStringList(3, shellSql(window->Adodc3.query())));
            addFloor(window->Adodc3.query(), 3);
            std::printf("overdue list over every payment: %lld rows, memory so far %.1f MB\n",
                        qlonglong(window->Adodc3.rowCount()), peakMemoryMb());
            cutoff->setDate(mid);
            overdue->click();
            std::printf("period SQL: %s\noverdue SQL: %s\n", qPrintable(shellSql(window->Adodc1.query())),
                        qPrintable(overdueSql));
        }
        if (want('e')) {
            beginGroup(QStringLiteral("(e)"));
            rows << pageThree(w, QStringLiteral("(e) all practitioners, first screen (%1)").arg(people));
            // The operator scrolls page 3 to its last row: every row is fetched.
            QTableView* grid = nullptr;
            for (QTableView* v : w->findChildren<QTableView*>())
                if (v->parentWidget() && v->parentWidget()->objectName() == QLatin1String("DataGrid4"))
                    grid = v;
            if (grid) {
                rows << measure(QStringLiteral("(e') page 3 scrolled to its last row"), 1, [&](int) {
                    QAbstractItemModel* m = grid->model();
                    while (m->canFetchMore({}))
                        m->fetchMore({});
                    grid->scrollToBottom();
                    grid->grab();
                }, QStringLiteral("(memory: see below)"));
                std::printf("page 3 rows loaded: %d, memory so far %.1f MB\n", grid->model()->rowCount(), peakMemoryMb());
            }
        }
    }

    // (f) The collection report for one month, laid out and written as PDF.
    if (want('f')) {
        beginGroup(QStringLiteral("(f)"));
        const QDate mid = first.addDays(first.daysTo(last) / 2);
        ReportInputs inputs;
        inputs.start = QDate(mid.year(), mid.month(), 1);
        inputs.end = inputs.start.addMonths(1).addDays(-1);
        inputs.kindPosition = 0;
        QTemporaryDir out;
        int pages = 0;
        qsizetype reportRows = 0;
        Figures f = measure(QStringLiteral("(f) collection report, one month, PDF"), 3, [&](int) {
            DataReport2 report;
            QString why;
            {
                DataEnvironment1 env;
                if (!env.isOpen() || !report.build(env, inputs, &why))
                    std::fprintf(stderr, "report: %s\n", qPrintable(why));
            }
            if (!report::WritePdf(report.pages(), out.filePath(QStringLiteral("month.pdf")), &why))
                std::fprintf(stderr, "pdf: %s\n", qPrintable(why));
            pages = report.pages().pageCount();
            reportRows = report.data().rows.size();
        }, QStringLiteral("(none given)"));
        f.operation += QStringLiteral(" [%1 rows, %2 pages]").arg(reportRows).arg(pages);
        rows << f;
    }

    // (g) On the server: the backup (pg_dump into the folder), beside
    // pg_dump alone.
    if (server && want('g')) {
        beginGroup(QStringLiteral("(g)"));
        QTemporaryDir target;
        Figures f = measure(QStringLiteral("(g) backup (pg_dump, custom format)"), 3, [&](int) {
            QString why;
            if (!BackupDatabase(db, target.path(), QStringLiteral("clgl-bench.dump"), &why))
                std::fprintf(stderr, "backup failed: %s\n", qPrintable(why));
        }, QStringLiteral("within 2x of pg_dump"));
        QList<double> dumps;
        for (int i = 0; i < (baselines ? 3 : 0); ++i) {
            QElapsedTimer t;
            t.start();
            QProcess::execute(PgDumpProgram(), {QStringLiteral("--format=custom"), QStringLiteral("--file=")
                                                + target.path() + QStringLiteral("/bare.dump"),
                                                QStringLiteral("--dbname=") + conninfo});
            dumps << t.nsecsElapsed() / 1e6;
        }
        if (!dumps.isEmpty())
            f.baseline = percentile(dumps, 0.5);
        rows << f;
    }
    // (g) A backup of the whole file, beside cp.
    if (!server && want('g')) {
        beginGroup(QStringLiteral("(g)"));
        QTemporaryDir target;
        Figures f = measure(QStringLiteral("(g) backup"), 5, [&](int) {
            QString why;
            if (!BackupDatabase(db, target.path(), QStringLiteral("clgl-bench.mdb"), &why))
                std::fprintf(stderr, "backup failed: %s\n", qPrintable(why));
        }, QStringLiteral("within 2x of cp"));
        QList<double> cp;
        for (int i = 0; i < (baselines ? 5 : 0); ++i) {
            QElapsedTimer t;
            t.start();
            QProcess::execute(QStringLiteral("cp"), {db, target.path() + QStringLiteral("/cp-copy.mdb")});
            cp << t.nsecsElapsed() / 1e6;
        }
        if (!cp.isEmpty())
            f.baseline = percentile(cp, 0.5);
        rows << f;
        // For scale: cp with the copy flushed to disk, as the backup does.
        if (baselines) {
            Figures synced{QStringLiteral("(g') cp, then sync of the copy"), 0, 0, std::nullopt, QStringLiteral("(context)")};
            QList<double> cps;
            for (int i = 0; i < 5; ++i) {
                QElapsedTimer t;
                t.start();
                QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
                                  QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""), db, target.path() + QStringLiteral("/cp-copy.mdb")});
                cps << t.nsecsElapsed() / 1e6;
            }
            synced.median = percentile(cps, 0.5);
            synced.p95 = percentile(cps, 0.95);
            rows << synced;
        }
    }

    // (h) Process start to the login window shown (the program's own start,
    // measured by bench_start on the same program directory).
    if (want('h')) {
        beginGroup(QStringLiteral("(h)"));
        QList<double> starts;
        for (int i = 0; i < 7; ++i) {
            QProcess p;
            p.start(QStringLiteral(TAVRISK_BENCH_START_PATH), {QStringLiteral("--measure"), programDir});
            p.waitForFinished(-1);
            static const QRegularExpression re(QStringLiteral("start_to_login_shown_ms ([0-9.]+)"));
            const auto m = re.match(QString::fromUtf8(p.readAllStandardOutput()));
            if (m.hasMatch())
                starts << m.captured(1).toDouble();
        }
        rows << Figures{QStringLiteral("(h) start to login window shown"), percentile(starts, 0.5),
                        percentile(starts, 0.95), std::nullopt, QStringLiteral("(none given)")};
    }

    // (i) A payment recorded at the desk with its journal row: the payment
    // window's "确认交纳" after a lookup (not timed) of another licence each
    // time; beside it the bare engine writing the two rows in one transaction.
    // Both add their rows to the ledger for good.
    if (want('i')) {
        beginGroup(QStringLiteral("(i)"));
        QWidget* w = Navigation::instance().show(WindowId::Payment);
        auto* text1 = child<QLineEdit>(w, "Text1");
        auto* text7 = child<QLineEdit>(w, "Text7");
        auto* record = child<QAbstractButton>(w, "Command1");
        Journal::SetOperator(QStringLiteral("bench"));
        int recorded = 0;
        QString refused;
        SetMessageHandler([&](const MessageRequest& m) {
            if (m.text.contains(QStringLiteral("交费成功")))
                ++recorded;
            else if (refused.isEmpty() && !m.text.contains(QStringLiteral("超期")))
                refused = m.text;
            return MsgResult::Ok;
        });
        // The window opens on back payments: the day paid is typed, today.
        const QString paid = last.toString(QStringLiteral("yyyyMMdd"));
        const int runs = int(std::min<qsizetype>(licences.size(), 200));
        QList<double> ms;
        for (int i = 0; i < runs; ++i) {
            text1->setText(licences.at(i));
            pressEnter(text1);
            text7->setFocus();
            text7->setText(paid);
            pressEnter(text7);
            QElapsedTimer t;
            t.start();
            record->click();
            ms << t.nsecsElapsed() / 1e6;
        }
        SetMessageHandler([](const MessageRequest&) { return MsgResult::Ok; });
        if (!refused.isEmpty())
            std::fprintf(stderr, "payment refused: %s\n", qPrintable(refused));
        Figures f{QStringLiteral("(i) payment recorded with its journal row [%1 of %2 stored]").arg(recorded).arg(runs),
                  percentile(ms, 0.5), percentile(ms, 0.95), std::nullopt, QStringLiteral("median well under 5 ms")};
        // The bare engine's side: on the server psql on the ledger itself (its
        // triggers run in the server); on the file the sqlite3 shell on a
        // scratch copy of the tables (see makePaymentScratch).
        const QString scratch = QFileInfo(db).dir().filePath(QStringLiteral("bench-payment-scratch.mdb"));
        QByteArray scratchSetup;
        const bool bareWrites = baselines && (server || makePaymentScratch(scratch, &scratchSetup));
        auto paymentTimes = [&](const QStringList& statements) {
            return server ? psqlTimes(conninfo, statements) : sqliteTimes(scratch, statements, scratchSetup);
        };
        if (!bareWrites)
            rows << f;
        if (bareWrites) {
            const QString paymentColumns =
                ColumnList({kLicence, kPaid, kValidUntil, kRent, kFine, kTotal, kMark, kDepreciation, kManagement});
            const QString journalColumns = ColumnList({kTime, kOperator, kComputer, kAction, kTable, kRowKey, kAfter});
            QStringList sql;
            for (int i = 0; i < runs; ++i) {
                const QString l = literal(licences.at(i));
                sql << QStringLiteral("BEGIN")
                    << QStringLiteral("INSERT INTO sf (%4) VALUES (%1, '%2', '%3', 270, 0, 270, '1', 180, 90)")
                           .arg(l, last.toString(Qt::ISODate), last.addMonths(3).toString(Qt::ISODate), paymentColumns)
                    << QStringLiteral("INSERT INTO rz (%3) VALUES (%1, 'bench', 'bench', '交费', 'sf', %2, '{}')")
                           .arg(server ? QStringLiteral("to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')")
                                       : QStringLiteral("datetime('now', 'localtime')"),
                                server ? QStringLiteral("lastval()") : QStringLiteral("last_insert_rowid()"),
                                journalColumns)
                    << QStringLiteral("COMMIT");
            }
            const QList<double> t = paymentTimes(sql);
            QList<double> each;
            for (qsizetype i = 0; i + 3 < t.size(); i += 4)
                each << t[i] + t[i + 1] + t[i + 2] + t[i + 3];
            if (!each.isEmpty())
                f.baseline = percentile(each, 0.5);
            rows << f;
            // For scale: the bare engine writing the payment row alone, so the
            // journal row's own share shows beside the commit's.
            QStringList alone;
            for (qsizetype i = 0; i < sql.size(); i += 4)
                alone << sql[i] << sql[i + 1] << sql[i + 3];
            const QList<double> ta = paymentTimes(alone);
            QList<double> eachAlone;
            for (qsizetype i = 0; i + 2 < ta.size(); i += 3)
                eachAlone << ta[i] + ta[i + 1] + ta[i + 2];
            rows << Figures{QStringLiteral("(i') %1: the payment row alone, one transaction").arg(bare), percentile(eachAlone, 0.5),
                            percentile(eachAlone, 0.95), std::nullopt, QStringLiteral("(context)")};
            // The receipt counter's share: the same payment row with its receipt
            // number given, so that the counter is neither read nor moved (numbers
            // far above any the counter will give).
            QStringList numbered;
            for (qsizetype i = 0; i < sql.size(); i += 4)
                numbered << sql[i]
                         << QString(sql[i + 1])
                                .replace(QStringLiteral(") VALUES ("),
                                         QStringLiteral(", %1) VALUES (").arg(store::Quoted(kReceiptNo)))
                                .replace(QStringLiteral(", 180, 90)"),
                                         QStringLiteral(", 180, 90, %1)").arg(4000000000LL + QDateTime::currentSecsSinceEpoch() % 100000 * 1000 + i))
                         << sql[i + 3];
            const QList<double> tn = paymentTimes(numbered);
            QList<double> eachNumbered;
            for (qsizetype i = 0; i + 2 < tn.size(); i += 3)
                eachNumbered << tn[i] + tn[i + 1] + tn[i + 2];
            rows << Figures{QStringLiteral("(i\") %1: the payment row alone, its receipt number given (no counter)").arg(bare),
                            percentile(eachNumbered, 0.5), percentile(eachNumbered, 0.95), std::nullopt,
                            QStringLiteral("(context: (i') less this is the counter)")};
        }
        if (!server)
            for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(scratch + suffix);
        Navigation::instance().close(WindowId::Payment);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // (j) The journal page over a year of a busy desk: the ledger's journal
    // is filled up to 100,000 rows of the year (once; later runs reuse them),
    // written as the program writes them, chained, then the page lists the
    // whole year, and one operator's rows of it, until the grid's first
    // screen is drawn. The year ends at the last payment on the file; on a
    // server, which stamps each row with its own clock, at its today (with
    // the rows the move to the server wrote that day).
    if (want('j')) {
        beginGroup(QStringLiteral("(j)"));
        const int wanted = 100000;
        const QDate yearEnd = server ? Journal::StoreToday() : last;
        const QDate yearStart = yearEnd.addYears(-1);
        auto rowsOfTheYear = [&] {
            QSqlQuery q(Database::shared());
            q.prepare(QStringLiteral("SELECT COUNT(*) FROM rz WHERE %1 >= ? AND %1 < ?").arg(store::Quoted(kTime)));
            q.addBindValue(yearStart.toString(Qt::ISODate));
            q.addBindValue(yearEnd.addDays(1).toString(Qt::ISODate));
            return q.exec() && q.next() ? q.value(0).toLongLong() : qint64(0);
        };
        const qint64 have = rowsOfTheYear();
        if (have < wanted) {
            QSqlDatabase shared = Database::shared();
            shared.transaction();
            QSqlQuery q(shared);
            q.prepare(StoreEngine::of(shared).journalInsert());
            const QDateTime start(yearStart, QTime(8, 0));
            const qint64 n = wanted - have;
            const qint64 span = start.secsTo(QDateTime(yearEnd, QTime(18, 0)));
            qint64 failed = 0;
            for (qint64 i = 0; i < n; ++i) {
                q.addBindValue(start.addSecs(span * i / n).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                q.addBindValue(QStringLiteral("op%1").arg(i % 7));
                q.addBindValue(QStringLiteral("desk"));
                q.addBindValue(i % 5 ? QStringLiteral("交费") : QStringLiteral("打印收据"));
                q.addBindValue(QStringLiteral("sf"));
                q.addBindValue(i);
                q.addBindValue(QVariant(QMetaType(QMetaType::QString)));
                q.addBindValue(QStringLiteral("{}"));
                if (!q.exec() && failed++ == 0)
                    std::printf("journal row not written: %s\n", qPrintable(q.lastError().text()));
            }
            q.finish();
            shared.commit();
        }
        const qint64 listed = rowsOfTheYear();
        QWidget* w = Navigation::instance().show(WindowId::Operators);
        auto* tabs = child<QTabWidget>(w, "SSTab1");
        tabs->setCurrentIndex(3);
        child<QDateEdit>(w, "DTPicker1")->setDate(yearStart);
        child<QDateEdit>(w, "DTPicker2")->setDate(yearEnd);
        auto* code = child<QComboBox>(w, "Combo2");
        auto* run = child<QAbstractButton>(w, "Command8");
        QTableView* grid = nullptr;
        for (QTableView* v : w->findChildren<QTableView*>())
            if (v->parentWidget() && v->parentWidget()->objectName() == QLatin1String("DataGrid1"))
                grid = v;
        for (const QString& who : {QStringLiteral("全部"), QStringLiteral("op3")}) {
            code->setCurrentText(who);
            rows << measure(QStringLiteral("(j) journal page, one year of %1 rows, 操作员 %2, first screen").arg(listed).arg(who),
                            15, [&](int) {
                                run->click();
                                if (grid)
                                    grid->grab();
                            }, QStringLiteral("as the other grids' first screen"));
        }
        Navigation::instance().close(WindowId::Operators);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // (k) Who owes rent: the query window's arrears page at the last day of
    // the data, the dashboard's two counts, and the takings chart over the
    // last twelve months (its twelve month-end counts included); beside the
    // first two the same statements in the bare engine.
    if (want('k') && Navigation::instance().isRegistered(WindowId::Query)) {
        beginGroup(QStringLiteral("(k)"));
        auto* w = qobject_cast<cx_cxgn*>(Navigation::instance().show(WindowId::Query));
        w->SSTab1->setCurrentIndex(4);
        w->DTPicker5->setDate(last);
        Figures page = measure(QStringLiteral("(k) arrears page, cut-off %1").arg(last.toString(Qt::ISODate)), 7,
                               [&](int) { w->Command14->click(); }, QStringLiteral("(none given)"));
        page.operation += QStringLiteral(" [%1 overdue, %2 due in 7 days]")
                              .arg(w->arrearsCounts.overdue)
                              .arg(w->arrearsCounts.dueSoon);
        const Engine engine = server ? Engine::Server : Engine::File;
        const QString iso = last.toString(Qt::ISODate);
        const QString list = withValues(ArrearsListSql(engine), {last.addDays(7).toString(Qt::ISODate)});
        const QString count = withValues(ArrearsCountSql(engine), {last.addDays(7).toString(Qt::ISODate)});
        addBaseline(page, QStringList(7, list));
        Figures counts = measure(QStringLiteral("(k) dashboard's two counts"), 15, [&](int) {
            ArrearsCounts c;
            CountArrears(Database::shared(), last, 7, &c);
        }, QStringLiteral("dashboard quick to show"));
        addBaseline(counts, QStringList(15, count));
        // The dashboard as the desk sees it: drawn first, its counts after.
        if (!Navigation::instance().isRegistered(WindowId::Dashboard))
            Navigation::instance().registerWindow(WindowId::Dashboard, [] { return new gljm; });
        QList<double> drawn, counted;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            auto* d = qobject_cast<gljm*>(Navigation::instance().show(WindowId::Dashboard));
            d->grab();
            drawn << t.nsecsElapsed() / 1e6;
            while (d->Label4->text().startsWith(QStringLiteral("正在统计")))
                QCoreApplication::processEvents();
            counted << t.nsecsElapsed() / 1e6;
            Navigation::instance().close(WindowId::Dashboard);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        rows << Figures{QStringLiteral("(k) dashboard shown and drawn"), percentile(drawn, 0.5), percentile(drawn, 0.95),
                        std::nullopt, QStringLiteral("quick to show")}
             << Figures{QStringLiteral("(k) dashboard with its counts"), percentile(counted, 0.5),
                        percentile(counted, 0.95), std::nullopt, QStringLiteral("(context)")};
        Navigation::instance().close(WindowId::Query);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rows << measure(QStringLiteral("(k) takings chart, last 12 months"), 3, [&](int) {
            Navigation::instance().show(WindowId::TakingsChart);
            Navigation::instance().close(WindowId::TakingsChart);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }, QStringLiteral("(none given)"));
    }

    // (e) again on a small ledger: the first screen must not grow with the table.
    beginGroup(QString());
    double peakLarge = 0;
    for (const auto& [name, mb] : std::as_const(groupPeaks))
        peakLarge = std::max(peakLarge, mb);
    Navigation::instance().closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Database::closeShared();
    // (The file's small ledger: a second server database is not made for it.)
    const QString small = dir + QStringLiteral("-1000");
    if (!server && want('e') && ensureData(small, 1000)) {
        SetProgramDirForTests(small);
        if (Database::openShared(&error)) {
            QWidget* w = Navigation::instance().show(WindowId::Query);
            rows << pageThree(w, QStringLiteral("(e) all practitioners, first screen (1000)"));
            Navigation::instance().closeAll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    printTable(rows);
    std::printf("\npeak memory (VmHWM): %.1f MB with the large ledger, page 3 over its whole table included "
                "(target: under 300 MB)\n", peakLarge);
    std::printf("peak memory per row group:");
    for (const auto& [name, mb] : std::as_const(groupPeaks))
        std::printf(" %s %.1f MB", qPrintable(name), mb);
    std::printf("\n");
    if (made > 0)
        std::printf("making the large ledger: %.1f s\n", made / 1000.0);
    Database::closeShared();
    return 0;
}
