// The start: a database that cannot be used is named with its full path and
// the reason (with the first-installation command where a new database is what
// is missing, or a folder stands in its place), and nothing is created or
// changed.
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "ConnString.h"
#include "Database.h"
#include "MessageBox.h"
#include "ProgramDir.h"
#include "FileHold.h"
#include "ShellWindows.h"
#include "StoreWait.h"

#ifdef Q_OS_LINUX
#include <sys/fsuid.h>
#include <unistd.h>
#endif

namespace {

// Gives an empty array also when the file cannot be opened, so equal contents do not prove that
// the file exists; the tests compare entriesOf() as well.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden entries are included so that a stray journal or lock file beside the database is noticed.
// QDir sorts by name, so two lists can be compared directly.
QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A program directory with a database of this program, not yet opened.
QString makeProgramDir(const QTemporaryDir& dir)
{
    SetProgramDirForTests(dir.path());
    const QString path = dir.path() + "/clgl.mdb";
    QString error;
    // A helper that returns a value cannot use QVERIFY, which returns nothing on failure, so a
    // failed setup ends the program.
    if (!Database::createNew(path, &error))
        qFatal("%s", qPrintable(error));
    // Creating leaves a shared connection to be closed; the start under test must open the file by
    // itself.
    Database::closeShared();
    return path;
}

#ifdef Q_OS_LINUX
// File permissions as an ordinary desk user meets them. Root passes every
// permission check, so for root this thread's file system user becomes
// nobody while the object lives (setfsuid also drops root's override).
class AsDeskUser {
public:
    AsDeskUser()
    {
        // An ordinary user already meets the permissions and is left unchanged.
        if (::geteuid() == 0) {
            ::setfsuid(65534);
            // setfsuid reports no failure; it returns the previous id. The second call passes the
            // invalid id -1, which changes nothing, and so reads back whether 65534 took effect.
            m_changed = int(::setfsuid(uid_t(-1))) == 65534;
        }
    }
    ~AsDeskUser()
    {
        if (m_changed)
            ::setfsuid(0);
    }
    // False for an ordinary user, who needs no change; true only for root whose switch did not
    // work.
    bool failedToChange() const { return ::geteuid() == 0 && !m_changed; }

private:
    bool m_changed = false;
};
#endif

} // namespace

// Each case lays out a temporary program directory, runs OpenProgramDatabase() with a
// MessageRecorder in place, and compares the message and the directory's contents with what was
// there before.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // The shared connection and the program directory belong to the whole process, so they are put
    // back after every row, also after one that failed.
    void cleanup()
    {
        Database::closeShared();
        SetProgramDirForTests(QString());
    }

    void database_data()
    {
        QTest::addColumn<QString>("file");   // what lies at clgl.mdb
        QTest::addColumn<bool>("opens");
        // Compared as the text right after the file's path with startsWith, so a row may give just
        // the beginning, as "not a database" does without its full stop.
        QTest::addColumn<QString>("said");   // the reason given
        QTest::newRow("missing") << "none" << false << " 不存在。";
        QTest::newRow("not a database") << "text" << false << " 不是本系统的数据库";
        QTest::newRow("a database without the tables") << "foreign" << false << " 缺少数据表 cyry。";
        QTest::newRow("a folder of that name") << "folder" << false
                                               << " 是一个文件夹，不是数据库文件。\n\n请把这个文件夹改名或移走";
        QTest::newRow("a database of this program") << "ours" << true << "";
    }
    void database()
    {
        QFETCH(QString, file);
        QFETCH(bool, opens);
        QFETCH(QString, said);
        QTemporaryDir dir;
        SetProgramDirForTests(dir.path());
        const QString path = dir.path() + "/clgl.mdb";
        if (file == "folder") {
            // Creates clgl.mdb itself as a folder, with one entry in it that shows at the end
            // whether the folder was touched.
            QVERIFY(QDir().mkpath(path + "/inside"));
        } else if (file == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a database at all\n");
        } else if (file == "foreign") {
            {
                // A valid SQLite file that only lacks this program's tables. The inner block ends
                // the QSqlDatabase object before removeDatabase(), which otherwise warns that the
                // connection is still in use.
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
                db.setDatabaseName(path);
                QVERIFY(db.open());
                QSqlQuery(db).exec("CREATE TABLE other (x)");
                db.close();
            }
            QSqlDatabase::removeDatabase("foreign");
        } else if (file == "ours") {
            QString error;
            QVERIFY2(Database::createNew(path, &error), qPrintable(error));
            Database::closeShared();
        }
        // Taken before the start runs; in the "missing" row the list is empty and must stay so.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QByteArray content;
        if (QFile f(path); f.open(QIODevice::ReadOnly))
            content = f.readAll();

        MessageRecorder messages;
        QCOMPARE(OpenProgramDatabase(), opens);
        if (opens) {
            QCOMPARE(messages.count(), 0);
            return;
        }
        QCOMPARE(messages.count(), 1);
        const QString text = messages.last().text;
        QVERIFY2(text.startsWith("数据库文件 " + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + said),
                 qPrintable(text));
        // A folder of that name does exist, so the message must not call the database missing.
        QVERIFY2(file != "folder" || !text.contains("不存在"), qPrintable(text));
        QVERIFY2(text.contains("tavrisk-setup \"" + QDir::toNativeSeparators(dir.path()) + "\""), qPrintable(text));
        QCOMPARE(messages.last().title, QString("Tavrisk"));
        QVERIFY(!Database::isSharedOpen());
        Database::closeShared();
        // Nothing created or changed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        // Skipped for the missing file and the folder, which cannot be opened for reading; the
        // entry lists cover those.
        if (QFile f(path); f.open(QIODevice::ReadOnly))
            QCOMPARE(f.readAll(), content);
        if (file == "folder")
            QCOMPARE(entriesOf(path), QStringList{"inside"});
    }

    void fileHeldByAnotherProgram_data()
    {
        QTest::addColumn<bool>("process");
        QTest::newRow("another connection") << false;
        QTest::newRow("another process") << true;
    }
    void fileHeldByAnotherProgram()
    {
        QFETCH(bool, process);
        QTemporaryDir dir;
        const QString path = makeProgramDir(dir);
        const QByteArray content = bytesOf(path);
        ShortStoreWait shortWait;
        MessageRecorder messages;
        {
            FileHold hold(path, process ? FileHold::By::Process : FileHold::By::Connection);
            QVERIFY(hold.isHeld());
            // Read while the file is held, so anything the holder itself leaves in the folder is
            // not blamed on the start.
            const QStringList before = entriesOf(dir.path());
            // The counter runs on through the process, so only the difference counts.
            const int waits = StoreWait::waitsBegun();
            QVERIFY(!OpenProgramDatabase());
            // Every check of the start waited together, once.
            QCOMPARE(StoreWait::waitsBegun() - waits, 1);
            QCOMPARE(entriesOf(dir.path()), before);
        }
        QCOMPARE(messages.count(), 1);
        const QString text = messages.last().text;
        QVERIFY2(text.contains("正被其他程序使用，请稍后再试"), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
        // A busy file must not be taken for a foreign one, nor the operator be sent to set up a
        // new database.
        QVERIFY2(!text.contains("不是本系统的数据库") && !text.contains("tavrisk-setup"), qPrintable(text));
        QVERIFY(!Database::isSharedOpen());
        QCOMPARE(bytesOf(path), content);
        // Once the other program lets go, the program starts.
        QVERIFY(OpenProgramDatabase());
    }

    void folderOrFileThatCannotBeWritten_data()
    {
        QTest::addColumn<bool>("folder");   // the folder is read-only, else the file
        // A writable file is not enough: SQLite writes its journal beside the database and needs
        // to create files in the folder.
        QTest::newRow("read-only folder, writable file") << true;
        QTest::newRow("read-only file") << false;
    }
    void folderOrFileThatCannotBeWritten()
    {
#ifndef Q_OS_LINUX
        QSKIP("permissions are set the POSIX way here");
#else
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString path = makeProgramDir(dir);
        const QByteArray content = bytesOf(path);
        using P = QFileDevice::Permission;
        // Despite its name this is read and execute without write; execute on a folder allows
        // entering it.
        const auto all = P::ReadOwner | P::ReadGroup | P::ReadOther | P::ExeOwner | P::ExeGroup | P::ExeOther;
        const auto writeAll = P::WriteOwner | P::WriteGroup | P::WriteOther;
        const auto readAll = P::ReadOwner | P::ReadGroup | P::ReadOther;
        // In the folder row the folder loses its write bits and the file keeps them; in the other
        // row it is the reverse.
        QVERIFY(QFile::setPermissions(dir.path(), folder ? all : all | writeAll));
        QVERIFY(QFile::setPermissions(path, folder ? readAll | writeAll : readAll));
        const QStringList before = entriesOf(dir.path());
        MessageRecorder messages;
        bool opened = true;
        {
            AsDeskUser user;
            QVERIFY(!user.failedToChange());
            // The permissions hold for this user: else the case shows nothing.
            QFile probe(folder ? dir.filePath("probe") : path);
            // NewOnly makes a new file to test the folder, while ReadWrite opens the existing
            // database without truncating it, so its content stays comparable.
            if (probe.open(folder ? QIODevice::WriteOnly | QIODevice::NewOnly : QIODevice::ReadWrite)) {
                probe.close();
                if (folder)
                    probe.remove();
                QSKIP("this file system lets the user write where the permissions forbid it");
            }
            // Only the start runs as the desk user; the result is checked after the block has
            // restored the former user.
            opened = OpenProgramDatabase();
        }
        // Restored ahead of the checks below, as a failing one returns at once and QTemporaryDir
        // needs a writable folder to remove its files.
        QVERIFY(QFile::setPermissions(dir.path(), all | writeAll));
        QVERIFY(!opened);
        QCOMPARE(messages.count(), 1);
        const QString text = messages.last().text;
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
        QVERIFY2(text.contains("不能写入"), qPrintable(text));
        if (folder)
            QVERIFY2(text.contains(QDir::toNativeSeparators(dir.path()) + " 不允许建立文件"), qPrintable(text));
        QVERIFY2(!text.contains("tavrisk-setup"), qPrintable(text));
        QVERIFY(!Database::isSharedOpen());
        QCOMPARE(entriesOf(dir.path()), before);
        QCOMPARE(bytesOf(path), content);
#endif
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
