#pragma once
#include <QString>

// The program's own directory: the folder of the executable. Tests point it at
// a temporary folder.
QString ProgramDir();
void SetProgramDirForTests(const QString& dir);   // empty returns to the executable's folder
