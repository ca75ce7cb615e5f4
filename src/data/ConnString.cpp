/*
 * Builds the database and photo paths from the program directory, and composes a connection text
 * or takes the file name back out of one.
 */
#include "ConnString.h"

#include <QDir>

#include "ProgramDir.h"

QString DatabasePath()
{
    // QDir::filePath joins with one separator, also at the root of a drive.
    return QDir::toNativeSeparators(QDir(ProgramDir()).filePath(QStringLiteral("clgl.mdb")));
}

QString PhotoDirPath()
{
    return QDir::toNativeSeparators(QDir(ProgramDir()).filePath(QStringLiteral("pic")));
}

QString ConnString()
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + DatabasePath()
        + QStringLiteral(";Persist Security Info=False");
}

QString DataSourceOf(const QString& connectionText)
{
    const QString key = QStringLiteral("Data Source=");
    const int start = connectionText.indexOf(key, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const int from = start + key.size();
    // With no closing semicolon, -1 makes mid take the rest: "Data Source=a.mdb" and "Data
    // Source=a.mdb;X=1" both give "a.mdb".
    const int end = connectionText.indexOf(QLatin1Char(';'), from);
    return connectionText.mid(from, end < 0 ? -1 : end - from).trimmed();
}
