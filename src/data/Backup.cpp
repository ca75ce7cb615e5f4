/*
 * Writes a backup of a database file, or of the program's ledger through its store engine, and
 * builds the once-a-day automatic backup on top of that. BackupDatabase has the engine fill a
 * temporary file in the target folder, flushes it and renames it into place. MakeAutoBackup reads
 * the settings, calls BackupDatabase, prunes old automatic files and then journals the result.
 * Settings and the last failure text share one ini file, which is how a failure at one exit
 * reaches TakeAutoBackupFailure later. File names carry the state: a day counts as done when its
 * file exists, and pruning goes by the date in the name.
 */
#include "Backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>
#include <algorithm>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "Clock.h"
#include "Database.h"
#include "ConnString.h"
#include "DateText.h"
#include "Journal.h"
#include "ProgramDir.h"
#include "StoreEngine.h"
#include "StoreFailure.h"

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A failed system call in the operator's words, then the system's own.
QString systemReason(int code)
{
    const StoreFailure failure = ClassifySystemError(code);
    // These two classes have no wording of their own to put in front, so the system's text stands
    // alone.
    if (failure == StoreFailure::Other || failure == StoreFailure::None)
        return systemError(code);
    return StoreFailureReason(failure) + QStringLiteral("（") + systemError(code) + QStringLiteral("）");
}

// Flushes a written file to the disk.
bool syncFile(const QString& path, QString* why)
{
    QFile file(path);
    // ReadWrite opens the file without truncating it; WriteOnly alone would empty the finished
    // copy.
    if (!file.open(QIODevice::ReadWrite)) {
        *why = file.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    const bool ok = ::_commit(file.handle()) == 0;
#else
    const bool ok = ::fsync(file.handle()) == 0;
#endif
    // errno is read before close(), which may overwrite it.
    if (!ok)
        *why = systemReason(errno);
    file.close();
    return ok;
}

// Puts the written copy in place of the target in one step, replacing a file
// of that name (never remove-then-rename: an earlier backup survives a failure).
bool replaceFile(const QString& from, const QString& to, QString* why)
{
#ifdef Q_OS_WIN
    const std::wstring f = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring t = QDir::toNativeSeparators(to).toStdWString();
    // WRITE_THROUGH makes the call return only once the move is on the disk, which is why
    // syncFolder has nothing to do on Windows.
    if (!::MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *why = QStringLiteral("系统错误 %1").arg(::GetLastError());
        return false;
    }
    return true;
#else
    // rename() replaces the target atomically only within one file system, so the temporary file
    // has to lie in the target's own folder.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *why = systemReason(errno);
        return false;
    }
    return true;
#endif
}

// Makes the rename itself lasting (POSIX); a folder that cannot be synced is
// no reason to fail a backup that is already in place.
void syncFolder(const QString& folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

} // namespace

QString SystemFailureReason(int code)
{
    return systemReason(code);
}

QString BackupFileName(const QDate& day)
{
    return QStringLiteral("clgl") + DateDisplayText(day) + StoreEngine::ofLedger().backupExtension();
}

QString BackupFileName(const QDate& day, const QTime& time)
{
    return QStringLiteral("clgl") + DateDisplayText(day) + QLatin1Char('-') + time.toString(QStringLiteral("HHmmss"))
        + StoreEngine::ofLedger().backupExtension();
}

bool BackupDatabase(const QString& sourcePath, const QString& folder, const QString& fileName, QString* reason,
                    const ProgressFn& progress, bool* cancelled)
{
    // The engine reports a stop here because the caller's cancelled may be null; the caller's flag
    // is cleared first so that an old true cannot be taken for this run's.
    bool stopped = false;
    if (cancelled)
        *cancelled = false;
    QString why;
    // why is captured by reference, so each call joins on whatever the step just before left in
    // it. It returns false so that callers can return its result directly.
    auto fail = [&](const QString& what) {
        if (reason)
            *reason = why.isEmpty() ? what : what + QStringLiteral("：") + why;
        return false;
    };

    const QFileInfo dir(folder);
    if (!dir.exists())
        return fail(QStringLiteral("文件夹不存在"));
    if (!dir.isDir())
        return fail(QStringLiteral("这不是一个文件夹"));
    const QString target = QDir(dir.absoluteFilePath()).filePath(fileName);
    // A file cannot be renamed over a folder, so this is settled before the long copy starts.
    if (QFileInfo(target).isDir())
        return fail(QStringLiteral("已有同名的文件夹 %1").arg(fileName));

    // An empty file of our own under a name no one else uses; QTemporaryFile
    // creates it readable and writable by its owner only and removes it again
    // unless the copy has been put in place.
    QTemporaryFile temp(QDir(dir.absoluteFilePath()).filePath(fileName + QStringLiteral(".XXXXXX.tmp")));
    if (!temp.open()) {
        why = temp.errorString();
        return fail(QStringLiteral("无法在此文件夹中建立文件"));
    }
    const QString tempPath = temp.fileName();
    temp.close();

    // The program's ledger is backed up by its engine (the server's ledger
    // dumped by the server's own tool); any other file is copied.
    const bool ledger = QFileInfo(sourcePath).absoluteFilePath() == QFileInfo(DatabasePath()).absoluteFilePath();
    const StoreEngine& engine = ledger ? StoreEngine::ofLedger() : StoreEngine::file();
    if (!engine.backupInto(sourcePath, tempPath, progress, &stopped, &why)) {
        // A stop by the operator also comes back as false; stopped tells it apart from a real
        // failure.
        if (stopped) {
            if (cancelled)
                *cancelled = true;
            return fail(QStringLiteral("备份已取消"));
        }
        return fail(engine.backupFailed());
    }
    // Owner only where the file system keeps such rights (not on a FAT stick).
    QFile::setPermissions(tempPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The data must reach the disk before the rename: otherwise a power cut could leave the target
    // name on an incomplete file after the earlier backup was replaced.
    if (!syncFile(tempPath, &why))
        return fail(QStringLiteral("无法把备份写入磁盘"));
    if (!replaceFile(tempPath, target, &why))
        return fail(QStringLiteral("无法建立备份文件 %1").arg(fileName));
    // Switched off only after the rename has succeeded; on every earlier return the destructor
    // deletes the temporary file.
    temp.setAutoRemove(false);
    syncFolder(dir.absoluteFilePath());
    return true;
}

namespace {

const QString kFolderKey = QStringLiteral("AutoBackup/folder");
const QString kCountKey = QStringLiteral("AutoBackup/count");
const QString kFailureKey = QStringLiteral("AutoBackup/lastFailure");
// The pattern in AutoBackupDay spells this mark out again, so the two must change together.
const QString kAutoMark = QStringLiteral("-自动");

QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

void keepFailure(const QString& text)
{
    // There is one slot: a new text replaces an earlier one that has not been told yet.
    QSettings settings(AutoBackupSettingsPath(), QSettings::IniFormat);
    settings.setValue(kFailureKey, text);
    settings.sync();
}

// The automatic backups in folder of the store's kind, oldest first.
QList<QPair<QDate, QString>> autoBackupsIn(const QString& folder)
{
    QList<QPair<QDate, QString>> found;
    const QString ext = StoreEngine::ofLedger().backupExtension();
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QDate day = AutoBackupDay(f.fileName());
        // AutoBackupDay accepts both extensions, but only files of the current store's kind are
        // counted and pruned: with a .dump ledger, .mdb backups in the same folder stay.
        if (day.isValid() && f.fileName().endsWith(ext))
            found.append({day, f.absoluteFilePath()});
    }
    // Sorted by date first, then path. Sorting by name would go wrong because days are not padded:
    // as text, 2006-11-10 comes before 2006-11-5.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

QString AutoBackupSettingsPath()
{
    return QDir(ProgramDir()).filePath(QStringLiteral("autobackup.ini"));
}

AutoBackupSettings ReadAutoBackupSettings()
{
    const QSettings settings(AutoBackupSettingsPath(), QSettings::IniFormat);
    AutoBackupSettings out;
    out.folder = settings.value(kFolderKey).toString();
    bool ok = false;
    const int count = settings.value(kCountKey).toInt(&ok);
    // A missing, non-numeric or out-of-range count leaves the default: 0 or 1000 in the file reads
    // as 10. Writing clamps instead, so 1000 is stored as 999.
    if (ok && count >= 1 && count <= kMaxAutoBackupCount)
        out.count = count;
    return out;
}

bool WriteAutoBackupSettings(const AutoBackupSettings& s, QString* error)
{
    QSettings settings(AutoBackupSettingsPath(), QSettings::IniFormat);
    settings.setValue(kFolderKey, s.folder);
    settings.setValue(kCountKey, std::clamp(s.count, 1, kMaxAutoBackupCount));
    // sync() forces the write now, so that status() can show whether it failed.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error =
                QStringLiteral("无法保存自动备份的设置：不能写入文件 %1。").arg(shownPath(AutoBackupSettingsPath()));
        return false;
    }
    return true;
}

QString AutoBackupFileName(const QDate& day)
{
    return QStringLiteral("clgl") + DateDisplayText(day) + kAutoMark + StoreEngine::ofLedger().backupExtension();
}

QDate AutoBackupDay(const QString& fileName)
{
    static const QRegularExpression form(QStringLiteral("^clgl(\\d{4})-(\\d{1,2})-(\\d{1,2})-自动\\.(mdb|dump)$"));
    const QRegularExpressionMatch m = form.match(fileName);
    if (!m.hasMatch())
        return {};
    // The date is rebuilt into a name and compared with the part before the dot.
    // clgl2006-2-30-自动.mdb fails as a date; clgl2006-11-05-自动.mdb is a real date but is written
    // with 5, so it is rejected too and never pruned.
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Only the name this program writes for that day.
    return day.isValid()
            && QStringLiteral("clgl") + DateDisplayText(day) + kAutoMark == fileName.section(QLatin1Char('.'), 0, 0)
        ? day
        : QDate();
}

AutoBackupOutcome MakeAutoBackup(QString* made, const ProgressFn& progress)
{
    const AutoBackupSettings settings = ReadAutoBackupSettings();
    if (settings.folder.isEmpty())
        return AutoBackupOutcome::NotSet;
    const QString folder = settings.folder;
    // The name is fixed once, so the check below and the copy agree even if midnight passes in
    // between.
    const QString fileName = AutoBackupFileName(Today());
    const QString path = QDir(folder).filePath(fileName);
    if (QFileInfo(path).isFile())
        return AutoBackupOutcome::AlreadyToday;

    const QString when = Now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QString reason;
    // No cancelled flag is passed, so a stop through progress ends as Failed too, with the
    // cancellation as the reason kept.
    if (!BackupDatabase(DatabasePath(), folder, fileName, &reason, progress)) {
        keepFailure(QStringLiteral("%1 退出程序时的自动备份没有做成：不能在文件夹 %2 中建立备份 %3。\n原因：%4\n"
                                   "请检查这个文件夹（系统管理——数据备份），或者手工备份一次。")
                        .arg(when, shownPath(folder), fileName, reason));
        return AutoBackupOutcome::Failed;
    }
    const QString shown = shownPath(QFileInfo(path).absoluteFilePath());
    if (made)
        *made = shown;

    // The oldest automatic backups beyond the count go; nothing else does.
    QStringList notRemoved;
    const auto backups = autoBackupsIn(folder);
    // Removes from the oldest end until count files remain: with 12 backups and a count of 10, i
    // is 0 and 1. The count is at least 1, so the last entry is never removed.
    for (qsizetype i = 0; i + settings.count < backups.size(); ++i)
        if (!QFile::remove(backups.at(i).second))
            notRemoved << shownPath(backups.at(i).second);

    StoreError error;
    // Recorded even when an old file could not be removed, since the backup itself exists.
    const bool journalled = Journal::Record(
        {JournalAction::BackupMade, QString(), -1, QString(),
         Journal::ValuesText({{QStringLiteral("文件"), shown}, {QStringLiteral("方式"), QStringLiteral("自动")}})},
        &error);
    // The backup is in place and *made is set, yet the outcome is Failed so that the operator
    // hears of the problem. When both went wrong, the text names the journal.
    if (!journalled || !notRemoved.isEmpty()) {
        QString text = QStringLiteral("%1 退出程序时已自动备份到 %2，").arg(when, shown);
        if (!journalled)
            text += QStringLiteral("但这次备份无法记入操作日志：%1").arg(StoreFailureText(error, StoreAccess::Read));
        else
            text += QStringLiteral("但旧的自动备份无法删除：%1").arg(notRemoved.join(QStringLiteral("，")));
        keepFailure(text);
        return AutoBackupOutcome::Failed;
    }
    return AutoBackupOutcome::Made;
}

QString TakeAutoBackupFailure()
{
    if (!QFileInfo::exists(AutoBackupSettingsPath()))
        return {};
    QSettings settings(AutoBackupSettingsPath(), QSettings::IniFormat);
    const QString text = settings.value(kFailureKey).toString();
    // The file is written only when there was a text to forget.
    if (!text.isEmpty()) {
        settings.remove(kFailureKey);
        settings.sync();
    }
    return text;
}
