// The first-installation tool, run as a process with its standard input piped:
// creating the database with its administrator, refusing to touch an existing
// file, the way back in with --reset-admin, and the demo data.
#include "Database.h"
#include "Password.h"
#include "SetupTool.h"
#include "StoreEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#ifndef TAVRISK_SETUP_EXE
#error "TAVRISK_SETUP_EXE must name the built tavrisk-setup"
#endif

namespace {

using namespace setuptool;

// A connection of the test's own to a database file, removed with the object.
class Db {
public:
    // The running number gives each object a connection name of its own. Qt replaces a connection
    // when its name is added again, and demoData keeps three of these objects open at once.
    explicit Db(const QString& path) : name_(QStringLiteral("tst_setup_%1").arg(++count_))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        // Options take effect when the connection opens, so they are set first. Opened read-only,
        // SQLite neither creates a missing file nor changes the bytes that the tests compare
        // before and after a run.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
    }
    // Qt warns when a connection is removed while a query or a copy of its handle is alive. The
    // methods here keep their queries local, so a caller must not hold the result of db() longer
    // than this object.
    ~Db() { QSqlDatabase::removeDatabase(name_); }
    QSqlDatabase db() const { return QSqlDatabase::database(name_); }

    // Gives the first column of the first row. A failed statement and an empty result both come
    // back as an invalid QVariant, which toLongLong() turns into 0.
    QVariant scalar(const QString& sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    qint64 count(const QString& table) const
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }
    // Every row with every column (id included) and its storage type.
    QStringList dump(const QString& table) const
    {
        QStringList rows;
        QSqlQuery q(db());
        // The order by id makes two dumps comparable position by position. The journal check in
        // resetAdminChangesOnlyThatOperator needs it, as it expects the earlier rows to be the
        // start of the later dump. The table must therefore have an id column.
        q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table));
        while (q.next()) {
            QStringList cells;
            // A cell reads name=type:value, for example 管理代码=QString:admin. With the type in it, a
            // number and a text that look alike still differ. The marker in
            // resetAdminChangesOnlyThatOperator is built in the same form, so both change
            // together.
            for (int i = 0; i < q.record().count(); ++i)
                cells << QStringLiteral("%1=%2:%3")
                             .arg(q.record().fieldName(i), q.value(i).typeName(), q.value(i).toString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    // Unlike dump(), this keeps the values as QVariant, so a caller can still ask for isNull().
    // The rows come in the order the statement asks for, and without ORDER BY none is promised.
    QList<QVariantList> rows(const QString& sql) const
    {
        QList<QVariantList> result;
        QSqlQuery q(db());
        q.exec(sql);
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            result << row;
        }
        return result;
    }

private:
    // Shared by all objects and never counted back, so a name is not used twice within the
    // process.
    static inline int count_ = 0;
    QString name_;
};

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot with a _data partner once for
// each row of that partner. Each test works in a temporary folder of its own, so no test depends
// on files left by another.
class tst_setup : public QObject {
    Q_OBJECT

private slots:
    void createsDatabaseWithAdministrator_data();
    void createsDatabaseWithAdministrator();
    void refusesExistingFile_data();
    void refusesExistingFile();
    void badInputMakesNothing_data();
    void badInputMakesNothing();
    void resetAdminChangesOnlyThatOperator_data();
    void resetAdminChangesOnlyThatOperator();
    void resetAdminRefuses_data();
    void resetAdminRefuses();
    void demoData();
};

void tst_setup::createsDatabaseWithAdministrator_data()
{
    // The column names are the link to QFETCH in the test: a name or type changed here must be
    // changed there too.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::newRow("latin") << AdminLines("admin", "s3cret pass") << "admin" << "s3cret pass";
    QTest::newRow("chinese") << AdminLines("管理员", "密码123") << "管理员" << "密码123";
    // Both characters of the line end must go. A carriage return left on would become part of the
    // stored code and password, and the comparison with "boss" and "Pw" would fail.
    QTest::newRow("CRLF lines") << QByteArray("boss\r\nPw\r\nPw\r\n") << "boss" << "Pw";
}

void tst_setup::createsDatabaseWithAdministrator()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, code);
    QFETCH(QString, password);
    QTemporaryDir dir;
    const Run run = RunSetup({dir.path()}, input);
    QCOMPARE(run.exitCode, 0);

    const QString path = dir.filePath("clgl.mdb");
    QVERIFY(QFileInfo(dir.filePath("pic")).isDir());
    // The photos are personal data: no one but the owner and the group reads them.
    QCOMPARE(ModeOf(dir.filePath("pic")), 0750);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. What is left must be exactly
    // read and write for the owner, with nothing for group or others.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));

    Db db(path);
    QCOMPARE(db.count("cyry"), 0);
    QCOMPARE(db.count("sf"), 0);
    const QList<QVariantList> operators = db.rows("SELECT 管理代码, 管理密码, 管理权限 FROM gl");
    QCOMPARE(operators.size(), 1);
    QCOMPARE(operators[0][0].toString(), code);
    QCOMPARE(operators[0][2].toString(), QStringLiteral("1"));
    const QString stored = operators[0][1].toString();
    // The stored text has to name its scheme, must not hold the typed password, and must verify
    // against it. The tool and VerifyPassword are tested together here, since the tool wrote the
    // text in another process.
    QVERIFY2(stored.startsWith(QStringLiteral("pbkdf2-sha256$")), qPrintable(stored));
    QVERIFY(!stored.contains(password));
    QVERIFY(VerifyPassword(stored, password).matches);
    QVERIFY(VerifyPassword(stored, password).upgraded.isEmpty());
    // The added "x" makes the password wrong in all the rows: "Pw" becomes "PWx", while upper case
    // alone would leave "密码123" as it is and the check would fail.
    QVERIFY(!VerifyPassword(stored, password.toUpper() + "x").matches);

    // The first administrator is journalled, without the password.
    const QList<QVariantList> journal = db.rows("SELECT 操作, 数据表, 记录号, 修改前, 修改后 FROM rz");
    // Exactly one row: creating the tables leaves no journal entries of its own.
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal[0][0].toString(), QStringLiteral("添加操作员"));
    QCOMPARE(journal[0][1].toString(), QStringLiteral("gl"));
    QCOMPARE(journal[0][2].toLongLong(), db.scalar("SELECT id FROM gl").toLongLong());
    // Nothing existed before the insert, so the state before is NULL and not an empty text.
    QVERIFY(journal[0][3].isNull());
    QCOMPARE(journal[0][4].toString(),
             QStringLiteral("{\"管理代码\":\"%1\",\"管理密码\":\"已设置\",\"管理权限\":\"1\"}").arg(code));
}

// The kinds are the words that refusesExistingFile branches on. "link" has no branch of its own
// name there and is taken by the last else, so a new kind needs a branch before it.
void tst_setup::refusesExistingFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("database made before") << "database";
    // A check that follows links reports this path as missing, and opening it for writing would
    // create the file at the link's target.
    QTest::newRow("link to a missing file") << "link";
    QTest::newRow("a folder of that name") << "folder";
}

void tst_setup::refusesExistingFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("clgl.mdb");
    const QString target = dir.filePath("elsewhere.mdb");
    if (kind == "garbage") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a database, left as it is\n");
    } else if (kind == "database") {
        QCOMPARE(RunSetup({dir.path()}, AdminLines("first", "one")).exitCode, 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path + "/inside"));
    } else {
        // The first argument is what the link points to, the second the link itself. The target is
        // never created, so the link dangles.
        QVERIFY(QFile::link(target, path));
    }
    const QStringList entriesBefore = Entries(dir.path());
    // A folder and a dangling link have no bytes to read. They are checked below by the folder's
    // contents and by the absent target.
    const QByteArray before = kind == "link" || kind == "folder" ? QByteArray() : FileBytes(path);

    // The second run gives another code and password, so a database rewritten by it could not have
    // the same bytes as before.
    const Run run = RunSetup({dir.path()}, AdminLines("second", "two"));
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.err.contains(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())), qPrintable(run.err));
    QCOMPARE(Entries(dir.path()), entriesBefore);
    if (kind == "link") {
        // The target must still be missing: the tool has not written through the link.
        QVERIFY(!QFileInfo::exists(target));
    } else if (kind == "folder") {
        // A folder gets a message of its own. The general text that the file already exists would
        // mislead here, so it must not appear as well.
        QVERIFY2(run.err.contains("是一个文件夹，不是数据库文件") && !run.err.contains("已经存在"), qPrintable(run.err));
        QCOMPARE(Entries(path), QStringList{"inside"});
    } else {
        QCOMPARE(FileBytes(path), before);
    }
}

// The raw inputs are three lines: the code, the password and the password again. Each row breaks
// one rule, so a failure points to the check concerned.
void tst_setup::badInputMakesNothing_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("passwords differ") << QStringList() << QByteArray("admin\npass1\npass2\n");
    QTest::newRow("passwords differ in case") << QStringList() << QByteArray("admin\nPass\npass\n");
    QTest::newRow("empty code") << QStringList() << QByteArray("\npass\npass\n");
    QTest::newRow("blank code") << QStringList() << QByteArray("  \npass\npass\n");
    // The login compares codes exactly: a stored " admin" matches no typed code.
    QTest::newRow("code with a blank before") << QStringList() << QByteArray(" admin\npass\npass\n");
    QTest::newRow("code with a blank after") << QStringList() << QByteArray("admin \npass\npass\n");
    QTest::newRow("code with a tab after") << QStringList() << QByteArray("admin\t\npass\npass\n");
    // The two empty lines are equal, so comparing them is not enough to refuse this input.
    QTest::newRow("empty password") << QStringList() << QByteArray("admin\n\n\n");
    // The input ends before the repetition. The missing line must count as a failure and not as a
    // confirmed password.
    QTest::newRow("second password missing") << QStringList() << QByteArray("admin\npass\n");
    QTest::newRow("no input") << QStringList() << QByteArray();
    // The demo option must not get round the password check, nor leave a database with demo rows
    // and no administrator.
    QTest::newRow("demo, passwords differ") << QStringList{"--demo", "5"} << QByteArray("admin\npass1\npass2\n");
}

void tst_setup::badInputMakesNothing()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    const Run run = RunSetup(options << dir.path(), input);
    QVERIFY(run.exitCode != 0);
    QVERIFY(!run.err.isEmpty());
    // The expected list is empty, so neither clgl.mdb nor the pic folder may be left behind. The
    // input has to be judged before anything is made, or all of it taken away again.
    QCOMPARE(Entries(dir.path()), QStringList());
}

// The column existed says whether the code has a row in gl before the reset. It decides the
// expected number of operators, the state before in the journal and the word written for the
// password.
void tst_setup::resetAdminChangesOnlyThatOperator_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("existed");
    QTest::newRow("the administrator's new password") << "admin" << true;
    QTest::newRow("an operator made administrator") << "op" << true;
    QTest::newRow("a new administrator") << "boss" << false;
}

void tst_setup::resetAdminChangesOnlyThatOperator()
{
    QFETCH(QString, code);
    QFETCH(bool, existed);
    QTemporaryDir dir;
    const QString path = dir.filePath("clgl.mdb");
    // The demo rows give cyry and sf some content. With empty tables, the later comparison would
    // prove nothing about rows left alone.
    QCOMPARE(RunSetup({"--demo", "3", "--seed", "5", dir.path()}, AdminLines("admin", "old")).exitCode, 0);
    {
        // On a connection of the program's (the journal's triggers call its functions).
        QSqlDatabase db = Database::openOwn(path, "tst_setup_seed", nullptr);
        QVERIFY(db.isOpen());
        QSqlQuery q(db);
        // The operator starts with right '2', and the reset must raise it to '1'. For the rows
        // "admin" and "boss" it is the bystander whose row must stay the same.
        q.prepare("INSERT INTO gl (管理代码, 管理密码, 管理权限) VALUES (?, ?, '2')");
        q.addBindValue("op");
        q.addBindValue(HashPassword("oppw", 1000));
        QVERIFY(q.exec());
    }
    // Closed after the block, when db and q are gone and no handle uses the connection any more,
    // and before the tool works on the file.
    Database::closeOwn("tst_setup_seed");

    QStringList cyry, sf, gl, rz;
    {
        // The block ends this connection before the tool starts. The lists filled here outlive it.
        Db db(path);
        QVERIFY(db.count("sf") > 0);
        cyry = db.dump("cyry");
        sf = db.dump("sf");
        gl = db.dump("gl");
        rz = db.dump("rz");
    }

    const Run run = RunSetup({"--reset-admin", dir.path()}, AdminLines(code, "new pw"));
    QCOMPARE(run.exitCode, 0);

    Db db(path);
    QCOMPARE(db.dump("cyry"), cyry);
    QCOMPARE(db.dump("sf"), sf);
    const QStringList glAfter = db.dump("gl");
    // There are two operators before the reset, admin and op. Resetting either leaves two, while
    // "boss" makes three.
    QCOMPARE(glAfter.size(), gl.size() + (existed ? 0 : 1));
    const QString marker = QStringLiteral("管理代码=QString:%1").arg(code);
    int changed = 0;
    for (const QString& row : glAfter) {
        // The row is split and whole cells are compared, so "op" does not match a longer code that
        // begins with it. Any other row must be found unchanged in the earlier dump, with its id
        // and password text.
        if (row.split(QLatin1Char('|')).contains(marker))
            ++changed;
        else
            QVERIFY2(gl.contains(row), qPrintable(row));
    }
    // One row exactly: the reset must not add a second operator with the same code.
    QCOMPARE(changed, 1);

    const QList<QVariantList> rows = db.rows("SELECT 管理代码, 管理密码, 管理权限 FROM gl");
    for (const QVariantList& row : rows) {
        if (row[0].toString() != code)
            continue;
        QCOMPARE(row[2].toString(), QStringLiteral("1"));
        QVERIFY(VerifyPassword(row[1], "new pw").matches);
        // "old" was the administrator's password and "oppw" the operator's. Both are tried in each
        // case, so the former password fails whichever of the two was reset.
        QVERIFY(!VerifyPassword(row[1], "old").matches);
        QVERIFY(!VerifyPassword(row[1], "oppw").matches);
    }

    // One journal row more: the code set, its row's key, the password only
    // as changed.
    const QStringList rzAfter = db.dump("rz");
    // The earlier entries must still be there, unchanged and in front. The reset may append to the
    // journal but not rewrite it.
    QCOMPARE(rzAfter.mid(0, rz.size()), rz);
    QCOMPARE(rzAfter.size(), rz.size() + 1);
    const QList<QVariantList> journal = db.rows("SELECT 操作, 数据表, 记录号, 修改前, 修改后 FROM rz ORDER BY id DESC LIMIT 1");
    QCOMPARE(journal[0][0].toString(), QStringLiteral("重设管理员"));
    QCOMPARE(journal[0][1].toString(), QStringLiteral("gl"));
    QCOMPARE(journal[0][2].toLongLong(),
             db.scalar(QStringLiteral("SELECT id FROM gl WHERE 管理代码 = '%1'").arg(code)).toLongLong());
    QCOMPARE(journal[0][3].isNull(), !existed);
    // For "op" the password is written as 已更改, for the new "boss" as 已设置. Neither the password nor
    // its hash may appear in the entry.
    const QString after = QStringLiteral("{\"管理代码\":\"%1\",\"管理密码\":\"%2\",\"管理权限\":\"1\"}")
                              .arg(code, existed ? QStringLiteral("已更改") : QStringLiteral("已设置"));
    QCOMPARE(journal[0][4].toString(), after);
}

void tst_setup::resetAdminRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("input");
    // No branch in resetAdminRefuses handles "none", so the folder stays empty and the tool finds
    // no file to reset.
    QTest::newRow("no database") << "none" << AdminLines("admin", "pw");
    QTest::newRow("not a database") << "garbage" << AdminLines("admin", "pw");
    QTest::newRow("passwords differ") << "database" << QByteArray("admin\nnew1\nnew2\n");
    QTest::newRow("empty code") << "database" << QByteArray("\nnew\nnew\n");
    QTest::newRow("code with a blank after") << "database" << QByteArray("admin \nnew\nnew\n");
    QTest::newRow("journal refuses its row") << "journal refuses" << AdminLines("admin", "new");
}

void tst_setup::resetAdminRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    const QString path = dir.filePath("clgl.mdb");
    if (kind == "garbage") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sized like a small database but without the SQLite header, so it cannot be read as one.
        file.write(QByteArray(4096, 'x'));
    } else if (kind == "database" || kind == "journal refuses") {
        QCOMPARE(RunSetup({dir.path()}, AdminLines("admin", "old")).exitCode, 0);
    }
    if (kind == "journal refuses") {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tst_setup_refuse");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // A plain connection is enough here: creating a trigger inserts nothing into rz, so no
            // journal function is called. The name "refuse" is the one expected in the error text
            // below.
            QVERIFY(q.exec("CREATE TRIGGER refuse BEFORE INSERT ON rz BEGIN SELECT RAISE(ABORT, 'full'); END"));
        }
        // The inner block has already destroyed db and q, as Qt requires before a connection is
        // removed.
        QSqlDatabase::removeDatabase("tst_setup_refuse");
    }
    const QStringList entriesBefore = Entries(dir.path());
    const QByteArray before = FileBytes(path);

    const Run run = RunSetup({"--reset-admin", dir.path()}, input);
    QVERIFY(run.exitCode != 0);
    QVERIFY(!run.err.isEmpty());
    // A trigger on the journal that is not the program's: the file is refused.
    if (kind == "journal refuses")
        QVERIFY2(run.err.contains("不属于本系统的触发器 refuse"), qPrintable(run.err));
    // With "none" this shows that a reset does not create a database where there was none. The
    // byte comparison below is for the kinds that had a file.
    QCOMPARE(Entries(dir.path()), entriesBefore);
    if (kind != "none")
        QCOMPARE(FileBytes(path), before);
}

void tst_setup::demoData()
{
    const int n = 200;
    // A fixed day, passed on with --today, keeps the result independent of the clock. The dates
    // written into the statements below, 2024-06-15 and 2014-06-15, are derived from it and must
    // change with it.
    const QDate today(2024, 6, 15);
    const QStringList options{"--demo", QString::number(n), "--today", today.toString(Qt::ISODate)};
    QTemporaryDir dirA, dirB, dirC;
    const QString pathA = dirA.filePath("clgl.mdb");
    const Run first = RunSetup(QStringList(options) << "--seed" << "42" << dirA.path(), AdminLines("admin", "pw"));
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(RunSetup(QStringList(options) << "--seed" << "42" << dirB.path(), AdminLines("admin", "pw")).exitCode, 0);
    QCOMPARE(RunSetup(QStringList(options) << "--seed" << "43" << dirC.path(), AdminLines("admin", "pw")).exitCode, 0);

    QStringList cyryA, sfA;
    {
        Db a(pathA), b(dirB.filePath("clgl.mdb")), c(dirC.filePath("clgl.mdb"));
        cyryA = a.dump("cyry");
        sfA = a.dump("sf");
        // The same seed must give the same rows, ids included, in two separate runs. Seed 43 must
        // give others, which shows that the seed is used.
        QCOMPARE(b.dump("cyry"), cyryA);
        QCOMPARE(b.dump("sf"), sfA);
        QVERIFY(c.dump("cyry") != cyryA);
        QVERIFY(c.dump("sf") != sfA);

        QCOMPARE(a.count("cyry"), qint64(n));
        QCOMPARE(a.scalar("SELECT COUNT(DISTINCT 牌证号) FROM cyry").toLongLong(), qint64(n));
        // The statement counts rows that break a rule, so 0 is the good result. The pattern is 99,
        // fifteen digits, then a digit or X: 18 characters. IS NOT '' also counts a NULL photo,
        // which <> would pass over.
        QCOMPARE(a.scalar("SELECT COUNT(*) FROM cyry WHERE 性别 NOT IN ('男', '女') OR 照片 IS NOT ''"
                          " OR 姓名 = '' OR 身份证号 NOT GLOB '99[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]"
                          "[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9X]'")
                     .toLongLong(),
                 0);
        // Dates stored as year-month-day text sort like the calendar, so they can be compared as
        // text. That holds for texts alone, hence the typeof conditions.
        QCOMPARE(a.scalar("SELECT COUNT(*) FROM cyry WHERE 登记日期 > '2024-06-15' OR 登记日期 < '2014-06-15'"
                          " OR 出生年月 >= 登记日期 OR typeof(登记日期) <> 'text' OR typeof(出生年月) <> 'text'")
                     .toLongLong(),
                 0);

        const qint64 payments = a.count("sf");
        // For 200 practitioners this allows more than 2000 and fewer than 6000 payments.
        QVERIFY2(payments > 10 * n && payments < 30 * n, qPrintable(QString::number(payments)));
        // Not on a terminal, the progress comes as plain lines, each stage to its end.
        for (const QString& end : {QString("生成从业人员：已完成 %1 / %1，剩余 0").arg(n),
                                   QString("写入从业人员：已完成 %1 / %1，剩余 0").arg(n),
                                   QString("写入交费记录：已完成 %1 / %1，剩余 0").arg(payments),
                                   QString("重建索引：已完成 6 / 6，剩余 0")})
            QVERIFY2(first.out.split('\n').contains(end), qPrintable(first.out));
        // A line redrawn in place needs a carriage return, which would clutter output sent to a
        // file or pipe.
        QVERIFY(!first.out.contains('\r'));
        // Amounts: rent of whole months at 90, total = rent + fine, the two shares of the rent.
        QCOMPARE(a.scalar("SELECT COUNT(*) FROM sf WHERE 合计 <> 租金 + 罚金 OR 折旧 <> 租金 / 3 * 2"
                          " OR 管理 <> 租金 / 3 OR 租金 NOT IN (90, 180, 270, 360, 450, 540, 630, 720, 810,"
                          " 900, 990, 1080) OR 罚金 < 0 OR 标记 NOT IN ('1', '2', '3')")
                     .toLongLong(),
                 0);
        // Fewer than one payment in five carries a fine: with 4000 payments, at most 799.
        QVERIFY(a.scalar("SELECT COUNT(*) FROM sf WHERE 罚金 > 0").toLongLong() * 5 < payments);
        QVERIFY(a.scalar("SELECT COUNT(*) FROM sf WHERE 罚金 > 0").toLongLong() > 0);
        QCOMPARE(a.scalar("SELECT COUNT(DISTINCT 标记) FROM sf").toLongLong(), 3);
        // Dates as day texts; paid on or before today; names copied from cyry.
        QCOMPARE(a.scalar("SELECT COUNT(*) FROM sf WHERE typeof(交纳日期) <> 'text' OR typeof(有效日期) <> 'text'"
                          " OR 交纳日期 > '2024-06-15' OR 有效日期 <= 交纳日期")
                     .toLongLong(),
                 0);
        // The outer join keeps payments whose licence is not in cyry. Their name from cyry is
        // NULL, and IS NOT counts that as different from a stored name, so such payments are found
        // as well.
        QCOMPARE(a.scalar("SELECT COUNT(*) FROM sf LEFT JOIN cyry ON cyry.牌证号 = sf.牌证号"
                          " WHERE cyry.姓名 IS NOT sf.姓名")
                     .toLongLong(),
                 0);
        // Some licences are overdue today, most are not, a few never paid.
        const QString lastValid =
            "SELECT s.有效日期 FROM sf s WHERE s.牌证号 = c.牌证号 ORDER BY s.id DESC LIMIT 1";
        // The subquery takes the payment with the highest id for each licence. Without payments it
        // gives NULL, the comparison is then not true, and the practitioner is left to the
        // separate count below.
        const qint64 overdue =
            a.scalar("SELECT COUNT(*) FROM cyry c WHERE (" + lastValid + ") < '2024-06-15'").toLongLong();
        const qint64 neverPaid =
            a.scalar("SELECT COUNT(*) FROM cyry c WHERE NOT EXISTS (SELECT 1 FROM sf WHERE sf.牌证号 = c.牌证号)")
                .toLongLong();
        QVERIFY2(overdue > 0 && overdue < n / 2, qPrintable(QString::number(overdue)));
        QVERIFY2(neverPaid > 0 && neverPaid < n / 10, qPrintable(QString::number(neverPaid)));

        // Each licence's payments, in the order appended, buy consecutive periods.
        const QList<QVariantList> rows = a.rows("SELECT 牌证号, 交纳日期, 有效日期, 租金 FROM sf ORDER BY 牌证号, id");
        // Each row is compared with the one before it. At a change of licence the pair is passed
        // over, as a first payment has nothing to follow on from.
        for (int i = 1; i < rows.size(); ++i) {
            if (rows[i][0] != rows[i - 1][0])
                continue;
            const QDate previousValid = QDate::fromString(rows[i - 1][2].toString(), Qt::ISODate);
            const QDate paid = QDate::fromString(rows[i][1].toString(), Qt::ISODate);
            const QDate valid = QDate::fromString(rows[i][2].toString(), Qt::ISODate);
            // The rent gives the months: 270 / 90 = 3. addMonths shortens to the end of the month,
            // so 2023-01-31 plus one month is 2023-02-28. The three days allowed cover a period
            // that runs over to 2023-03-03 instead.
            const QDate expected = previousValid.addMonths(rows[i][3].toInt() / 90);
            QVERIFY2(qAbs(valid.daysTo(expected)) <= 3, qPrintable(rows[i][0].toString()));
            // A later payment is made on the last valid day or up to 15 days before: for
            // 2024-03-20, from 2024-03-05 on.
            QVERIFY(paid <= previousValid && paid >= previousValid.addDays(-15));
        }

        const QList<QVariantList> admin = a.rows("SELECT 管理代码, 管理密码, 管理权限 FROM gl");
        QCOMPARE(admin.size(), 1);
        QVERIFY(VerifyPassword(admin[0][1], "pw").matches);
    }

    // A ledger that holds payments gets no demo rows: they have no journal
    // rows and would mix with its accounts. The file is left as it was.
    const QByteArray fileBefore = FileBytes(pathA);
    // The input is empty because no administrator is asked for when the database exists. The other
    // seed would give different rows, so any that were written would change the bytes compared
    // below.
    const Run refused = RunSetup(QStringList(options) << "--seed" << "43" << dirA.path(), QByteArray());
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains("已经有交费记录"), qPrintable(refused.err));
    QCOMPARE(FileBytes(pathA), fileBefore);

    // Added to an existing ledger without payments: no administrator asked,
    // the practitioners already there kept, their licences skipped.
    QTemporaryDir dirD;
    const QString pathD = dirD.filePath("clgl.mdb");
    QCOMPARE(RunSetup({dirD.path()}, AdminLines("admin", "pw")).exitCode, 0);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tst_setup_practitioner");
        db.setDatabaseName(pathD);
        QVERIFY(db.open());
        // The program's own connection: the journal's triggers call its functions.
        StoreEngine::of(db).prepareConnection(db);
        QVERIFY(QSqlQuery(db).exec("INSERT INTO cyry (牌证号, 姓名) VALUES ('X1', '张三')"));
        db.close();
    }
    QSqlDatabase::removeDatabase("tst_setup_practitioner");
    // The temporary Db lives to the end of this statement, so its connection is gone before the
    // tool opens the file.
    const QStringList glBefore = Db(pathD).dump("gl");
    const Run again = RunSetup(QStringList(options) << "--seed" << "42" << dirD.path(), QByteArray());
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.contains("已存在"), qPrintable(again.out));
    Db d(pathD);
    // The 200 demo practitioners and the one inserted above.
    QCOMPARE(d.count("cyry"), qint64(n + 1));
    // Seed 42 again, so the number of payments must equal that of the first run. The practitioner
    // already there must not shift what the seed produces.
    QCOMPARE(d.count("sf"), qint64(sfA.size()));
    QCOMPARE(d.dump("gl"), glBefore);
}

QTEST_GUILESS_MAIN(tst_setup)
#include "tst_setup.moc"
