/*
 * Gives each test a ledger of its own, on a file in a temporary folder or as a new database on a
 * test server, and puts the program's global state in a known condition. The constructor makes the
 * ledger and opens the shared connection; the methods that add, read and break things work through
 * that connection. TAVRISK_TEST_STORE decides the engine for the whole run, and the methods branch
 * on onServer() where the engines differ. The destructor takes windows down first, then the
 * connection, then the server databases, and clears the program's test settings at the end.
 */
#include "ActionWatch.h"
#include "TestFixture.h"

#include "StoreFailure.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include "Clock.h"
#include "ConnString.h"
#include "Database.h"
#include "Fonts.h"
#include "Journal.h"
#include "JournalChain.h"
#include "Navigation.h"
#include "Password.h"
#include "ProgramDir.h"
#include "SharedValues.h"
#include "ServerConfig.h"
#include "StoreWait.h"

#include <unistd.h>

namespace {

// Empty when the variable is not set, which means the run uses the file store.
QString testServer()
{
    return qEnvironmentVariable("TAVRISK_TEST_STORE");
}

// The test server's own database, for making and dropping the fixtures'.
QSqlDatabase serverAdmin()
{
    const QString name = QStringLiteral("tavrisk-test-admin");
    // The connection is kept open under its name and reused, since each database made or dropped
    // needs it. One that has been closed is opened anew.
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    // The session sits in the postgres database because a server refuses to drop the database a
    // session is itself connected to.
    const auto config = ParseConninfo(testServer() + QStringLiteral(" dbname=postgres"), nullptr);
    if (!config)
        qFatal("fixture: TAVRISK_TEST_STORE is no connection string: %s", qPrintable(testServer()));
    QString error;
    QSqlDatabase db = Database::openServer(*config, name, &error);
    if (!db.isOpen())
        qFatal("fixture: the test server cannot be reached: %s", qPrintable(error));
    return db;
}

} // namespace

bool TestFixture::onServer()
{
    return !testServer().isEmpty();
}

// The words the program gives for a store in use, on the engine of this run, for tests to compare
// with what a window shows.
QString TestFixture::inUseReason()
{
    return StoreFailureReason(StoreFailure::InUse, onServer());
}

QString TestFixture::makeServerDatabase(bool withSchema)
{
    static int made = 0;
    // Process id and counter keep test processes on one server apart: the second database of
    // process 4711 is t4711_2.
    const QString name = QStringLiteral("t%1_%2").arg(getpid()).arg(++made);
    QSqlQuery q(serverAdmin());
    if (!q.exec(QStringLiteral("CREATE DATABASE %1").arg(name)))
        qFatal("fixture: CREATE DATABASE %s: %s", qPrintable(name), qPrintable(q.lastError().text()));
    // Noted as soon as it exists, so that the destructor drops it whatever is done with it later.
    m_databases << name;
    const QString conninfo = testServer() + QStringLiteral(" dbname=") + name;
    if (withSchema) {
        QString error;
        // The schema goes in over a short-lived connection. Its handle must leave the inner block
        // before closeOwn() removes the connection by name.
        const QString connection = QStringLiteral("tavrisk-test-schema");
        {
            QSqlDatabase db = Database::openServer(*ParseConninfo(conninfo, nullptr), connection, &error);
            if (!db.isOpen() || !Database::createOnServer(db, &error))
                qFatal("fixture: schema on %s: %s", qPrintable(name), qPrintable(error));
        }
        Database::closeOwn(connection);
    }
    return conninfo;
}

// Without a schema, for tests that install one themselves. The fixture drops it with the others.
QString TestFixture::emptyServerDatabase()
{
    return makeServerDatabase(false);
}

// The folder and the day are set before any ledger is made, and the ledger, with its connection
// file on the server, is there before openShared() looks for it. A failure at any of these steps
// ends the test program, since no test could run without its store.
TestFixture::TestFixture(const QDate& today)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    InstallFontSubstitutions();
    WatchOperatorActions();
    SetProgramDirForTests(m_dir.path());
    SetTodayForTests(today);
    QDir(m_dir.path()).mkdir(QStringLiteral("pic"));
    QString error;
    if (onServer()) {
        m_conninfo = makeServerDatabase(true);
        if (!WriteConnFile(ConnFilePath(), m_conninfo, &error))
            qFatal("fixture: clgl.conn: %s", qPrintable(error));
    } else if (!Database::createNew(dbPath(), &error)) {
        qFatal("fixture: %s", qPrintable(error));
    }
    if (!Database::openShared(&error))
        qFatal("fixture: %s", qPrintable(error));
    // These are globals of the process, so a value left by an earlier test in the same program
    // would otherwise carry over into this one.
    UserRole.clear();
    CurrentPlate.clear();
    Journal::SetOperator(QString());
    StoreWait::idle();
}

// The order matters: windows may still use the shared connection, so they go before it is closed,
// and it is closed before its database is dropped.
TestFixture::~TestFixture()
{
    Navigation::instance().reset();
    // No event loop runs here, so windows waiting on deleteLater() would outlive the connection
    // unless their deletion is carried out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_mdi.reset();
    Database::closeShared();
    StoreWait::idle();
    for (const QString& name : std::as_const(m_databases)) {
        QSqlQuery q(serverAdmin());
        // FORCE ends sessions still connected, which would otherwise block the drop. A failure
        // only warns, so that the rest of the teardown still runs.
        if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)))
            qWarning("fixture: DROP DATABASE %s: %s", qPrintable(name), qPrintable(q.lastError().text()));
    }
    SetProgramDirForTests(QString());
    SetTodayForTests(QDate());
    Journal::SetOperator(QString());
}

QString TestFixture::dir() const { return m_dir.path(); }
QString TestFixture::dbPath() const { return DatabasePath(); }
QString TestFixture::picDir() const { return PhotoDirPath(); }
void TestFixture::setToday(const QDate& date) { SetTodayForTests(date); }

// Builds the INSERT from the map's keys and returns the new row's id. Any failure ends the test
// program, so callers need not check. Table and column names go into the text as they are, since
// names cannot be bound.
qint64 TestFixture::insert(const QString& table, const QVariantMap& given)
{
    QVariantMap values = given;
    // A journal row of a test's own, chained to the row before it as the
    // store chains its own; on the server its stamp (the server's time and
    // user) is held off for it, so that the row keeps the time given.
    const bool journal = table == QLatin1String("rz");
    if (journal) {
        QString previous;
        LastJournalHash(Database::shared(), &previous, nullptr);
        // The two lists run in step, in the order of JournalChainColumns(). A missing value and an
        // empty text both give empty bytes; only the flag tells them apart in the hash.
        QList<QByteArray> texts;
        QList<bool> isNull;
        for (const QString& c : JournalChainColumns()) {
            const QVariant v = values.value(c);
            isNull << (!v.isValid() || v.isNull());
            texts << (isNull.last() ? QByteArray() : v.toString().toUtf8());
        }
        // The hash covers the row before it, so rows must be added in the order in which the chain
        // is to run.
        values.insert(QStringLiteral("哈希"), JournalRowHash(previous, texts, isNull));
        if (onServer() && !exec(QStringLiteral("ALTER TABLE rz DISABLE TRIGGER rz_stamp")))
            qFatal("fixture: the journal's stamp cannot be held off");
    }
    // One pass over the map fills all three lists, which keeps each name, mark and value at the
    // same position.
    QStringList names, marks;
    QVariantList binds;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        names << QLatin1Char('"') + it.key() + QLatin1Char('"');
        marks << QStringLiteral("?");
        const QVariant& v = it.value();
        // Dates are bound as ISO text, such as 2024-03-05, the same form rows() gives back.
        binds << (v.metaType().id() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate)) : v);
    }
    QSqlQuery q(Database::shared());
    // RETURNING hands back the id on either engine, as a row that next() has to fetch.
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING id")
                  .arg(table, names.join(','), marks.join(',')));
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec() || !q.next())
        qFatal("fixture insert into %s: %s", qPrintable(table), qPrintable(q.lastError().text()));
    const qint64 id = q.value(0).toLongLong();
    // An unfinished RETURNING statement would keep the write open on the file, and the table busy
    // for the ALTER TABLE below.
    q.finish();
    // Put back at once, so that rows the program writes afterwards get their stamp again.
    if (journal && onServer())
        exec(QStringLiteral("ALTER TABLE rz ENABLE TRIGGER rz_stamp"));
    return id;
}

// The two named arguments are put in last and win over the same keys in extra.
qint64 TestFixture::addPractitioner(const QString& licence, const QString& name, const QVariantMap& extra)
{
    QVariantMap v = extra;
    v.insert(QStringLiteral("牌证号"), licence);
    v.insert(QStringLiteral("姓名"), name);
    return insert(QStringLiteral("cyry"), v);
}

// An invalid date leaves its column out of the INSERT altogether. The sum and the two shares are
// worked out from rent and fine: rent 300 and fine 20 give 合计 320, 折旧 200 and 管理 100.
qint64 TestFixture::addPayment(const QString& licence, const QDate& paid, const QDate& validUntil, double rent,
                               double fine, const QString& kind, const QString& name)
{
    QVariantMap v;
    v.insert(QStringLiteral("牌证号"), licence);
    v.insert(QStringLiteral("姓名"), name);
    if (paid.isValid())
        v.insert(QStringLiteral("交纳日期"), paid);
    if (validUntil.isValid())
        v.insert(QStringLiteral("有效日期"), validUntil);
    v.insert(QStringLiteral("租金"), rent);
    v.insert(QStringLiteral("罚金"), fine);
    v.insert(QStringLiteral("合计"), rent + fine);
    v.insert(QStringLiteral("标记"), kind);
    v.insert(QStringLiteral("折旧"), rent / 3 * 2);
    v.insert(QStringLiteral("管理"), rent / 3);
    return insert(QStringLiteral("sf"), v);
}

void TestFixture::addPayments(const QList<Payment>& payments)
{
    // The columns addPayment gives, 200 rows a statement (well within
    // either engine's number of bound values).
    static const QStringList columns{QStringLiteral("牌证号"), QStringLiteral("姓名"), QStringLiteral("交纳日期"),
                                     QStringLiteral("有效日期"), QStringLiteral("租金"), QStringLiteral("罚金"),
                                     QStringLiteral("合计"), QStringLiteral("标记"), QStringLiteral("折旧"),
                                     QStringLiteral("管理")};
    constexpr int kRowsAStatement = 200;
    QStringList names;
    for (const QString& c : columns)
        names << QLatin1Char('"') + c + QLatin1Char('"');
    const QString row = QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(',') + QLatin1Char(')');
    // 450 payments go in as statements of 200, 200 and 50 rows; a full one binds 2000 values. An
    // empty list runs none.
    for (qsizetype from = 0; from < payments.size(); from += kRowsAStatement) {
        const qsizetype n = std::min<qsizetype>(kRowsAStatement, payments.size() - from);
        QSqlQuery q(Database::shared());
        q.prepare(QStringLiteral("INSERT INTO sf (%1) VALUES %2")
                      .arg(names.join(','), QStringList(n, row).join(',')));
        for (qsizetype i = from; i < from + n; ++i) {
            const Payment& p = payments.at(i);
            // Each row of a statement needs all ten values, so an invalid date is bound as null
            // instead of being left out.
            auto day = [](const QDate& d) { return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(); };
            // The values stand in the order of the columns list above; a change to one needs the
            // same change to the other, and to addPayment().
            for (const QVariant& v : QVariantList{p.licence, p.name, day(p.paid), day(p.validUntil), p.rent, p.fine,
                                                  p.rent + p.fine, p.kind, p.rent / 3 * 2, p.rent / 3})
                q.addBindValue(v);
        }
        if (!q.exec())
            qFatal("fixture insert into sf: %s", qPrintable(q.lastError().text()));
    }
}

// plain stores the password's own text, otherwise what HashPassword() makes of it. The role is a
// QVariant, so a test can also store none.
qint64 TestFixture::addOperator(const QString& code, const QString& password, const QVariant& role, bool plain)
{
    QVariantMap v;
    v.insert(QStringLiteral("管理代码"), code);
    v.insert(QStringLiteral("管理密码"), plain ? password : HashPassword(password, 1000));
    v.insert(QStringLiteral("管理权限"), role);
    return insert(QStringLiteral("gl"), v);
}

// Rows come in the order of their ids, which journal() passes on. Each call reads the table afresh
// through the shared connection.
QList<QVariantMap> TestFixture::rows(const QString& table) const
{
    QList<QVariantMap> out;
    QSqlQuery q(Database::shared());
    if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table)))
        qFatal("fixture rows: %s", qPrintable(q.lastError().text()));
    while (q.next()) {
        QVariantMap m;
        const QSqlRecord r = q.record();
        // Both stores' rows in the file's forms: a day as ISO text, no value
        // as a null of no type (the server's null keeps its column's type).
        for (int i = 0; i < r.count(); ++i) {
            const QVariant v = r.value(i);
            if (r.isNull(i))
                m.insert(r.fieldName(i), QVariant());
            else
                m.insert(r.fieldName(i), v.metaType().id() == QMetaType::QDate
                                             ? QVariant(v.toDate().toString(Qt::ISODate))
                                             : v);
        }
        out << m;
    }
    return out;
}

// Goes through rows(), so values have the same forms as there. An id that is not in the table
// gives an empty map.
QVariantMap TestFixture::row(const QString& table, qint64 id) const
{
    for (const QVariantMap& m : rows(table))
        if (m.value(QStringLiteral("id")).toLongLong() == id)
            return m;
    return {};
}

// Leaves out the rows whose 来源 is 程序外, so that a test sees only the others, oldest first.
QList<QVariantMap> TestFixture::journal() const
{
    QList<QVariantMap> out;
    for (const QVariantMap& r : rows(QStringLiteral("rz")))
        if (r.value(QStringLiteral("来源")).toString() != QStringLiteral("程序外"))
            out << r;
    return out;
}

// -1 means that the query failed, which keeps it apart from an empty table's 0.
int TestFixture::count(const QString& table) const
{
    QSqlQuery q(Database::shared());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    return q.next() ? q.value(0).toInt() : -1;
}

// Only reports failure as false and prints nothing, so tests can also use it for statements they
// expect to be refused.
bool TestFixture::exec(const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(Database::shared());
    // The server prepares no BEGIN, CREATE TRIGGER and the like.
    if (binds.isEmpty())
        return q.exec(sql);
    q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    return q.exec();
}

// refuseWrites("INSERT", "sf") makes every later insert of a row into sf fail, from other
// connections too, because the trigger is part of the ledger. The trigger has one fixed name, so a
// ledger takes only one at a time. The server needs a function for the trigger to call; SQLite
// raises the error in the trigger's body.
bool TestFixture::refuseWrites(const QString& event, const QString& table)
{
    if (onServer())
        return exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$BEGIN RAISE EXCEPTION 'refused'; END$$"))
            && exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 FOR EACH ROW EXECUTE FUNCTION refuse()")
                        .arg(event, table));
    return exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .arg(event, table));
}

void TestFixture::failJournalWrites()
{
    if (onServer()) {
        if (!exec(QStringLiteral("CREATE FUNCTION tavrisk_test_journal_fails() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$BEGIN RAISE EXCEPTION 'the journal refuses this row'; END$$"))
            || !exec(QStringLiteral("CREATE TRIGGER tavrisk_test_journal_fails BEFORE INSERT ON rz "
                                    "FOR EACH ROW EXECUTE FUNCTION tavrisk_test_journal_fails()")))
            qFatal("fixture: the journal cannot be made to fail");
        return;
    }
    // A TEMP trigger belongs to the shared connection alone: the file's schema stays as it was,
    // and other connections can still write the journal. On the server the trigger above stops
    // every session.
    if (!exec(QStringLiteral("CREATE TEMP TRIGGER tavrisk_test_journal_fails BEFORE INSERT ON main.rz "
                             "BEGIN SELECT RAISE(ABORT, 'the journal refuses this row'); END")))
        qFatal("fixture: the journal cannot be made to fail");
}

void TestFixture::journalWritesAgain()
{
    // temp. names the schema in which the file's trigger was made; the server's trigger is found
    // through its table.
    const QString drop = onServer() ? QStringLiteral("DROP TRIGGER tavrisk_test_journal_fails ON rz")
                                    : QStringLiteral("DROP TRIGGER temp.tavrisk_test_journal_fails");
    if (!exec(drop))
        qFatal("fixture: the journal's failure cannot be ended");
}

// Caps the file at its present size and then uses up the room left inside it, so that the
// program's next write meets a full disk. The rows that fit stay in sf, so counts taken afterwards
// include them.
void TestFixture::fillDisk()
{
    if (onServer())
        qFatal("fixture: fillDisk() fills the ledger file; the server run has no file");
    QSqlQuery q(Database::shared());
    if (!q.exec(QStringLiteral("PRAGMA page_count")) || !q.next())
        qFatal("fixture: %s", qPrintable(q.lastError().text()));
    const int pages = q.value(0).toInt();
    q.finish();
    // With 40 pages in the file the cap is 40: inserts may still fill free space in those pages
    // but cannot add another.
    q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    q.finish();
    // The smallest row there is: a larger one fits nowhere once it fails.
    for (int i = 0; i < 100000; ++i)
        if (!q.exec(QStringLiteral("INSERT INTO sf (\"牌证号\") VALUES ('')")))
            break;
    // SQLite keeps the primary code in the low byte of an extended one, so 269 also gives 13. If
    // all inserts went in there is no error code, and the check fails as well.
    if (q.lastError().nativeErrorCode().toInt() % 256 != 13)   // SQLITE_FULL
        qFatal("fixture: the disk did not fill: %s", qPrintable(q.lastError().text()));
}

// Raises the cap again so that the file can grow. The cap belongs to the connection, so this has
// to be the one fillDisk() used.
void TestFixture::diskFreed()
{
    QSqlQuery(Database::shared()).exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
}

// Writes a small picture of one colour, by which a test can recognise it, into the photo folder
// unless another is given. An existing file of that name is overwritten.
QString TestFixture::writePhoto(const QString& fileName, const QColor& colour, const QString& folder)
{
    QImage img(16, 20, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = QDir(folder.isEmpty() ? picDir() : folder).filePath(fileName);
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // Qt can read GIF but not write it, so a .gif name gets PNG content. Any suffix other than jpg
    // and gif gets BMP.
    const char* format = suffix == QLatin1String("jpg") ? "JPG" : suffix == QLatin1String("gif") ? "PNG" : "BMP";
    if (!img.save(path, format))
        qFatal("fixture: cannot write %s", qPrintable(path));
    return path;
}

// Made on first use, so tests without windows do without it. Navigation gets a plain pointer while
// the fixture keeps ownership, which is why the destructor resets Navigation before the area.
QMdiArea* TestFixture::mdi()
{
    if (!m_mdi) {
        m_mdi = std::make_unique<QMdiArea>();
        m_mdi->resize(1200, 900);
        m_mdi->show();
        Navigation::instance().setMdiArea(m_mdi.get());
    }
    return m_mdi.get();
}
