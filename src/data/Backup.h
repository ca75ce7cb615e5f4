#pragma once
// The database backup: the copy of the file or the dump of the server ledger
// (each engine's own, StoreEngine::backupInto),
// apart from the window that starts it.
#include <QDate>
#include <QString>
#include <QTime>

#include "Progress.h"

// The name of a backup made on a day: "clgl" + the day's display text + ".mdb"
// (clgl2006-11-5.mdb); ".dump" for the server ledger (clgl2006-11-5.dump).
QString BackupFileName(const QDate& day);
// The name of a second backup of the day, kept beside the first: the time of
// day follows the date (clgl2006-11-5-093015.mdb).
QString BackupFileName(const QDate& day, const QTime& time);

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

// --- Automatic backups ---
//
// An administrator names a folder and how many automatic backups to keep; the
// program then backs the ledger up when it ends, at most once a day, into that
// folder under AutoBackupFileName(Today()), and removes the oldest automatic
// backups beyond the count. Only files of that name form are ever removed: the
// manual backups and any other file in the folder stay. Each backup made is
// journalled (数据备份). The settings belong to this computer: autobackup.ini
// in the program directory, beside clgl.conn. A failure is kept there too and
// told at the next start.
//
// On a server ledger the backup is the server's dump, as the manual one is
// (BackupDatabase): each desk whose administrator has set a folder makes its
// own, once a day, when it ends.

inline constexpr int kDefaultAutoBackupCount = 10;
inline constexpr int kMaxAutoBackupCount = 999;

struct AutoBackupSettings {
    QString folder;                        // empty: no automatic backups
    int count = kDefaultAutoBackupCount;   // how many to keep, 1 to kMaxAutoBackupCount
};

// The settings file: autobackup.ini in the program directory.
QString AutoBackupSettingsPath();
AutoBackupSettings ReadAutoBackupSettings();
// False with the reason (naming the file) when it cannot be written.
bool WriteAutoBackupSettings(const AutoBackupSettings& settings, QString* error);

// The automatic backup of a day: "clgl" + the day's display text + "-自动" +
// the store's extension (clgl2006-11-5-自动.mdb).
QString AutoBackupFileName(const QDate& day);
// The day of an automatic backup's file name; invalid for any other name.
QDate AutoBackupDay(const QString& fileName);

enum class AutoBackupOutcome {
    NotSet,         // no folder set
    AlreadyToday,   // today's automatic backup is there already
    Made,           // made (and journalled), the oldest beyond the count removed
    Failed,         // not made, or made and not journalled: the failure is kept for the next start
};

// The automatic backup at the program's end. *made gets the file's path when
// one was made; progress as BackupDatabase has it.
AutoBackupOutcome MakeAutoBackup(QString* made = nullptr, const ProgressFn& progress = {});

// The message about the last automatic backup's failure, once: it is
// forgotten as it is handed over (empty: nothing to tell).
QString TakeAutoBackupFailure();
