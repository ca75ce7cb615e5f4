#pragma once
// The drives of the backup window's drive list. Tests replace the list, so
// that nothing they check depends on the machine's drives or mount table.
#include <QString>
#include <QStringList>
#include <functional>

// The drive letters where the system has them, else the root of the file
// system and the mounted volumes of the mount table (which may be empty or
// incomplete in a container or chroot). Sorted, each once.
QStringList ListDrives();

using DriveListHandler = std::function<QStringList()>;
// Replaces the list that ListDrives gives; an empty handler restores the system's.
void SetDriveListForTests(DriveListHandler handler);

// The drive among drives that holds path: the deepest root that the path (its
// links resolved where it exists) lies under, as it is written in drives.
// When none holds it, the root of the path itself ("/", or its drive letter).
QString DriveOf(const QString& path, const QStringList& drives);
