#pragma once
// Another desk on the same ledger, for the tests of two desks at once.
//
// OtherDesk: a connection of its own to the program's ledger (on the server a
// session of its own), that stores what another desk stores while this
// process's windows are open.
//
// OtherProgram: another program in a process of its own (on the file a
// shell of ours that runs SQL as the sqlite3 shell does, with the program's
// journal functions; psql on the server) that runs statements in one write
// transaction and holds it for a while before it commits, so that a window of
// ours meets the other's write while it is under way.
#include <QDate>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

#include "FileHold.h"

class TestFixture;

class OtherDesk {
public:
    OtherDesk();
    ~OtherDesk();
    OtherDesk(const OtherDesk&) = delete;
    OtherDesk& operator=(const OtherDesk&) = delete;

    QSqlDatabase db() const;
    bool exec(const QString& sql, const QVariantList& binds = {});
    // A payment as the other desk's payment window stores it: under the
    // guard that keeps two payments of one licence apart.
    bool pay(const QString& licence, const QDate& paid, const QDate& validUntil, double total);

private:
    QString m_name;
};

class OtherProgram {
public:
    // statements: SQL without the transaction's begin and end.
    OtherProgram(const TestFixture& fx, const QStringList& statements, int holdMs = 1000);
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // The other program's payment for licence, under the same guard as ours.
    static QStringList payment(const QString& licence, const QDate& paid, const QDate& validUntil, double total);

    // Waits until the other program says that its statements have run and
    // it holds its transaction open; false when it failed first or did not
    // say so in time (its words in error()).
    bool waitHeld(int timeoutMs = kLockTakenTimeoutMs);
    // Waits for its commit; true when it ended well.
    bool finish();
    QString error() const { return m_error; }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_path;
    QString m_conninfo;
    QString m_error;
};

// A text as an SQL literal.
QString SqlLiteral(const QString& text);
