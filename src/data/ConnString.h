#pragma once
#include <QString>

// clgl.mdb in the program directory, with the platform's separators
// (never a doubled separator at the root of a drive).
QString DatabasePath();

// pic/ in the program directory, with the platform's separators.
QString PhotoDirPath();

// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<DatabasePath()>;Persist Security Info=False",
// built anew at every call.
QString ConnString();

// The file named by the "Data Source=" part of a connection text (empty if none).
QString DataSourceOf(const QString& connectionText);
