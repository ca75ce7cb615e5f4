#pragma once
// Connections to the ledger: clgl.mdb, or the PostgreSQL database that
// clgl.conn names (ServerConfig.h). One shared connection serves every
// window's views; the backup and the report data environment open connections
// of their own. Nothing here but Database::createNew ever creates a database
// file: an existing file is opened read-write without create.
#include <QSqlDatabase>
#include <QString>

#include "ServerConfig.h"

// Why the program's database could not be opened.
enum class OpenFailure {
    None,
    Missing,   // no file at the path
    Folder,    // a folder at the path, not a file
    NotOurs,   // not a database, or one without the three tables
    Journal,   // a database of ours whose journal table rz has other columns
    JournalAltered, // the journal or its guard that the ledger's version has is
                    // missing or altered, or the file holds a trigger or view not ours
    Newer,     // a ledger of a newer schema version than this program knows
    Older,     // a server ledger that its owner must upgrade first
    Store,     // a file of ours that cannot be used now: in use, read-only, a disk error
    Server,    // clgl.conn refused, or its server cannot be reached or used
};

class Database {
public:
    // Opens the shared connection to DatabasePath() once. Fails (with a message
    // naming the full path and the reason) when the file is missing, is not a
    // SQLite database, lacks the three tables, is in use by another program, or
    // cannot be written: opening proves that a write can be made. A file made
    // before the journal existed gains it here, its other tables untouched;
    // one whose journal has other columns is refused.
    static bool openShared(QString* error, OpenFailure* why = nullptr);
    static bool isSharedOpen();
    // Whether the program's ledger is on a server: clgl.conn is in the
    // program directory.
    static bool isServer();
    // The shared connection (opening it on first use).
    static QSqlDatabase shared();
    static void closeShared();
    // A copy of the shared connection kept by a result (a grid's rows): its
    // lost server session is opened anew as shared() would, under the rules
    // of a lost session. Any other connection is left as it is.
    static void reopenIfLost(QSqlDatabase& db);

    // The connection for a database path: the shared one when the path is the
    // program's database, otherwise a connection of its own kept for that path.
    static QSqlDatabase forPath(const QString& path, QString* error = nullptr);

    // A connection of its own under the given name (closed by closeOwn).
    static QSqlDatabase openOwn(const QString& path, const QString& connectionName, QString* error);
    static void closeOwn(const QString& connectionName);

    // A connection of its own to a server database (the tools', the tests').
    // The message names host, port and database and gives the server's words.
    static QSqlDatabase openServer(const ServerConfig& config, const QString& connectionName, QString* error);
    // Makes the schema in an empty server database; refuses one that holds
    // any of the three tables.
    static bool createOnServer(QSqlDatabase& db, QString* error);

    // Creates a new database file with the schema. Refuses an existing file.
    // The file is readable and writable by its owner only.
    static bool createNew(const QString& path, QString* error);

    // Milliseconds an action waits for another program's lock (StoreWait.h).
    static constexpr int kBusyTimeoutMs = 5000;
};
