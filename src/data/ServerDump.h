#pragma once
// The server ledger's backup: pg_dump in its custom format (restored with
// pg_restore), the store's own kind of copy as the file's is SQLite's.
#include <QString>

#include "Progress.h"
#include "ServerConfig.h"

// pg_dump of the machine: on the search path, else PostgreSQL 15's own
// folder; empty when there is none.
QString PgDumpProgram();
// Tests name the program to use instead ("" stands for a machine without
// one); a null string returns to the search.
void SetPgDumpProgramForTests(const QString& program);

// Writes the whole database of config to path (an existing empty file of
// ours). progress gets the bytes written against the size of the ledger's
// tables on the server (the dump, compressed, is smaller: the figure is
// reported whole at the end); when it answers false pg_dump is ended and
// *cancelled set. False with the reason in *why: no pg_dump (and the package
// to install), or pg_dump's own words.
bool DumpServerLedger(const ServerConfig& config, const QString& path, const ProgressFn& progress = {},
                      bool* cancelled = nullptr, QString* why = nullptr);
