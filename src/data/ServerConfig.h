#pragma once
// The server ledger: clgl.conn in the program directory names a PostgreSQL
// database by one libpq connection string (lines starting with "#" are
// comments). Without the file the ledger is clgl.mdb. The file never holds a
// password: libpq takes one only from its password file.
#include <QString>
#include <optional>

struct ServerConfig {
    QString conninfo;   // the connection string, comments and line breaks removed
    QString host;       // as libpq will use them (its defaults where the file says nothing)
    QString port;
    QString dbname;
    QString user;

    // "主机 H，端口 P，数据库 D" for messages.
    QString described() const;
};

// clgl.conn in the program directory, with the platform's separators.
QString ConnFilePath();
bool HasConnFile();

// Checks a connection string with libpq's own parser: unknown keys, bad
// quoting and a password are refused (the reason in *error, in the operator's
// words).
std::optional<ServerConfig> ParseConninfo(const QString& conninfo, QString* error);

// Reads and checks clgl.conn at path: refused when it cannot be read, when
// group or others may write it, when it holds a password or does not parse.
// The message names the file.
std::optional<ServerConfig> ReadConnFile(const QString& path, QString* error);

// The connection string with its user replaced by user (added when it names
// none), as libpq's key='value' pairs: the owner's connection string made
// into the desks'.
QString ConninfoAsUser(const QString& conninfo, const QString& user);

// Writes clgl.conn (mode 0600) with the connection string under a comment
// line; refuses a path where a file is.
bool WriteConnFile(const QString& path, const QString& conninfo, QString* error);
