/*
 * Lists drive roots and finds which of them holds a path. Both sides of a match go through
 * resolved() and are compared under pathCase(), but the caller gets the drive back in its own
 * spelling.
 */
#include "Drives.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

DriveListHandler g_drives;

Qt::CaseSensitivity pathCase()
{
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

// A path as compared: absolute, cleaned, links resolved where it exists.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

bool isUnder(const QString& path, const QString& root)
{
    if (path.compare(root, pathCase()) == 0)
        return true;
    // The added slash keeps /mnt/usb2 from counting as under /mnt/usb; a root such as / already
    // ends in one.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix, pathCase());
}

} // namespace

QStringList ListDrives()
{
    QStringList roots;
    if (g_drives) {
        roots = g_drives();
    } else {
#ifdef Q_OS_WIN
        for (const QFileInfo& drive : QDir::drives())
            roots << drive.absoluteFilePath();
#else
        roots << QDir::rootPath();
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
            if (volume.isValid() && QFileInfo(volume.rootPath()).isDir())   // not a file mounted on a file
                roots << volume.rootPath();
#endif
    }
    roots.removeDuplicates();
    roots.sort();
    return roots;
}

void SetDriveListForTests(DriveListHandler handler)
{
    g_drives = std::move(handler);
}

QString DriveOf(const QString& path, const QStringList& drives)
{
    const QString p = resolved(path);
    QString best;
    int bestLength = -1;
    for (const QString& drive : drives) {
        const QString root = resolved(drive);
        // With / and /mnt/usb listed, /mnt/usb/a matches / (length 1), then /mnt/usb (length 8);
        // among equal lengths the first listed stays.
        if (root.size() > bestLength && isUnder(p, root)) {
            best = drive;
            bestLength = int(root.size());
        }
    }
    if (bestLength >= 0)
        return best;
    QString root = p;
    // Climbs until a folder is its own parent: /a/b gives /a, then /, where the loop ends.
    for (QString up = QFileInfo(root).path(); up != root; up = QFileInfo(root).path())
        root = up;
    return root;
}
