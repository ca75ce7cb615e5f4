// The server ledger's backup from the backup window (pg_dump's custom format,
// a temporary name, then the rename) and its failures; a connection lost
// during work.
#include <QtTest>

#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <sys/stat.h>

#include "AdminWindows.h"
#include "Backup.h"
#include "Clock.h"
#include "Database.h"
#include "Navigation.h"
#include "ServerConfig.h"
#include "ServerDump.h"
#include "TestFixture.h"
#include "xtwh_sjbf.h"

namespace {

xtwh_sjbf* openBackup(TestFixture& fx)
{
    fx.mdi();
    RegisterAdminWindows();
    return qobject_cast<xtwh_sjbf*>(Navigation::instance().show(WindowId::Backup));
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList listed(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rows and the sum of 合计 of a server database.
QString figuresOf(const QString& conninfo)
{
    const QString name = QStringLiteral("backup-check");
    QString figures;
    {
        QString error;
        QSqlDatabase db = Database::openServer(*ParseConninfo(conninfo, nullptr), name, &error);
        QSqlQuery q(db);
        if (q.exec("SELECT (SELECT COUNT(*) FROM cyry), (SELECT COUNT(*) FROM sf), (SELECT COUNT(*) FROM gl), "
                   "(SELECT SUM(合计) FROM sf), (SELECT string_agg(姓名, ',' ORDER BY id) FROM cyry)")
            && q.next())
            figures = QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                  q.value(3).toString(), q.value(4).toString()}
                          .join('|');
        else
            figures = error + q.lastError().text();
    }
    Database::closeOwn(name);
    return figures;
}

// Runs statements on a server database as the test server's superuser; the
// first value of the last one's first row, or the error.
QString onServer(const QString& conninfo, const QStringList& statements)
{
    const QString name = QStringLiteral("backup-statements");
    QString answer;
    {
        QString error;
        QSqlDatabase db = Database::openServer(*ParseConninfo(conninfo, nullptr), name, &error);
        QSqlQuery q(db);
        for (const QString& statement : statements) {
            if (!q.exec(statement)) {
                answer = error + q.lastError().text();
                break;
            }
            answer = q.next() ? q.value(0).toString() : QString();
        }
    }
    Database::closeOwn(name);
    return answer;
}

struct PgDumpForTests {
    explicit PgDumpForTests(const QString& program) { SetPgDumpProgramForTests(program); }
    ~PgDumpForTests() { SetPgDumpProgramForTests(QString()); }
};

} // namespace

class ServerBackupTest : public QObject {
    Q_OBJECT

private slots:
    void dumpsTheLedgerAndItRestores()
    {
        TestFixture fx;
        fx.addPractitioner("A1", "张三");
        fx.addPractitioner("a1", "李四");
        fx.addPayment("A1", QDate(2006, 11, 5), QDate(2007, 2, 5), 270);
        fx.addPayment("a1", QDate(2006, 11, 6), QDate(2007, 2, 6), 100, 0.1);
        QCOMPARE(BackupFileName(QDate(2006, 11, 5)), QString("clgl2006-11-5.dump"));
        QTemporaryDir target;
        QFile(QDir(target.path()).filePath("clgl2006-11-1.MDB")).open(QIODevice::WriteOnly);
        xtwh_sjbf* w = openBackup(fx);
        QVERIFY(w);
        QVERIFY(w->setFolder(target.path()));
        QTest::mouseClick(w->Command1, Qt::LeftButton);

        QCOMPARE(fx.messages.texts(), QStringList{"数据已备份完毕。\n备份文件："
                                                  + QDir::toNativeSeparators(QDir(target.path()).absoluteFilePath(
                                                      "clgl2006-11-10.dump"))});
        QCOMPARE(entries(target.path()), (QStringList{"clgl2006-11-1.MDB", "clgl2006-11-10.dump"}));
        QCOMPARE(listed(w->File1), (QStringList{"clgl2006-11-1.MDB", "clgl2006-11-10.dump"}));
        const QString dump = QDir(target.path()).filePath("clgl2006-11-10.dump");
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dump).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QVERIFY(bytesOf(dump).startsWith("PGDMP"));   // the custom format
        QCOMPARE(fx.progress.count(), 1);
        QVERIFY(fx.progress.tasks().first().finished);

        // Restored as the README says (by the server's superuser into a new
        // database owned by desk, every table made desk's, the dump read
        // from standard input), the copy holds the same ledger and desk,
        // who may not create databases, can write to it.
        const QString restored = fx.emptyServerDatabase();
        QVERIFY2(onServer(restored, {"DO $$ BEGIN EXECUTE format('ALTER DATABASE %I OWNER TO desk', "
                                     "current_database()); END $$"}).isEmpty(),
                 "the restored database is not desk's");
        QProcess restore;
        restore.setStandardInputFile(dump);
        restore.start("/usr/lib/postgresql/15/bin/pg_restore",
                      {"--role=desk", "--no-owner", "--single-transaction", "--exit-on-error", "-d", restored});
        QVERIFY(restore.waitForFinished(60000));
        QVERIFY2(restore.exitCode() == 0, restore.readAllStandardError().constData());
        QCOMPARE(figuresOf(restored), figuresOf(fx.conninfo()));
        QCOMPARE(figuresOf(restored), QString("2|2|0|370.1|张三,李四"));
        QCOMPARE(onServer(restored, {"SELECT string_agg(tablename || ':' || tableowner, ',' ORDER BY tablename) "
                                     "FROM pg_tables WHERE schemaname = 'public'"}),
                 QString("cyry:desk,gl:desk,jz:desk,rz:desk,sf:desk,sjh:desk,tavrisk_schema:desk"));
        QCOMPARE(onServer(restored, {"SET ROLE desk",
                                     "INSERT INTO cyry (\"牌证号\", \"姓名\") VALUES ('C3', '王五')",
                                     "SELECT COUNT(*) FROM cyry"}),
                 QString("3"));
    }

    // Kept when the operator answers no to replacing it, stopped, or without
    // pg_dump on the machine: the earlier backup of the day stays as it was
    // and nothing else is left in the folder.
    void aDumpThatDoesNotFinishLeavesTheEarlierOne_data()
    {
        QTest::addColumn<bool>("keep");         // no to the question whether to replace it
        QTest::addColumn<QString>("program");   // null: the machine's pg_dump
        QTest::addColumn<QString>("said");      // empty: nothing said after the question
        QTest::newRow("kept") << true << QString() << "";
        QTest::newRow("stopped") << false << QString() << "";
        QTest::newRow("no pg_dump") << false << "" << "postgresql-client-15";
        QTest::newRow("pg_dump fails") << false << "/bin/false" << "pg_dump 没有完成";
    }
    void aDumpThatDoesNotFinishLeavesTheEarlierOne()
    {
        QFETCH(bool, keep);
        QFETCH(QString, program);
        QFETCH(QString, said);
        TestFixture fx;
        fx.addPractitioner("A1", "张三");
        QTemporaryDir target;
        xtwh_sjbf* w = openBackup(fx);
        QVERIFY(w);
        QVERIFY(w->setFolder(target.path()));
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        const QString dump = QDir(target.path()).filePath("clgl2006-11-10.dump");
        const QByteArray first = bytesOf(dump);
        QVERIFY(first.startsWith("PGDMP"));

        fx.addPractitioner("B2", "李四");
        fx.messages.clear();
        fx.progress.clear();
        PgDumpForTests dumpProgram(program);
        if (keep) {
            // No to replacing it, and no to keeping a second one beside it.
            fx.messages.answerNext(MsgResult::Cancel);
            fx.messages.answerNext(MsgResult::Cancel);
        } else if (said.isEmpty())
            fx.progress.cancelNextAt(0);
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx.messages.messages().first().text,
                 "文件夹 " + QDir::toNativeSeparators(w->folder())
                     + " 中已有今天的备份 clgl2006-11-10.dump。\n要用这次备份替换它吗？");
        if (keep) {
            QCOMPARE(fx.messages.count(), 2);
            QCOMPARE(fx.progress.count(), 0);
        } else if (said.isEmpty()) {
            QCOMPARE(fx.messages.count(), 1);
            QVERIFY(fx.progress.tasks().first().cancelled);
        } else {
            QCOMPARE(fx.messages.count(), 2);
            QVERIFY2(fx.messages.last().text.contains(said), qPrintable(fx.messages.last().text));
        }
        QCOMPARE(entries(target.path()), QStringList{"clgl2006-11-10.dump"});
        QCOMPARE(bytesOf(dump), first);
    }

    // On a server ledger the automatic backup is the server's dump, named
    // and rotated as the file's backups are.
    void automaticBackupIsADump()
    {
        TestFixture fx;
        fx.addPractitioner("A1", "张三");
        QTemporaryDir target;
        QString error;
        QVERIFY(WriteAutoBackupSettings({target.path(), 1}, &error));
        for (const QDate& day : {QDate(2006, 11, 10), QDate(2006, 11, 11)}) {
            SetTodayForTests(day);
            QCOMPARE(MakeAutoBackup(), AutoBackupOutcome::Made);
        }
        QCOMPARE(entries(target.path()), QStringList{"clgl2006-11-11-自动.dump"});
        QVERIFY(bytesOf(QDir(target.path()).filePath("clgl2006-11-11-自动.dump")).startsWith("PGDMP"));
        QVERIFY(TakeAutoBackupFailure().isEmpty());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!TestFixture::onServer())
        qFatal("TAVRISK_TEST_STORE names no test server");
    ServerBackupTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_serverbackup.moc"
