// tavrisk-soak: several desks pay and register on one server ledger while
// their connections are cut now and then; at the end it counts what the
// clerks were told was saved against what the ledger holds. It asserts
// nothing: LOST (told saved, not stored) is a figure.
//
//   tavrisk-soak --server CONNINFO [--desks 4] [--seconds 60] [--cut-min-ms 400] [--cut-max-ms 1500] [--dir WORKDIR]
//
// CONNINFO names an empty PostgreSQL database. The tool makes the ledger there
// through the store's own code (schema, an administrator, a hundred
// practitioners a desk), writes one program directory per desk under WORKDIR
// (a new folder in /tmp when none is given) and starts the desks: each one is
// this program again (with --desk K), the real payment and registration
// windows offscreen, every message box answered at once. A desk writes each
// success it was told of, and every other message, to WORKDIR/deskK/soak.log.
// Meanwhile this process ends the desks' server sessions (application_name
// tavrisk) at random moments from its own connection. The run takes at most
// --seconds + 30 s: desks stop at the deadline, and those still busy a few
// seconds later are killed.
#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include <sys/prctl.h>
#include <unistd.h>

#include "ActionWatch.h"
#include "AdminWindows.h"
#include "Clock.h"
#include "Columns.h"
#include "ConnString.h"
#include "Database.h"
#include "DateText.h"
#include "Fonts.h"
#include "Journal.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "Password.h"
#include "PaymentAmounts.h"
#include "PaymentCheck.h"
#include "PaymentsWindows.h"
#include "ProgramDir.h"
#include "QueriesWindows.h"
#include "RecordView.h"
#include "RegistryWindows.h"
#include "ServerConfig.h"
#include "ServerLedger.h"
#include "ShellWindows.h"
#include "StoreWait.h"
#include "dj_cyrydj.h"
#include "jf_jfdj.h"

namespace {

const QString kPaid = QStringLiteral("   交费成功!  ");
const QString kRegistered = QStringLiteral("新牌证号发行成功！");
// Practitioners seeded for each desk to pay: S<desk>-<n>. A desk registers
// R<desk>-<n>, so no two desks touch the same licence.
constexpr int kSeededPerDesk = 100;
// After the deadline a desk may finish the action it is in.
constexpr int kGraceMs = 8000;
// The whole run stays within --seconds and this.
constexpr int kBoundMs = 30000;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString seededLicence(int desk, int n)
{
    return QStringLiteral("S%1-%2").arg(desk).arg(n, 3, 10, QLatin1Char('0'));
}

// One line of a log: fields apart by tabs, no tab or line break inside.
QString field(QString s)
{
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return s;
}

QString amountText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

void say(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

void complain(const QString& text)
{
    std::fprintf(stderr, "tavrisk-soak: %s\n", qPrintable(text));
}

// --- a desk ---------------------------------------------------------------

class Desk {
public:
    Desk(int number, qint64 deadline, const QString& logPath)
        : m_number(number), m_deadline(deadline), m_log(logPath),
          m_rng(quint32(number * 7919 + (nowMs() & 0xffff)))
    {
        for (int n = 1; n <= kSeededPerDesk; ++n)
            m_licences << seededLicence(number, n);
    }

    bool open()
    {
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            complain(QStringLiteral("desk %1: cannot write %2").arg(m_number).arg(m_log.fileName()));
            return false;
        }
        // Every box answers at once; what it said goes to the log.
        SetMessageHandler([this](const MessageRequest& m) {
            answered(m);
            return MsgResult::Ok;
        });
        return true;
    }

    void run()
    {
        while (nowMs() < m_deadline) {
            settle();
            if (m_rng.bounded(8) == 0)
                registerOne();
            else
                payOne();
        }
        settle();
        write(QStringLiteral("end"), {});
    }

private:
    struct Pending {
        QString kind;      // "pay" or "reg"
        QString licence;
        QStringList values;
    };

    // What the program does between two actions of the operator: the event
    // loop runs dry, and the action's one wait is over.
    void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        StoreWait::idle();
    }

    // A line of the log: what, when (UTC, to the millisecond, to set beside
    // the cuts), the action's running number, then the rest.
    void write(const QString& what, const QStringList& rest)
    {
        QStringList f{what, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), QString::number(m_seq)};
        for (const QString& s : rest)
            f << field(s);
        m_log.write((f.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
    }

    void answered(const MessageRequest& m)
    {
        if (m_pending && ((m_pending->kind == QLatin1String("pay") && m.text == kPaid)
                          || (m_pending->kind == QLatin1String("reg") && m.text == kRegistered))) {
            write(QStringLiteral("ack"), QStringList{m_pending->kind, m_pending->licence} + m_pending->values);
            if (m_pending->kind == QLatin1String("reg"))
                m_licences << m_pending->licence;   // paid from now on like the others
            m_pending.reset();
            return;
        }
        write(QStringLiteral("msg"), {m_step, m_licence, m.text});
    }

    // Replaces a field's text as typing over a selection does.
    static void retype(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }

    void payOne()
    {
        ++m_seq;
        m_step = QStringLiteral("open payment window");
        m_licence.clear();
        auto* w = qobject_cast<jf_jfdj*>(Navigation::instance().show(WindowId::Payment));
        if (!w) {
            write(QStringLiteral("msg"), {m_step, QString(), QStringLiteral("(the window did not open)")});
            return;
        }
        const QString licence = m_licences.at(int(m_rng.bounded(quint32(m_licences.size()))));
        m_licence = licence;
        // One payment in four on today's date as the window fills it in, the
        // others as back payments with a date of the last ten days typed.
        const bool today = m_rng.bounded(4) == 0;
        settle();
        if (today != w->Option1->isChecked()) {
            QTest::mouseClick(today ? w->Option1 : w->Option2, Qt::LeftButton);
            settle();
        }
        m_step = QStringLiteral("lookup");
        w->Text1->setFocus();
        w->Text1->selectAll();
        QTest::keyClick(w->Text1, Qt::Key_Backspace);
        QTest::keyClicks(w->Text1, licence);
        QTest::keyClick(w->Text1, Qt::Key_Return);
        // A lookup that found the licence moves on to the rent; any other
        // outcome left its message in the log.
        if (w->focusWidget() != w->Text5 || !w->Command1->isEnabled())
            return;
        settle();
        m_step = QStringLiteral("amounts");
        static const QStringList rents{QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("270")};
        retype(w->Text5, rents.at(int(m_rng.bounded(quint32(rents.size())))));
        QTest::keyClick(w->Text5, Qt::Key_Return);
        retype(w->Text6, m_rng.bounded(5) == 0 ? QString::number(m_rng.bounded(1, 30)) : QStringLiteral("0"));
        QTest::keyClick(w->Text6, Qt::Key_Return);
        m_step = QStringLiteral("period");
        w->Text7->setFocus();
        if (!today)
            retype(w->Text7, Today().addDays(-qint64(m_rng.bounded(11))).toString(QStringLiteral("yyyyMMdd")));
        QTest::keyClick(w->Text7, Qt::Key_Return);
        if (w->Text10->text().isEmpty())
            return;
        QTest::keyClick(w->Text13, Qt::Key_Return);

        // What the window is about to store, read by its own rules from what
        // it shows (as its confirm button does).
        PaymentInput in;
        in.mode = w->mode();
        in.bj = w->bj;
        in.lastValidUntil = w->Label12->text();
        in.yx = w->values.yx;
        in.yx1 = w->values.yx1;
        in.jn1 = w->values.jn1;
        in.rentText = w->Text5->text();
        in.fineText = w->Text6->text();
        in.today = Today();
        const PaymentReading r = ReadPayment(in);
        m_pending.reset();
        if (r.ok())
            m_pending = Pending{QStringLiteral("pay"), licence,
                                {r.paid.toString(Qt::ISODate), r.validUntil.toString(Qt::ISODate),
                                 amountText(AmountsFor(r.rentText, r.fineText).total)}};
        settle();
        m_step = QStringLiteral("confirm payment");
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        m_pending.reset();
    }

    void registerOne()
    {
        ++m_seq;
        m_step = QStringLiteral("open registration window");
        m_licence.clear();
        auto* w = qobject_cast<dj_cyrydj*>(Navigation::instance().show(WindowId::Register));
        if (!w) {
            write(QStringLiteral("msg"), {m_step, QString(), QStringLiteral("(the window did not open)")});
            return;
        }
        const QString licence = QStringLiteral("R%1-%2").arg(m_number).arg(++m_registered);
        m_licence = licence;
        settle();
        m_step = QStringLiteral("registration fields");
        QTest::mouseClick(w->Command1, Qt::LeftButton);   // 清空
        w->Text1->setFocus();
        QTest::keyClicks(w->Text1, licence);
        QTest::keyClick(w->Text1, Qt::Key_Return);        // the registration date: today
        // A Chinese name arrives as an input method gives it, not by keys.
        w->Text2->setText(QStringLiteral("台%1号").arg(m_registered));
        QTest::keyClick(w->Text2, Qt::Key_Return);
        retype(w->Text5, QStringLiteral("1101011981%1").arg(m_number * 100000 + m_registered % 100000, 8, 10,
                                                            QLatin1Char('0')));
        w->Text7->setFocus();
        QTest::keyClick(w->Text7, Qt::Key_Return);        // 添    加 made available
        const TypedDate date = ReadTypedDate(w->Text3->text(), TypedDateForm::DashedOrEightDigits,
                                             PaymentDateRange(Today()));
        m_pending = Pending{QStringLiteral("reg"), licence,
                            {date.ok() ? date.date.toString(Qt::ISODate) : QString()}};
        settle();
        m_step = QStringLiteral("add registration");
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        m_pending.reset();
    }

    int m_number;
    qint64 m_deadline;
    QFile m_log;
    QRandomGenerator m_rng;
    QStringList m_licences;
    int m_seq = 0;
    int m_registered = 0;
    QString m_step;
    QString m_licence;   // the licence of the action under way
    std::optional<Pending> m_pending;
};

int runDesk(int argc, char** argv, int number, const QString& dir, qint64 deadline)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WatchOperatorActions();
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    InstallFontSubstitutions();
    SetProgramDirForTests(dir);
    Desk desk(number, deadline, QDir(dir).filePath(QStringLiteral("soak.log")));
    if (!desk.open())
        return 1;
    // The program's start: the ledger opened (again while a cut ends it).
    QString error;
    while (!Database::openShared(&error)) {
        if (nowMs() >= deadline) {
            complain(QStringLiteral("desk %1: %2").arg(number).arg(error));
            return 1;
        }
        QThread::msleep(200);
    }
    // As a login would leave it: every journal row names this desk's operator.
    Journal::SetOperator(QStringLiteral("desk%1").arg(number));
    RegisterShellWindows();
    RegisterRegistryWindows();
    RegisterPaymentsWindows();
    RegisterQueriesWindows();
    RegisterAdminWindows();
    QMdiArea area;
    area.resize(1280, 900);
    area.show();
    Navigation::instance().setMdiArea(&area);
    desk.run();
    Navigation::instance().closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Database::closeShared();
    return 0;
}

// --- the run --------------------------------------------------------------

struct Options {
    QString conninfo;
    int desks = 4;
    int seconds = 60;
    int cutMinMs = 400;
    int cutMaxMs = 1500;
    QString dir;
};

void onAlarm(int)
{
    static const char text[] = "tavrisk-soak: the run took longer than its bound; stopped\n";
    (void)!write(2, text, sizeof text - 1);
    _exit(2);
}

// The tool's own connection: another application name, so no cut ends it.
QSqlDatabase openOwn(const ServerConfig& server, QString* error)
{
    ServerConfig own = server;
    own.conninfo += QStringLiteral(" application_name=tavrisk-soak");
    return Database::openServer(own, QStringLiteral("tavrisk-soak"), error);
}

bool noTablesIn(QSqlDatabase& db, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT table_schema || '.' || table_name FROM information_schema.tables "
                               "WHERE table_schema NOT IN ('pg_catalog', 'information_schema') ORDER BY 1"))) {
        *error = q.lastError().text();
        return false;
    }
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    if (!tables.isEmpty()) {
        *error = QStringLiteral("the database is not empty (it holds %1); give an empty one").arg(tables.join(", "));
        return false;
    }
    return true;
}

// The practitioners each desk pays, through the store as a registration
// stores them, each with its journal row.
bool seed(const Options& o, QString* error)
{
    if (!Database::openShared(error))
        return false;
    Journal::SetOperator(QStringLiteral("soak"));
    bool ok = true;
    {
        RecordView cyry;
        cyry.setDatabase(DatabasePath());
        cyry.setSource(QStringLiteral("cyry"));
        for (int d = 1; d <= o.desks && ok; ++d) {
            for (int n = 1; n <= kSeededPerDesk && ok; ++n) {
                StoreAction action;
                cyry.addNew();
                cyry.setValue(Columns::kLicence, seededLicence(d, n));
                cyry.setValue(Columns::kName, QStringLiteral("司机%1-%2").arg(d).arg(n));
                cyry.setValue(Columns::kSex, n % 2 ? QStringLiteral("男") : QStringLiteral("女"));
                cyry.setValue(Columns::kIdNumber, QStringLiteral("11010119800101%1").arg(d * 1000 + n, 4, 10,
                                                                                            QLatin1Char('0')));
                cyry.setValue(Columns::kRegistered, Today().addYears(-1));
                ok = cyry.update(JournalAction::PractitionerRegistered);
                if (!ok)
                    *error = cyry.lastError();
            }
        }
    }
    Database::closeShared();
    return ok;
}

struct Counted {
    qint64 total = 0;
    QHash<QString, qint64> keys;
    void add(const QString& key)
    {
        ++total;
        ++keys[key];
    }
    // How many of these the other holds, each key as often as both have it.
    qint64 matchedIn(const Counted& other) const
    {
        qint64 n = 0;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            n += std::min(it.value(), other.keys.value(it.key()));
        return n;
    }
    // The keys held here more often than in the other, sorted, each as often
    // as it is missing there.
    QStringList missingFrom(const Counted& other) const
    {
        QStringList out;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            for (qint64 i = other.keys.value(it.key()); i < it.value(); ++i)
                out << it.key();
        out.sort();
        return out;
    }
};

QString key(const QStringList& parts)
{
    return parts.join(QLatin1Char('|'));
}

struct Tally {
    qint64 cuts = 0;           // statements run by the cutter
    qint64 sessionsEnded = 0;  // server sessions they ended
    int killed = 0;            // desks still busy after the grace period
    int failedDesks = 0;       // desks that ended with another exit code
    qint64 tried = 0;          // actions begun by the desks
    Counted paymentsAcked, registrationsAcked;
    Counted paymentsStored, registrationsStored;
    QMap<QPair<QString, QString>, qint64> messages;   // (step, text) -> count
};

bool readLogs(const Options& o, Tally* t)
{
    for (int d = 1; d <= o.desks; ++d) {
        QFile f(QDir(o.dir).filePath(QStringLiteral("desk%1/soak.log").arg(d)));
        if (!f.open(QIODevice::ReadOnly)) {
            complain(QStringLiteral("desk %1 left no log (%2)").arg(d).arg(f.fileName()));
            continue;
        }
        // ack TIME SEQ pay LICENCE PAID VALID TOTAL | ack TIME SEQ reg LICENCE DATE
        // msg TIME SEQ STEP LICENCE TEXT | end TIME SEQ
        qint64 lastSeq = 0;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QStringList p = QString::fromUtf8(raw).split(QLatin1Char('\t'));
            if (p.size() < 3)
                continue;
            lastSeq = std::max(lastSeq, p[2].toLongLong());
            if (p[0] == QLatin1String("ack") && p.size() >= 8 && p[3] == QLatin1String("pay"))
                t->paymentsAcked.add(key({p[4], p[5], p[6], p[7]}));
            else if (p[0] == QLatin1String("ack") && p.size() >= 6 && p[3] == QLatin1String("reg"))
                t->registrationsAcked.add(key({p[4], p[5]}));
            else if (p[0] == QLatin1String("msg") && p.size() >= 6)
                ++t->messages[{p[3], p[5]}];
        }
        t->tried += lastSeq;
    }
    return true;
}

struct JournalFigures {
    qint64 rows = 0;
    qint64 emptyAfter = 0;    // 修改后 is '{}'
    qint64 noRow = 0;         // 记录号 names no row of its table
    qint64 either = 0;
    qint64 storedWithoutJournal = 0;
    QStringList odd;          // the rows counted in either: id, time, operator, 记录号
};

bool readLedger(QSqlDatabase& db, const Options& o, Tally* t, JournalFigures* pay, JournalFigures* reg,
                QString* error)
{
    QSqlQuery q(db);
    auto run = [&](const QString& sql) {
        if (q.exec(sql))
            return true;
        *error = q.lastError().text();
        return false;
    };
    if (!run(QStringLiteral("SELECT \"牌证号\", to_char(\"交纳日期\", 'YYYY-MM-DD'), to_char(\"有效日期\", 'YYYY-MM-DD'), "
                            "\"合计\" FROM sf")))
        return false;
    while (q.next())
        t->paymentsStored.add(key({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                   amountText(q.value(3).toDouble())}));
    QSet<QString> seeded;
    for (int d = 1; d <= o.desks; ++d)
        for (int n = 1; n <= kSeededPerDesk; ++n)
            seeded.insert(seededLicence(d, n));
    if (!run(QStringLiteral("SELECT \"牌证号\", to_char(\"登记日期\", 'YYYY-MM-DD') FROM cyry")))
        return false;
    while (q.next())
        if (!seeded.contains(q.value(0).toString()))
            t->registrationsStored.add(key({q.value(0).toString(), q.value(1).toString()}));
    // The journal rows the desks wrote for these two actions.
    const QList<std::pair<JournalAction, QString>> kinds{{JournalAction::PaymentRecorded, QStringLiteral("sf")},
                                                         {JournalAction::PractitionerRegistered, QStringLiteral("cyry")}};
    for (const auto& [action, table] : kinds) {
        JournalFigures* j = table == QLatin1String("sf") ? pay : reg;
        q.prepare(QStringLiteral("SELECT count(*), count(*) FILTER (WHERE r.\"修改后\" = '{}'), "
                                 "count(*) FILTER (WHERE t.id IS NULL), "
                                 "count(*) FILTER (WHERE r.\"修改后\" = '{}' OR t.id IS NULL) "
                                 "FROM rz r LEFT JOIN %1 t ON t.id = r.\"记录号\" "
                                 "WHERE r.\"操作员\" LIKE 'desk%' AND r.\"操作\" = ? AND r.\"数据表\" = ?")
                      .arg(table));
        q.addBindValue(JournalActionText(action));
        q.addBindValue(table);
        if (!q.exec() || !q.next()) {
            *error = q.lastError().text();
            return false;
        }
        j->rows = q.value(0).toLongLong();
        j->emptyAfter = q.value(1).toLongLong();
        j->noRow = q.value(2).toLongLong();
        j->either = q.value(3).toLongLong();
        q.prepare(QStringLiteral("SELECT count(*) FROM %1 t WHERE NOT EXISTS (SELECT 1 FROM rz r WHERE "
                                 "r.\"数据表\" = ? AND r.\"记录号\" = t.id AND r.\"操作\" = ?)%2")
                      .arg(table, table == QLatin1String("cyry") ? QStringLiteral(" AND t.\"牌证号\" LIKE 'R%'")
                                                                  : QString()));
        q.addBindValue(table);
        q.addBindValue(JournalActionText(action));
        if (!q.exec() || !q.next()) {
            *error = q.lastError().text();
            return false;
        }
        j->storedWithoutJournal = q.value(0).toLongLong();
        q.prepare(QStringLiteral("SELECT r.id, r.\"时间\", r.\"操作员\", r.\"记录号\", r.\"修改后\" = '{}', t.id IS NULL "
                                 "FROM rz r LEFT JOIN %1 t ON t.id = r.\"记录号\" "
                                 "WHERE r.\"操作员\" LIKE 'desk%' AND r.\"操作\" = ? AND r.\"数据表\" = ? "
                                 "AND (r.\"修改后\" = '{}' OR t.id IS NULL) ORDER BY r.id LIMIT 20")
                      .arg(table));
        q.addBindValue(JournalActionText(action));
        q.addBindValue(table);
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
        while (q.next())
            j->odd << QStringLiteral("rz.id %1, %2, %3, %4.id %5%6%7")
                          .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), table,
                               q.value(3).toString(), q.value(4).toBool() ? QStringLiteral(", after-value {}") : QString(),
                               q.value(5).toBool() ? QStringLiteral(", no such row") : QString());
    }
    return true;
}

void printReport(const Options& o, const Tally& t, const JournalFigures& pay, const JournalFigures& reg)
{
    const qint64 payFound = t.paymentsAcked.matchedIn(t.paymentsStored);
    const qint64 regFound = t.registrationsAcked.matchedIn(t.registrationsStored);
    std::printf("\n| figure | value |\n|---|---:|\n");
    auto row = [](const char* name, qint64 v) { std::printf("| %s | %lld |\n", name, qlonglong(v)); };
    row("desks", o.desks);
    row("seconds", o.seconds);
    row("cuts (pg_terminate_backend statements)", t.cuts);
    row("server sessions ended by the cuts", t.sessionsEnded);
    row("desk actions begun", t.tried);
    row("desks killed after the grace period", t.killed);
    row("desks that ended in failure", t.failedDesks);
    std::printf("\n| figure | payments (sf) | registrations (cyry) |\n|---|---:|---:|\n");
    auto pair = [](const char* name, qint64 a, qint64 b) {
        std::printf("| %s | %lld | %lld |\n", name, qlonglong(a), qlonglong(b));
    };
    pair("acknowledged to the clerk", t.paymentsAcked.total, t.registrationsAcked.total);
    pair("acknowledged and found in the ledger", payFound, regFound);
    pair("rows in the ledger (the desks')", t.paymentsStored.total, t.registrationsStored.total);
    pair("journal rows of the desks' actions", pay.rows, reg.rows);
    pair("journal rows with after-value '{}'", pay.emptyAfter, reg.emptyAfter);
    pair("journal rows whose row does not exist", pay.noRow, reg.noRow);
    pair("journal rows with either", pay.either, reg.either);
    pair("rows in the ledger without their journal row", pay.storedWithoutJournal, reg.storedWithoutJournal);
    pair("stored but not acknowledged (told not saved)", t.paymentsStored.total - t.paymentsStored.matchedIn(t.paymentsAcked),
         t.registrationsStored.total - t.registrationsStored.matchedIn(t.registrationsAcked));
    pair("LOST (acknowledged, not stored)", t.paymentsAcked.total - payFound, t.registrationsAcked.total - regFound);
    std::printf("\nLOST = %lld\n", qlonglong(t.paymentsAcked.total - payFound + t.registrationsAcked.total - regFound));

    auto list = [](const char* title, const QStringList& items) {
        if (items.isEmpty())
            return;
        std::printf("\n%s (%lld%s):\n", title, qlonglong(items.size()), items.size() > 20 ? ", the first 20" : "");
        for (const QString& item : items.mid(0, 20))
            std::printf("  %s\n", qPrintable(item));
    };
    list("LOST payments: licence|交纳日期|有效日期|合计", t.paymentsAcked.missingFrom(t.paymentsStored));
    list("LOST registrations: licence|登记日期", t.registrationsAcked.missingFrom(t.registrationsStored));
    list("payments stored but not acknowledged", t.paymentsStored.missingFrom(t.paymentsAcked));
    list("registrations stored but not acknowledged", t.registrationsStored.missingFrom(t.registrationsAcked));
    list("payment journal rows with after-value '{}' or no row", pay.odd);
    list("registration journal rows with after-value '{}' or no row", reg.odd);

    QList<std::pair<qint64, QPair<QString, QString>>> messages;
    for (auto it = t.messages.cbegin(); it != t.messages.cend(); ++it)
        messages.append({it.value(), it.key()});
    std::sort(messages.begin(), messages.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("\nmessages other than success, by text:\n\n| count | step | text |\n|---:|---|---|\n");
    for (const auto& [count, what] : messages)
        std::printf("| %lld | %s | %s |\n", qlonglong(count), qPrintable(what.first), qPrintable(what.second));
    if (messages.isEmpty())
        std::printf("| 0 | - | (none) |\n");
    std::fflush(stdout);
}

bool parse(const QStringList& args, Options* o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = hasValue;
        if (a == QLatin1String("--server") && hasValue)
            o->conninfo = args[++i];
        else if (a == QLatin1String("--desks") && hasValue)
            o->desks = args[++i].toInt(&ok);
        else if (a == QLatin1String("--seconds") && hasValue)
            o->seconds = args[++i].toInt(&ok);
        else if (a == QLatin1String("--cut-min-ms") && hasValue)
            o->cutMinMs = args[++i].toInt(&ok);
        else if (a == QLatin1String("--cut-max-ms") && hasValue)
            o->cutMaxMs = args[++i].toInt(&ok);
        else if (a == QLatin1String("--dir") && hasValue)
            o->dir = QDir::current().absoluteFilePath(args[++i]);
        else
            ok = false;
        if (!ok) {
            complain(QStringLiteral("cannot read the argument %1").arg(a));
            return false;
        }
    }
    if (o->conninfo.trimmed().isEmpty() || o->desks < 1 || o->desks > 32 || o->seconds < 1 || o->cutMinMs < 1
        || o->cutMaxMs < o->cutMinMs) {
        complain(QStringLiteral("usage: tavrisk-soak --server CONNINFO [--desks 4] [--seconds 60] "
                                "[--cut-min-ms 400] [--cut-max-ms 1500] [--dir WORKDIR]"));
        return false;
    }
    // The desks are found by their application name; a connection string
    // that sets another one would hide them from the cutter.
    if (o->conninfo.contains(QLatin1String("application_name"))) {
        complain(QStringLiteral("the connection string may not set application_name"));
        return false;
    }
    return true;
}

int runSoak(int argc, char** argv)
{
    const qint64 started = nowMs();
    QCoreApplication app(argc, argv);
    Options o;
    if (!parse(app.arguments(), &o))
        return 2;
    // The bound holds whatever happens below (a server that does not answer).
    std::signal(SIGALRM, onAlarm);
    alarm(unsigned(o.seconds + kBoundMs / 1000));

    QString error;
    const std::optional<ServerConfig> server = ParseConninfo(o.conninfo, &error);
    if (!server) {
        complain(error);
        return 2;
    }
    std::unique_ptr<QTemporaryDir> temporary;
    if (o.dir.isEmpty()) {
        // Removed again when the run ends before the ledger is made.
        temporary = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("tavrisk-soak-XXXXXX")));
        o.dir = temporary->path();
    }
    QStringList deskDirs;
    for (int d = 1; d <= o.desks; ++d)
        deskDirs << QDir(o.dir).filePath(QStringLiteral("desk%1").arg(d));
    const QString seedDir = QDir(o.dir).filePath(QStringLiteral("seed"));
    for (const QString& dir : deskDirs + QStringList{seedDir}) {
        if (QFile::exists(QDir(dir).filePath(QStringLiteral("clgl.conn")))) {
            complain(QStringLiteral("%1 holds a program directory of an earlier run; give another --dir").arg(dir));
            return 2;
        }
        if (!QDir().mkpath(dir)) {
            complain(QStringLiteral("cannot make %1").arg(dir));
            return 2;
        }
    }

    Tally t;
    JournalFigures pay, reg;
    bool ok = true;
    {
        QSqlDatabase db = openOwn(*server, &error);
        if (!db.isOpen() || !noTablesIn(db, &error)) {
            complain(error);
            return 2;
        }
        // The ledger as the set-up tool makes it; every desk's clgl.conn
        // written inside its transaction.
        const QString admin = HashPassword(QString::number(QRandomGenerator::system()->generate64(), 36), 1000);
        const bool made = CreateLedgerOnServer(db, QStringLiteral("soak"), admin, [&](QString* why) {
            for (const QString& dir : deskDirs + QStringList{seedDir})
                if (!WriteConnFile(QDir(dir).filePath(QStringLiteral("clgl.conn")), server->conninfo, why))
                    return false;
            return true;
        }, &error);
        if (!made) {
            complain(QStringLiteral("cannot make the ledger: %1").arg(error));
            return 2;
        }
        if (temporary)
            temporary->setAutoRemove(false);
        SetProgramDirForTests(seedDir);
        if (!seed(o, &error)) {
            complain(QStringLiteral("cannot seed the practitioners: %1").arg(error));
            return 2;
        }
        say(QStringLiteral("ledger made on %1, %2 practitioners seeded; desks in %3")
                .arg(server->described())
                .arg(o.desks * kSeededPerDesk)
                .arg(o.dir));

        // The desks stop at the deadline; room is kept for the grace period
        // and the count within the bound.
        const qint64 deadline = std::min(nowMs() + qint64(o.seconds) * 1000,
                                         started + qint64(o.seconds) * 1000 + kBoundMs - kGraceMs - 6000);
        QList<std::shared_ptr<QProcess>> desks;
        for (int d = 1; d <= o.desks; ++d) {
            auto p = std::make_shared<QProcess>();
            p->setProgram(QCoreApplication::applicationFilePath());
            p->setArguments({QStringLiteral("--desk"), QString::number(d), QStringLiteral("--dir"), deskDirs[d - 1],
                             QStringLiteral("--deadline"), QString::number(deadline)});
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->setStandardOutputFile(QDir(deskDirs[d - 1]).filePath(QStringLiteral("desk.out")));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            p->setProcessEnvironment(env);
            // A desk does not outlive the run.
            p->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
            p->start();
            if (!p->waitForStarted()) {
                complain(QStringLiteral("cannot start desk %1: %2").arg(d).arg(p->errorString()));
                ok = false;
            }
            desks << p;
        }
        say(QStringLiteral("%1 desks at work for %2 s, cuts every %3-%4 ms ...")
                .arg(o.desks)
                .arg((deadline - nowMs()) / 1000)
                .arg(o.cutMinMs)
                .arg(o.cutMaxMs));

        // The cutter.
        QRandomGenerator rng(quint32(started & 0xffffffff));
        QFile cuts(QDir(o.dir).filePath(QStringLiteral("cuts.log")));
        if (!cuts.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            complain(QStringLiteral("cannot write %1").arg(cuts.fileName()));
        QSqlQuery cut(db);
        while (true) {
            const qint64 pause = o.cutMinMs + qint64(rng.bounded(quint32(o.cutMaxMs - o.cutMinMs + 1)));
            if (nowMs() + pause >= deadline)
                break;
            QThread::msleep(quint32(pause));
            if (cut.exec(QStringLiteral("SELECT count(*) FILTER (WHERE ended) FROM (SELECT pg_terminate_backend(pid) "
                                        "AS ended FROM pg_stat_activity WHERE application_name = 'tavrisk') s"))
                && cut.next()) {
                ++t.cuts;
                t.sessionsEnded += cut.value(0).toLongLong();
                // When, and how many sessions it ended.
                cuts.write(QStringLiteral("%1\t%2\n")
                               .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), cut.value(0).toString())
                               .toUtf8());
            } else {
                complain(QStringLiteral("a cut failed: %1").arg(cut.lastError().text()));
            }
        }
        cut.finish();

        const qint64 killAt = deadline + kGraceMs;
        for (const auto& p : std::as_const(desks)) {
            if (p->state() != QProcess::NotRunning
                && !p->waitForFinished(int(std::max<qint64>(1, killAt - nowMs())))) {
                p->kill();
                p->waitForFinished(2000);
                ++t.killed;
            } else if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
                ++t.failedDesks;
            }
        }

        readLogs(o, &t);
        if (!readLedger(db, o, &t, &pay, &reg, &error)) {
            complain(QStringLiteral("cannot read the ledger: %1").arg(error));
            ok = false;
        }
    }
    Database::closeOwn(QStringLiteral("tavrisk-soak"));
    printReport(o, t, pay, reg);
    std::printf("\nlogs: %s/desk*/soak.log, %s/cuts.log; run took %.1f s\n", qPrintable(o.dir), qPrintable(o.dir),
                (nowMs() - started) / 1000.0);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A desk: --desk K --dir DIR --deadline MS (the run starts its desks so).
    int desk = 0;
    QString dir;
    qint64 deadline = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--desk")
            desk = QByteArray(argv[++i]).toInt();
        else if (a == "--dir")
            dir = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--deadline")
            deadline = QByteArray(argv[++i]).toLongLong();
    }
    if (desk > 0)
        return runDesk(argc, argv, desk, dir, deadline);
    return runSoak(argc, argv);
}
