#pragma once
// The server ledger's backup: pg_dump in its custom format (restored with
// pg_restore), the store's own kind of copy as the file's is SQLite's.
#include <QString>

#include "ServerConfig.h"

// pg_dump of the machine: on the search path, else PostgreSQL 15's own
// folder; empty when there is none.
QString PgDumpProgram();

// Writes the whole database of config to path (an existing empty file of
// ours). False with the reason in *why: no pg_dump (and the package to
// install), or pg_dump's own words.
bool DumpServerLedger(const ServerConfig& config, const QString& path, QString* why);
