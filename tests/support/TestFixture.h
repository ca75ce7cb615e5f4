#pragma once
// A temporary program directory with a fresh clgl.mdb made by the same schema
// code as the first-installation tool, helpers to seed rows, a fixed today,
// the Chinese (China) locale, and recorders for message boxes, file dialogs
// and progress boxes.
// Make one per test function (init/cleanup).
//
// The store: the ledger file, or with TAVRISK_TEST_STORE set (CTest sets it
// for the server runs: a libpq connection string of the suite's own server,
// without dbname) a fresh database on that server for each fixture, named by
// clgl.conn in the program directory as the program expects.
#include <QDate>
#include <QList>
#include <QMdiArea>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>
#include <memory>

#include "FileDialogs.h"
#include "MessageBox.h"
#include "ProgressBox.h"

class TestFixture {
public:
    explicit TestFixture(const QDate& today = QDate(2006, 11, 10));
    ~TestFixture();

    // Whether this run's ledger is on the test server.
    static bool onServer();
    // The reason a held lock gives on this run's store ("数据库正被其他程序使用，请稍后再试。"
    // on the file; another desk on the server).
    static QString inUseReason();
    // The connection string of this fixture's server database (empty on the file).
    QString conninfo() const { return m_conninfo; }
    // An empty database on the test server with no tables (the set-up tool's
    // tests); its connection string. Dropped with the fixture.
    QString emptyServerDatabase();

    QString dir() const;          // the program directory
    QString dbPath() const;       // its clgl.mdb
    QString picDir() const;       // its pic/
    void setToday(const QDate& date);

    // Seeds. Extra columns by name; values as stored (QDate for dates).
    qint64 addPractitioner(const QString& licence, const QString& name, const QVariantMap& extra = {});
    qint64 addPayment(const QString& licence, const QDate& paid, const QDate& validUntil, double rent,
                      double fine = 0, const QString& kind = QStringLiteral("1"), const QString& name = QString());
    // Many payments as addPayment adds each, in the order given (their ids
    // rise in that order), a few statements for them all.
    struct Payment {
        QString licence;
        QDate paid, validUntil;
        double rent = 0, fine = 0;
        QString kind = QStringLiteral("1");
        QString name = QString();
    };
    void addPayments(const QList<Payment>& payments);
    // An operator; the password is stored hashed with a small count (plain=true stores it as typed).
    qint64 addOperator(const QString& code, const QString& password, const QVariant& role, bool plain = false);
    qint64 insert(const QString& table, const QVariantMap& values);

    // Rows read straight from the file, in append order, values as stored.
    QList<QVariantMap> rows(const QString& table) const;
    QVariantMap row(const QString& table, qint64 id) const;
    int count(const QString& table) const;
    // The journal's rows (rz) the program wrote, in append order, values as
    // stored: the rows the store writes of the fixture's own seeds (a change
    // made outside the program, 来源 "程序外") are left out; rows("rz") has
    // them all.
    QList<QVariantMap> journal() const;
    // From now on every journal row written on the shared connection is
    // refused, as a full disk or a lock would refuse it (a trigger of this
    // connection alone: the file keeps no trace of it; on the server a
    // trigger of the fixture's own database). journalWritesAgain() ends it.
    void failJournalWrites();
    void journalWritesAgain();
    // Runs a statement on the shared connection (for a test's own set-up).
    bool exec(const QString& sql, const QVariantList& binds = {});
    // A trigger that refuses every INSERT, UPDATE or DELETE (event) on table.
    bool refuseWrites(const QString& event, const QString& table);
    // A full disk for the shared connection: the file may not grow past its
    // size, and its last pages are filled with padding rows of sf, so that no
    // further row fits ("database or disk is full"). diskFreed() undoes the limit.
    void fillDisk();
    void diskFreed();

    // Writes a small picture into pic/ (or into dir when given); returns its path.
    QString writePhoto(const QString& fileName, const QColor& colour, const QString& folder = QString());

    // A stand-in for the main window's client area, for child windows.
    QMdiArea* mdi();

    MessageRecorder messages;
    FileDialogRecorder dialogs;
    ProgressRecorder progress;

private:
    QString makeServerDatabase(bool withSchema);
    QTemporaryDir m_dir;
    QString m_conninfo;
    QStringList m_databases;   // made on the test server, dropped at the end
    std::unique_ptr<QMdiArea> m_mdi;
};
