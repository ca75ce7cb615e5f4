#pragma once
// Making a ledger on a server: the schema in an empty database with its first
// administrator, or a single-desk ledger (clgl.mdb) moved there whole. Both
// are one transaction on the server: a step that fails leaves the database as
// it was. The file is only read.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

#include "ServerConfig.h"

// One table of a copy: its rows and the sum of 合计 (sf only) on each side.
struct CopiedTable {
    QString table;
    qint64 fileRows = 0;
    qint64 serverRows = 0;
    bool hasTotal = false;
    double fileTotal = 0;     // the sum of 合计 in append order
    double serverTotal = 0;
};

struct CopyReport {
    QList<CopiedTable> tables;
    // Every count and sum the same on both sides.
    bool agrees() const;
};

// The names of the ledger's tables present in the server database; empty
// when there are none (the database may be used).
bool LedgerTablesOnServer(QSqlDatabase& db, QStringList* present, QString* error);

// In one transaction on db: the schema, the administrator (code and the
// stored, hashed password, permission "1") and the journal's row of it. beforeCommit runs last, inside
// the transaction (the set-up tool writes clgl.conn there); when it fails
// everything is rolled back. Refuses a database that holds any of the tables.
bool CreateLedgerOnServer(QSqlDatabase& db, const QString& adminCode, const QString& storedPassword,
                          const std::function<bool(QString*)>& beforeCommit, QString* error);

// The desk role of a server ledger: a login role of its own beside the role
// that owns the schema, its functions and triggers. The desks connect as it
// and may read and write the ledger's rows and append to the journal, no
// more: no DDL, no change or removal of a journal row, no trigger function.
//
// Whether role may serve as the desk role of the ledger that db's user owns:
// an existing login role, no superuser, not the owner nor a member of it
// (a member would act as the owner). The reason, in the operator's words, in
// *error.
bool CheckDeskRole(QSqlDatabase& db, const QString& role, QString* error);
// Gives role exactly the desk's privileges on the ledger of db (every other
// privilege of it on the schema's tables, sequences and functions taken
// back first), and takes the program's trigger functions from PUBLIC. Runs
// on the owner's connection, inside the caller's transaction when there is
// one: after the ledger is made and after every upgrade, so that objects of
// later schema steps are granted too.
bool GrantDeskRole(QSqlDatabase& db, const QString& role, QString* error);
// The tables of the ledger and what the desk role may do on each, in one
// place ("SELECT, INSERT" on the journal).
struct DeskTableGrant {
    QString table;
    QString privileges;
};
const QList<DeskTableGrant>& DeskTableGrants();
// Whether db's user may act as the owner of the ledger on db (it owns the
// ledger's tables, is a member of the role that does, or is a superuser);
// *owner gets the owner's name. False with *error set when it cannot be read.
bool ActsAsLedgerOwner(QSqlDatabase& db, bool* acts, QString* owner, QString* error);

// Copies every row of cyry, sf, gl and the journal rz (none when the file
// was made before it) of the ledger file at mdbPath into the
// empty server database db, ids kept, and sets each table's next id after its
// largest. The counts and sums are read on both sides inside the
// transaction; it is committed only when they agree and beforeCommit
// succeeds, and rolled back otherwise (report filled either way, as far as
// the copy got). progress, when given, gets the rows copied against all.
bool CopyLedgerToServer(const QString& mdbPath, QSqlDatabase& db, CopyReport* report,
                        const std::function<bool(const CopyReport&, QString*)>& beforeCommit, QString* error,
                        const std::function<void(qint64, qint64)>& progress = {});
