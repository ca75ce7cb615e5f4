// The backup window and its routine: names, replacing, a whole copy while the
// program holds the database open, and failures that leave nothing behind.
#include <QtTest>

#include <QApplication>
#include <QSqlQuery>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

#include "AdminWindows.h"
#include "Backup.h"
#include "ConnString.h"
#include "DataGrid.h"
#include "Database.h"
#include "Drives.h"
#include "FileHold.h"
#include "Journal.h"
#include "Navigation.h"
#include "MDIForm1.h"
#include "ProgramEnd.h"
#include "QueryControl.h"
#include "ShellWindows.h"
#include "SharedValues.h"
#include "Clock.h"
#include "TestFixture.h"
#include "xtwh_sjbf.h"

namespace {

xtwh_sjbf* openBackup(TestFixture& fx)
{
    fx.mdi();
    RegisterAdminWindows();
    return qobject_cast<xtwh_sjbf*>(Navigation::instance().show(WindowId::Backup));
}

// Every entry of a folder, hidden ones included.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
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

struct Counts {
    int cyry = -1, sf = -1, gl = -1;
    double total = -1;
    QString integrity;
};

Counts countsOf(const QSqlDatabase& db)
{
    Counts c;
    QSqlQuery q(db);
    auto one = [&](const QString& sql) {
        q.exec(sql);
        const QVariant v = q.next() ? q.value(0) : QVariant();
        q.finish();
        return v;
    };
    c.cyry = one("SELECT COUNT(*) FROM cyry").toInt();
    c.sf = one("SELECT COUNT(*) FROM sf").toInt();
    c.gl = one("SELECT COUNT(*) FROM gl").toInt();
    c.total = one("SELECT SUM(合计) FROM sf").toDouble();
    c.integrity = one("PRAGMA integrity_check").toString();
    return c;
}

// The copy as a database of its own: its rows and its integrity.
Counts countsOfFile(const QString& path)
{
    Counts c;
    {
        QString error;
        QSqlDatabase db = Database::openOwn(path, "backup-check", &error);
        if (db.isOpen())
            c = countsOf(db);
        else
            qWarning("%s", qPrintable(error));
    }
    Database::closeOwn("backup-check");
    return c;
}

QStringList itemData(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemData(i).toString();
    return out;
}

// The drive list that ListDrives gives while it lives.
struct DrivesForTest {
    explicit DrivesForTest(const QStringList& drives) { SetDriveListForTests([drives] { return drives; }); }
    ~DrivesForTest() { SetDriveListForTests({}); }
    DrivesForTest(const DrivesForTest&) = delete;
    DrivesForTest& operator=(const DrivesForTest&) = delete;
};

// The message of a backup made into folder, with the copy's full path.
QString backedUp(const QString& folder, const QString& name = BackupFileName(QDate(2006, 11, 10)))
{
    return "数据已备份完毕。\n备份文件：" + QDir::toNativeSeparators(QDir(folder).absoluteFilePath(name));
}

// Records whether the pointer was back to normal when the message showed.
struct CursorAtMessage {
    bool waiting = true;
    void arm(TestFixture& fx)
    {
        fx.messages.onNext([this](const MessageRequest&) { waiting = QApplication::overrideCursor() != nullptr; });
    }
};

} // namespace

class BackupTest : public QObject {
    Q_OBJECT

private slots:
    // The drive list comes from ListDrives, which the case replaces: two
    // folders stand for two drives, so nothing here depends on the machine's
    // drives or mount table.
    void listsStartAtTheCurrentFolder()
    {
        TestFixture fx;
        QTemporaryDir machine;
        const QString disk1 = QDir(machine.path()).filePath("disk1"), disk2 = QDir(machine.path()).filePath("disk2");
        const QString start = QDir(disk1).filePath("start");
        QVERIFY(QDir().mkpath(start) && QDir().mkpath(disk2));
        for (const char* name : {"a.MDB", "b.mdb", "c.Mdb", "d.txt", "e.mdbx"})
            QFile(QDir(start).filePath(name)).open(QIODevice::WriteOnly);
        QDir(start).mkdir("子目录");
        QFile(QDir(start).filePath("子目录/x.mdb")).open(QIODevice::WriteOnly);
        const DrivesForTest drives({disk2, disk1});
        const QString before = QDir::currentPath();
        QDir::setCurrent(start);
        xtwh_sjbf* w = openBackup(fx);
        QDir::setCurrent(before);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("系统管理——【数据备份】"));
        QCOMPARE(w->Command1->text(), QString("数据备份"));
        QCOMPARE(w->Command2->text(), QString("关     闭"));

        const QString folder = QFileInfo(start).canonicalFilePath();
        QCOMPARE(QFileInfo(w->folder()).canonicalFilePath(), folder);
        QCOMPARE(itemData(w->Drive1), (QStringList{disk1, disk2}));
        QCOMPARE(w->Drive1->currentData().toString(), disk1);
        QCOMPARE(w->Drive1->currentText(), QDir::toNativeSeparators(disk1));
        QCOMPARE(listed(w->File1), (QStringList{"a.MDB", "b.mdb", "c.Mdb"}));

        // Clicking a file shows its full path; opening a sub-folder moves both lists.
        QTest::mouseClick(w->File1->viewport(), Qt::LeftButton, {},
                          w->File1->visualItemRect(w->File1->item(1)).center());
        QCOMPARE(w->Text1->text(), QDir::toNativeSeparators(QDir(w->folder()).filePath("b.mdb")));
        const QList<QListWidgetItem*> sub = w->Dir1->findItems("子目录", Qt::MatchEndsWith);
        QCOMPARE(sub.size(), 1);
        w->Dir1->setCurrentItem(sub.first());
        QTest::keyClick(w->Dir1, Qt::Key_Return);
        QCOMPARE(QFileInfo(w->folder()).canonicalFilePath(), folder + "/子目录");
        QCOMPARE(listed(w->File1), QStringList{"x.mdb"});
        QCOMPARE(w->Drive1->currentData().toString(), disk1);
        // The way back up is in the folder list.
        QVERIFY(!w->Dir1->findItems(QFileInfo(folder).fileName(), Qt::MatchEndsWith).isEmpty());

        // A drive that is not ready: a message, and the lists stay where they were.
        const QString was = w->folder();
        const int driveWas = w->Drive1->currentIndex();
        w->Drive1->addItem("/无此驱动器", "/无此驱动器/");
        w->Drive1->setCurrentIndex(w->Drive1->count() - 1);
        QCOMPARE(fx.messages.count(), 1);
        QVERIFY(fx.messages.last().text.contains("无此驱动器"));
        QCOMPARE(w->folder(), was);
        QCOMPARE(w->Drive1->currentIndex(), driveWas);
        QVERIFY(Navigation::instance().isShown(WindowId::Backup));

        // Another drive that is ready: the folder list moves to its root, and back.
        w->Drive1->setCurrentIndex(w->Drive1->findData(disk2));
        QCOMPARE(QFileInfo(w->folder()).canonicalFilePath(), QFileInfo(disk2).canonicalFilePath());
        QCOMPARE(listed(w->File1), QStringList());
        w->Drive1->setCurrentIndex(w->Drive1->findData(disk1));
        QCOMPARE(QFileInfo(w->folder()).canonicalFilePath(), QFileInfo(disk1).canonicalFilePath());
        QCOMPARE(fx.messages.count(), 1);
    }

    // With a mount table that is empty, or that lists no volume holding the
    // folder (a container, a chroot), the folder's own root joins the drive
    // list and the window works as before: its folders, its files, a backup.
    void foldersOutsideTheListedDrives_data()
    {
        QTest::addColumn<bool>("noDrives");
        QTest::newRow("no drive listed") << true;
        QTest::newRow("no listed drive holds the folder") << false;
    }
    void foldersOutsideTheListedDrives()
    {
        QFETCH(bool, noDrives);
        TestFixture fx;
        QTemporaryDir machine, target;
        const QString elsewhere = QDir(machine.path()).filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        const DrivesForTest drives(noDrives ? QStringList() : QStringList{elsewhere});
        const QString root = QDir::rootPath();
        const QString before = QDir::currentPath();
        QDir::setCurrent(target.path());
        xtwh_sjbf* w = openBackup(fx);
        QDir::setCurrent(before);
        QVERIFY(w);
        QCOMPARE(QFileInfo(w->folder()).canonicalFilePath(), QFileInfo(target.path()).canonicalFilePath());
        QCOMPARE(w->Drive1->currentData().toString(), root);
        QCOMPARE(itemData(w->Drive1), noDrives ? QStringList{root} : (QStringList{elsewhere, root}));
        QCOMPARE(w->Dir1->item(0)->text(), QDir::toNativeSeparators(root));

        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx.messages.texts(), QStringList{backedUp(w->folder())});
        QCOMPARE(listed(w->File1), QStringList{BackupFileName(QDate(2006, 11, 10))});

        // The root is a drive like any other: away from it and back.
        if (!noDrives) {
            w->Drive1->setCurrentIndex(w->Drive1->findData(elsewhere));
            QCOMPARE(QFileInfo(w->folder()).canonicalFilePath(), QFileInfo(elsewhere).canonicalFilePath());
            w->Drive1->setCurrentIndex(w->Drive1->findData(root));
            QCOMPARE(QFileInfo(w->folder()).canonicalFilePath(), QFileInfo(root).canonicalFilePath());
            QCOMPARE(fx.messages.count(), 1);
        }
    }

    // The drive that holds a folder: the deepest listed root it lies under.
    // "~" stands for a temporary folder, so that no path of the machine counts.
    void driveOfAFolder_data()
    {
        QTest::addColumn<QStringList>("drives");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("drive");
        QTest::newRow("on the root") << QStringList{"/"} << "~/a/b" << "/";
        QTest::newRow("deepest wins") << QStringList{"/", "~/m", "~/m/n"} << "~/m/n/x" << "~/m/n";
        QTest::newRow("the drive's root itself") << QStringList{"/", "~/m/"} << "~/m" << "~/m/";
        QTest::newRow("a name that only begins alike") << QStringList{"/", "~/m"} << "~/mm/x" << "/";
        QTest::newRow("none listed") << QStringList{} << "~/a/b" << "/";
        QTest::newRow("none holds it") << QStringList{"~/m"} << "~/a/b" << "/";
        QTest::newRow("letter case counts") << QStringList{"/", "~/M"} << "~/m/x" << "/";
        QTest::newRow("through a link") << QStringList{"/", "~/m"} << "~/link/x" << "~/m";
    }
    void driveOfAFolder()
    {
        QFETCH(QStringList, drives);
        QFETCH(QString, path);
        QFETCH(QString, drive);
#ifdef Q_OS_WIN
        QSKIP("paths of the Unix form");
#endif
        QTemporaryDir base;
        const QString b = QFileInfo(base.path()).canonicalFilePath();
        QVERIFY(QDir().mkpath(b + "/m/x"));
        QVERIFY(QFile::link(b + "/m", b + "/link"));
        for (QString& d : drives)
            d.replace("~", b);
        QCOMPARE(DriveOf(path.replace("~", b), drives), drive.replace("~", b));
    }

    void nameCarriesTheDate_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("name");
        QTest::newRow("5 November 2006") << QDate(2006, 11, 5) << "clgl2006-11-5.mdb";
        QTest::newRow("15 December 2006") << QDate(2006, 12, 15) << "clgl2006-12-15.mdb";
    }

    void nameCarriesTheDate()
    {
        QFETCH(QDate, today);
        QFETCH(QString, name);
        QCOMPARE(BackupFileName(today), name);

        TestFixture fx(today);
        fx.addPractitioner("A1", "张三");
        QTemporaryDir target;
        xtwh_sjbf* w = openBackup(fx);
        QVERIFY(w);
        QVERIFY(w->setFolder(target.path()));
        CursorAtMessage cursor;
        cursor.arm(fx);
        QTest::mouseClick(w->Command1, Qt::LeftButton);

        // The message says where the copy went, by its full path.
        QCOMPARE(fx.messages.texts(), QStringList{backedUp(target.path(), name)});
        QCOMPARE(fx.messages.last().title, QString("Tavrisk"));
        QVERIFY(!cursor.waiting);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(entries(target.path()), QStringList{name});
        QCOMPARE(listed(w->File1), QStringList{name});
        const QString copy = QDir(target.path()).filePath(name);
        QCOMPARE(countsOfFile(copy).cyry, 1);
#ifdef Q_OS_UNIX
        // Readable and writable by its owner only.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(copy) & others, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(copy) & QFileDevice::ReadOwner);
        QVERIFY(QFile::permissions(copy) & QFileDevice::WriteOwner);
#endif
    }

    // A backup made leaves one journal row with the copy's full path; when
    // that row cannot be written the copy stays and the operator is told.
    void aBackupIsJournalled_data()
    {
        QTest::addColumn<bool>("journalFails");
        QTest::newRow("journalled") << false;
        QTest::newRow("journal fails") << true;
    }
    void aBackupIsJournalled()
    {
        QFETCH(bool, journalFails);
        TestFixture fx;
        fx.addPractitioner("A1", "张三");
        QTemporaryDir target;
        Journal::SetOperator("admin");
        xtwh_sjbf* w = openBackup(fx);
        QVERIFY(w);
        QVERIFY(w->setFolder(target.path()));
        if (journalFails)
            fx.failJournalWrites();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        Journal::SetOperator(QString());
        const QString copy = QDir::toNativeSeparators(QDir(target.path()).absoluteFilePath("clgl2006-11-10.mdb"));
        QCOMPARE(countsOfFile(copy).cyry, 1);
        QCOMPARE(fx.messages.count(), 1);
        if (journalFails) {
            QCOMPARE(fx.journal().size(), 0);
            QVERIFY2(fx.messages.last().text.startsWith("数据已备份到 " + copy + "，但这次备份无法记入操作日志："),
                     qPrintable(fx.messages.last().text));
            return;
        }
        QCOMPARE(fx.messages.texts(), QStringList{"数据已备份完毕。\n备份文件：" + copy});
        const QList<QVariantMap> journal = fx.journal();
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal[0]["操作"].toString(), QString("数据备份"));
        QCOMPARE(journal[0]["操作员"].toString(), QString("admin"));
        QVERIFY(journal[0]["记录号"].isNull());
        QCOMPARE(journal[0]["修改后"].toString(), QString("{\"文件\":\"%1\"}").arg(copy));
        // The copy was made before its journal row: it holds none.
        int inCopy = -1;
        {
            QSqlQuery q(Database::openOwn(copy, "backup-journal", nullptr));
            if (q.exec("SELECT COUNT(*) FROM rz WHERE \"操作\" = '数据备份'") && q.next())
                inCopy = q.value(0).toInt();
        }
        Database::closeOwn("backup-journal");
        QCOMPARE(inCopy, 0);
    }

    // A second backup on the same day into the same folder asks first:
    // yes replaces the first; no asks whether to keep both, and yes then
    // writes a second backup with the time of day in its name; no to both
    // writes nothing and keeps the first.
    void secondBackupTheSameDay_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("yes replaces the first") << "replace";
        QTest::newRow("no, then yes keeps both") << "both";
        QTest::newRow("no to both keeps the first") << "neither";
    }
    void secondBackupTheSameDay()
    {
        QFETCH(QString, answer);
        TestFixture fx;
        fx.addPractitioner("A1", "张三");
        QTemporaryDir target;
        QFile(QDir(target.path()).filePath("old.mdb")).open(QIODevice::WriteOnly);
        xtwh_sjbf* w = openBackup(fx);
        QVERIFY(w);
        QVERIFY(w->setFolder(target.path()));
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        const QString copy = QDir(target.path()).filePath("clgl2006-11-10.mdb");
        QCOMPARE(fx.messages.texts(), QStringList{backedUp(target.path())});
        QCOMPARE(countsOfFile(copy).cyry, 1);
        const QByteArray first = bytesOf(copy);
        const int journalled = fx.journal().size();

        fx.addPractitioner("B2", "李四");
        // Neither a clicked file nor a typed path changes where the copy goes.
        QTest::mouseClick(w->File1->viewport(), Qt::LeftButton, {},
                          w->File1->visualItemRect(w->File1->findItems("old.mdb", Qt::MatchExactly).first()).center());
        QCOMPARE(w->Text1->text(), QDir::toNativeSeparators(QDir(w->folder()).filePath("old.mdb")));
        w->Text1->setText("/elsewhere/other.mdb");
        fx.messages.clear();
        fx.progress.clear();
        fx.messages.answerNext(answer == "replace" ? MsgResult::Ok : MsgResult::Cancel);
        fx.messages.answerNext(answer == "both" ? MsgResult::Ok : MsgResult::Cancel);
        QTest::mouseClick(w->Command1, Qt::LeftButton);

        const QString question = "文件夹 " + QDir::toNativeSeparators(w->folder())
            + " 中已有今天的备份 clgl2006-11-10.mdb。\n要用这次备份替换它吗？";
        QCOMPARE(fx.messages.messages().first().text, question);
        QCOMPARE(fx.messages.messages().first().title, QString("Tavrisk"));
        QCOMPARE(fx.messages.messages().first().buttons, MsgButtons::OkCancel);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(bytesOf(QDir(target.path()).filePath("old.mdb")), QByteArray());
        if (answer == "replace") {
            QCOMPARE(entries(target.path()), (QStringList{"clgl2006-11-10.mdb", "old.mdb"}));
            QCOMPARE(fx.messages.texts(), (QStringList{question, backedUp(target.path())}));
            QCOMPARE(countsOfFile(copy).cyry, 2);
            QCOMPARE(fx.journal().size(), journalled + 1);
        } else if (answer == "both") {
            const QStringList names = entries(target.path());
            QCOMPARE(names.size(), 3);
            const QString beside = names.at(0);
            QVERIFY2(QRegularExpression("^clgl2006-11-10-\\d{6}\\.mdb$").match(beside).hasMatch(), qPrintable(beside));
            QCOMPARE(names.mid(1), (QStringList{"clgl2006-11-10.mdb", "old.mdb"}));
            QCOMPARE(fx.messages.messages().at(1).buttons, MsgButtons::YesNo);
            QVERIFY(fx.messages.messages().at(1).text.contains(beside));
            QCOMPARE(fx.messages.last().text, backedUp(target.path(), beside));
            QCOMPARE(bytesOf(copy), first);
            QCOMPARE(countsOfFile(QDir(target.path()).filePath(beside)).cyry, 2);
            QCOMPARE(fx.journal().size(), journalled + 1);
        } else {
            // Nothing was copied, journalled or said but the two questions.
            QCOMPARE(entries(target.path()), (QStringList{"clgl2006-11-10.mdb", "old.mdb"}));
            QCOMPARE(fx.messages.count(), 2);
            QCOMPARE(fx.progress.count(), 0);
            QCOMPARE(bytesOf(copy), first);
            QCOMPARE(fx.journal().size(), journalled);
        }
    }

    // Automatic backups over five days with a count of three: one a day
    // (a second end on the same day makes none), the oldest automatic ones
    // removed, the manual backup and other files left alone, each made one
    // journalled.
    void automaticBackupsRotate()
    {
        TestFixture fx;
        fx.addPractitioner("A1", "张三");
        QTemporaryDir target;
        for (const char* other : {"clgl2006-11-1.mdb", "clgl2006-11-1-自动.txt", "clgl2006-11-01-自动.mdb"})
            QVERIFY(QFile(QDir(target.path()).filePath(other)).open(QIODevice::WriteOnly));
        QCOMPARE(MakeAutoBackup(), AutoBackupOutcome::NotSet);
        QString error;
        QVERIFY(WriteAutoBackupSettings({target.path(), 3}, &error));
        QCOMPARE(ReadAutoBackupSettings().count, 3);
        const int journalled = fx.journal().size();
        const QDate first(2006, 11, 27);
        for (int day = 0; day < 5; ++day) {
            SetTodayForTests(first.addDays(day));
            fx.addPractitioner(QString("B%1").arg(day), "李四");
            QString made;
            QCOMPARE(MakeAutoBackup(&made), AutoBackupOutcome::Made);
            QCOMPARE(
                made,
                QDir::toNativeSeparators(QDir(target.path()).absoluteFilePath(AutoBackupFileName(first.addDays(day)))));
            QCOMPARE(MakeAutoBackup(), AutoBackupOutcome::AlreadyToday);
        }
        QCOMPARE(entries(target.path()),
                 (QStringList{"clgl2006-11-01-自动.mdb", "clgl2006-11-1-自动.txt", "clgl2006-11-1.mdb",
                              "clgl2006-11-29-自动.mdb", "clgl2006-11-30-自动.mdb", "clgl2006-12-1-自动.mdb"}));
        // The last one holds the day's rows.
        QCOMPARE(countsOfFile(QDir(target.path()).filePath("clgl2006-12-1-自动.mdb")).cyry, 6);
        const auto rows = fx.journal();
        QCOMPARE(rows.size(), journalled + 5);
        QCOMPARE(rows.last()["操作"].toString(), QString("数据备份"));
        QVERIFY(rows.last()["修改后"].toString().contains("自动"));
        QVERIFY(TakeAutoBackupFailure().isEmpty());
    }

    // A failed automatic backup is kept and told once at the next start,
    // naming the folder and why; the default count is ten.
    void failedAutomaticBackupIsToldAtStart()
    {
        TestFixture fx;
        QTemporaryDir parent;
        const QString gone = QDir(parent.path()).filePath("没有这个文件夹");
        QCOMPARE(ReadAutoBackupSettings().count, 10);
        QString error;
        QVERIFY(WriteAutoBackupSettings({gone, kDefaultAutoBackupCount}, &error));
        QCOMPARE(MakeAutoBackup(), AutoBackupOutcome::Failed);
        QVERIFY(fx.messages.texts().isEmpty());   // nobody to tell at the end
        RegisterShellWindows();
        MDIForm1 main;
        main.show();
        main.load();
        QCOMPARE(fx.messages.count(), 1);
        QCOMPARE(fx.messages.last().title, QString("自动备份"));
        QVERIFY2(fx.messages.last().text.contains(QDir::toNativeSeparators(gone)), qPrintable(fx.messages.last().text));
        QVERIFY(fx.messages.last().text.contains("原因：文件夹不存在"));
        QVERIFY(TakeAutoBackupFailure().isEmpty());   // told once
    }

    // The window's settings: an administrator takes the folder of the list
    // and a count; a wrong count is refused; a restricted operator cannot
    // change them.
    void windowSetsAutomaticBackups()
    {
        TestFixture fx;
        QTemporaryDir target;
        xtwh_sjbf* w = openBackup(fx);
        QVERIFY(w);
        QCOMPARE(w->Text3->text(), QString("10"));
        QVERIFY(w->Text2->text().isEmpty());
        QVERIFY(w->setFolder(target.path()));
        QTest::mouseClick(w->Command3, Qt::LeftButton);
        QCOMPARE(w->Text2->text(), QDir::toNativeSeparators(w->folder()));
        w->Text3->setText("0");
        QTest::mouseClick(w->Command4, Qt::LeftButton);
        QCOMPARE(fx.messages.texts(), QStringList{"保留份数应当是1到999之间的整数。"});
        QVERIFY(ReadAutoBackupSettings().folder.isEmpty());
        w->Text3->setText("3");
        QTest::mouseClick(w->Command4, Qt::LeftButton);
        QCOMPARE(ReadAutoBackupSettings().folder, w->folder());
        QCOMPARE(ReadAutoBackupSettings().count, 3);
        QVERIFY(fx.messages.last().text.startsWith("已设置自动备份"));
        QTest::mouseClick(w->Command5, Qt::LeftButton);
        QVERIFY(ReadAutoBackupSettings().folder.isEmpty());
        QVERIFY(w->Text2->text().isEmpty());

        Navigation::instance().close(WindowId::Backup);
        UserRole = "2";
        w = qobject_cast<xtwh_sjbf*>(Navigation::instance().show(WindowId::Backup));
        QVERIFY(w);
        QVERIFY(!w->Command4->isEnabled() && !w->Command3->isEnabled() && !w->Text3->isEnabled());
        UserRole.clear();
    }

    // The copy shows how far it has got, up to the file's size; stopped, it
    // leaves the earlier backup of the day as it was, no temporary file and
    // no message.
    void progressAndCancel()
    {
        TestFixture fx;
        for (int i = 0; i < 200; ++i)
            fx.addPractitioner(QString("L%1").arg(i), QString("姓名%1").arg(i));
        QTemporaryDir target;
        const QString copy = QDir(target.path()).filePath("clgl2006-11-10.mdb");
        xtwh_sjbf* w = openBackup(fx);
        QVERIFY(w);
        QVERIFY(w->setFolder(target.path()));

        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx.messages.texts(), QStringList{backedUp(target.path())});
        QCOMPARE(fx.progress.count(), 1);
        const ProgressTask task = fx.progress.tasks().first();
        QVERIFY(task.cancellable);
        QVERIFY(task.finished);
        QCOMPARE(task.total, QFileInfo(fx.dbPath()).size());
        QCOMPARE(task.done.last(), task.total);
        const QByteArray first = bytesOf(copy);
        QCOMPARE(first.size(), task.total);

        fx.addPractitioner("B2", "李四");
        fx.messages.clear();
        fx.progress.clear();
        fx.progress.cancelNextAt(0);
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx.progress.count(), 1);
        QVERIFY(fx.progress.tasks().first().cancelled);
        // Only the question whether to replace the first backup.
        QCOMPARE(fx.messages.count(), 1);
        QCOMPARE(fx.messages.last().buttons, MsgButtons::OkCancel);
        QCOMPARE(entries(target.path()), QStringList{"clgl2006-11-10.mdb"});
        QCOMPARE(bytesOf(copy), first);
        QCOMPARE(countsOfFile(copy).cyry, 200);
    }

    void copyIsWholeWhileTheProgramHoldsTheDatabase()
    {
        TestFixture fx;
        for (int i = 0; i < 300; ++i)
            fx.addPractitioner(QString("L%1").arg(i), QString("姓名%1").arg(i));
        for (int i = 0; i < 700; ++i)
            fx.addPayment(QString("L%1").arg(i % 300), QDate(2006, 1, 1).addDays(i % 300),
                          QDate(2006, 2, 1).addDays(i % 300), 90 * (1 + i % 12), i % 7);
        fx.addOperator("admin", "a1", "1");
        const Counts source = countsOf(Database::shared());

        // A grid on the shared connection showing its first page, and a
        // statement on it that is still running.
        QueryControl control;
        control.setDatabase(Database::shared());
        control.setQuery(Select{"sf", {"牌证号", "交纳日期", "合计"}, {}, {}, false});
        QVERIFY(control.refresh());
        DataGrid grid;
        grid.setColumns({{"牌证号", "牌证号"}, {"交纳日期", "交纳日期"}, {"合计", "合计"}});
        grid.bind(control);
        grid.show();
        QCOMPARE(grid.model()->rowCount(), PagedQueryModel::kPageSize);
        QSqlQuery running(Database::shared());
        running.setForwardOnly(true);
        QVERIFY(running.exec("SELECT 牌证号 FROM sf ORDER BY id"));
        QVERIFY(running.next());

        QTemporaryDir target;
        xtwh_sjbf* w = openBackup(fx);
        QVERIFY(w);
        QVERIFY(w->setFolder(target.path()));
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        qInfo("backup of %d payment rows: %lld ms", source.sf, timer.elapsed());

        QCOMPARE(fx.messages.texts(), QStringList{backedUp(target.path())});
        const Counts copy = countsOfFile(QDir(target.path()).filePath("clgl2006-11-10.mdb"));
        QCOMPARE(copy.integrity, QString("ok"));
        QCOMPARE(copy.cyry, 300);
        QCOMPARE(copy.sf, 700);
        QCOMPARE(copy.gl, 1);
        QCOMPARE(copy.total, source.total);
        // The program's own views go on as they were.
        QVERIFY(running.next());
        QCOMPARE(running.value(0).toString(), QString("L1"));
        grid.model()->fetchMore({});
        QCOMPARE(grid.model()->rowCount(), 2 * PagedQueryModel::kPageSize);
    }

    void theProgramKeepsItsLocksThroughABackup()
    {
        // Closing any handle of this process on the live file would drop the
        // locks of the program's own connections: another program could then
        // write under a view that is reading.
        TestFixture fx;
        fx.addPractitioner("A1", "张三");
        QSqlQuery reading(Database::shared());
        QVERIFY(reading.exec("BEGIN"));
        QVERIFY(reading.exec("SELECT 牌证号 FROM cyry"));
        QVERIFY(reading.next());
        QVERIFY(!AnotherProcessCanWrite(fx.dbPath()));

        QTemporaryDir target;
        QString why;
        QVERIFY2(BackupDatabase(fx.dbPath(), target.path(), "copy.mdb", &why), qPrintable(why));
        QVERIFY(!AnotherProcessCanWrite(fx.dbPath()));

        reading.finish();
        QVERIFY(reading.exec("COMMIT"));
        QVERIFY(AnotherProcessCanWrite(fx.dbPath()));
        QCOMPARE(countsOfFile(QDir(target.path()).filePath("copy.mdb")).cyry, 1);
    }

    void copyHoldsOnlyWhatWasCommitted()
    {
        // A write under way on another connection is not in the copy, and it
        // commits afterwards as if the backup had not been there.
        TestFixture fx;
        for (int i = 0; i < 50; ++i)
            fx.addPractitioner(QString("C%1").arg(i), "甲");
        QString error;
        QSqlDatabase writer = Database::openOwn(fx.dbPath(), "writer", &error);
        QVERIFY2(writer.isOpen(), qPrintable(error));
        {
            QSqlQuery w(writer);
            QVERIFY(w.exec("BEGIN"));
            QVERIFY(w.prepare("INSERT INTO cyry (牌证号, 备注) VALUES (?, ?)"));
            for (int i = 0; i < 200; ++i) {
                w.addBindValue(QString("W%1").arg(i));
                w.addBindValue(QString(20, QLatin1Char('x')));
                QVERIFY(w.exec());
            }
            QTemporaryDir target;
            QString why;
            QVERIFY2(BackupDatabase(fx.dbPath(), target.path(), "copy.mdb", &why), qPrintable(why));
            const Counts copy = countsOfFile(QDir(target.path()).filePath("copy.mdb"));
            QCOMPARE(copy.integrity, QString("ok"));
            QCOMPARE(copy.cyry, 50);
            QVERIFY(w.exec("COMMIT"));
        }
        writer = QSqlDatabase();
        Database::closeOwn("writer");
        QCOMPARE(fx.count("cyry"), 250);
    }

    void aWriterHoldingTheFileMakesTheBackupWaitThenSaySo()
    {
        // A write whose changes no longer fit its cache holds the file's
        // exclusive lock: its pages are in the file before they are committed.
        // The backup waits for it, then reports, and leaves no file.
        TestFixture fx;
        QString error;
        QSqlDatabase writer = Database::openOwn(fx.dbPath(), "writer", &error);
        QVERIFY2(writer.isOpen(), qPrintable(error));
        QTemporaryDir target;
        {
            QSqlQuery w(writer);
            QVERIFY(w.exec("PRAGMA cache_size = 10"));
            QVERIFY(w.exec("BEGIN"));
            QVERIFY(w.prepare("INSERT INTO cyry (牌证号, 备注) VALUES (?, ?)"));
            for (int i = 0; i < 200; ++i) {
                w.addBindValue(QString("W%1").arg(i));
                w.addBindValue(QString(2000, QLatin1Char('x')));
                QVERIFY(w.exec());
            }
            QString why;
            QVERIFY(!BackupDatabase(fx.dbPath(), target.path(), "copy.mdb", &why));
            QVERIFY2(why.contains("数据库正在被写入"), qPrintable(why));
            QVERIFY(w.exec("ROLLBACK"));
        }
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList());
        writer = QSqlDatabase();
        Database::closeOwn("writer");
    }

    void failedBackupLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("folder gone") << "missing";
        QTest::newRow("folder under a regular file") << "under file";
#ifdef Q_OS_UNIX
        QTest::newRow("disk full, earlier backup kept") << "full";
#endif
#ifdef Q_OS_LINUX
        QTest::newRow("folder that takes no new files") << "refuses";
#endif
    }

    void failedBackupLeavesNothingBehind()
    {
        QFETCH(QString, failure);
        TestFixture fx;
        fx.addPractitioner("A1", "张三");
        QTemporaryDir base;
        const QString parent = QDir(base.path()).filePath("备份");
        // /proc takes no new files, not even from root.
        const QString folder = failure == "refuses" ? QString("/proc") : QDir(parent).filePath("今天");
        QVERIFY(QDir().mkpath(folder));
        xtwh_sjbf* w = openBackup(fx);
        QVERIFY(w);
        QVERIFY(w->setFolder(folder));
        const QString name = BackupFileName(QDate(2006, 11, 10));
        QByteArray earlier;

        if (failure == "missing") {
            QVERIFY(QDir(folder).removeRecursively());
        } else if (failure == "under file") {
            QVERIFY(QDir(parent).removeRecursively());
            QFile file(parent);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a folder");
        } else if (failure == "full") {
            QTest::mouseClick(w->Command1, Qt::LeftButton);
            earlier = bytesOf(QDir(folder).filePath(name));
            QVERIFY(!earlier.isEmpty());
            fx.messages.clear();
            for (int i = 0; i < 200; ++i)
                fx.addPractitioner(QString("B%1").arg(i), "李四");
        }

        // The pointer is looked at when the failure shows, after the question.
        if (failure == "full")
            fx.messages.onNext([](const MessageRequest&) {});
        CursorAtMessage cursor;
        cursor.arm(fx);
#ifdef Q_OS_UNIX
        // A full disk: no file of this process may grow past two pages.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (failure == "full") {
            rlimit small = saved;
            small.rlim_cur = 8192;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
#endif
        QTest::mouseClick(w->Command1, Qt::LeftButton);
#ifdef Q_OS_UNIX
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
#endif

        // After the question whether to replace the earlier backup, when there is one.
        QCOMPARE(fx.messages.count(), failure == "full" ? 2 : 1);
        const QString text = fx.messages.last().text;
        QVERIFY2(text.contains(QDir::toNativeSeparators(folder)), qPrintable(text));
        QVERIFY2(text.contains("原因："), qPrintable(text));
        QVERIFY(!text.startsWith("数据已备份完毕。"));
        QVERIFY(!cursor.waiting);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(Navigation::instance().isShown(WindowId::Backup));

        if (failure == "missing") {
            QVERIFY(!QFileInfo::exists(folder));
            QCOMPARE(entries(parent), QStringList());
        } else if (failure == "under file") {
            QVERIFY(QFileInfo(parent).isFile());
            QCOMPARE(bytesOf(parent), QByteArray("not a folder"));
        } else if (failure == "refuses") {
            QVERIFY(!QFileInfo::exists(QDir(folder).filePath(name)));
        } else {
            // The cause is named, and the earlier backup is as it was.
            QVERIFY2(text.contains("磁盘已满"), qPrintable(text));
            QCOMPARE(entries(folder), QStringList{name});
            QCOMPARE(bytesOf(QDir(folder).filePath(name)), earlier);
            QCOMPARE(countsOfFile(QDir(folder).filePath(name)).cyry, 1);
        }
    }

    void closeButtonShowsTheDashboard()
    {
        TestFixture fx;
        Navigation::instance().registerWindow(WindowId::Dashboard, [] { return new ChildForm(WindowId::Dashboard); });
        xtwh_sjbf* w = openBackup(fx);
        QVERIFY(w);
        w->Command2->click();
        QVERIFY(!Navigation::instance().isLoaded(WindowId::Backup));
        QVERIFY(Navigation::instance().isShown(WindowId::Dashboard));
    }
    // The program's real end after a login makes the day's automatic backup
    // while the ledger is still open. (Last: the program ends only once.)
    void programEndMakesTheAutomaticBackup()
    {
        TestFixture fx;
        fx.addPractitioner("A1", "张三");
        QTemporaryDir target;
        QString error;
        QVERIFY(WriteAutoBackupSettings({target.path(), 3}, &error));
        QVERIFY(Database::isSharedOpen());
        RegisterShellWindows();
        MDIForm1 main;   // someone logged in
        main.show();
        main.load();
        SetEndProgramHandler({});
        EndProgram();
        const QString made = QDir(target.path()).filePath(AutoBackupFileName(QDate(2006, 11, 10)));
        QVERIFY(QFileInfo(made).isFile());
        QCOMPARE(countsOfFile(made).cyry, 1);
        QCOMPARE(fx.journal().last()["操作"].toString(), QString("数据备份"));
    }
};

QTEST_MAIN(BackupTest)
#include "tst_backup.moc"
