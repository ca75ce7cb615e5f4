#pragma once
// The database backup: the copy of the file or the dump of the server ledger
// (each engine's own, StoreEngine::backupInto),
// apart from the window that starts it.
#include <QDate>
#include <QString>

#include "Progress.h"

// The name of a backup made on a day: "clgl" + the day's display text + ".mdb"
// (clgl2006-11-5.mdb); ".dump" for the server ledger (clgl2006-11-5.dump).
QString BackupFileName(const QDate& day);

// Copies the database file at sourcePath into folder under fileName.
//
// The copy is a consistent snapshot: a child process copies the file's bytes
// while a connection of the backup's own holds SQLite's read lock, so no
// writer can change them meanwhile (the online backup for a WAL database).
// The live file is never opened by this process outside SQLite, so the locks
// of the program's own connections stay as they are, and the shared
// connection may stay open with grids and views on it. It is written under a temporary name in the target
// folder, flushed to disk and then renamed over any file of that name in one
// step: a backup that fails leaves no file behind and an earlier backup of that
// name untouched. The copy is readable and writable by its owner only where the
// file system keeps such rights; where it does not, the backup still succeeds.
//
// progress gets the bytes copied against the file's size; when it answers
// false the copy stops, nothing is put in place (an earlier backup stays as
// it was, no temporary file is left) and *cancelled is set.
//
// The program's ledger on a server is dumped by pg_dump in its custom format
// into the same temporary file, then put in place the same way; its
// progress is the dump's bytes against the database's size.
//
// Returns false with the reason in *reason (a short Chinese text naming the
// cause, a full disk among them, followed by the system's own words).
bool BackupDatabase(const QString& sourcePath, const QString& folder, const QString& fileName,
                    QString* reason = nullptr, const ProgressFn& progress = {}, bool* cancelled = nullptr);

// The ledger file's consistent copy into target (an empty file of ours), as
// BackupDatabase makes it (SqliteBackup.cpp); the engine of the file calls it.
bool SnapshotLedgerFile(const QString& sourcePath, const QString& target, const ProgressFn& progress = {},
                        bool* cancelled = nullptr, QString* why = nullptr);

// A failed system call in the operator's words, then the system's own.
QString SystemFailureReason(int code);
