/*
 * A process-wide string, when not empty, overrides the executable's folder.
 */
#include "ProgramDir.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString g_dirForTests;
}

QString ProgramDir()
{
    if (!g_dirForTests.isEmpty())
        return g_dirForTests;
    // Qt gives an empty path until a QCoreApplication exists.
    return QCoreApplication::applicationDirPath();
}

void SetProgramDirForTests(const QString& dir)
{
    g_dirForTests = dir;
}
