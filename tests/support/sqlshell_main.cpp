// Another program on the ledger file for the tests of two desks at once: the
// few commands of the sqlite3 shell that OtherProgram writes (SQL statements,
// .bail on, .print, .shell sleep), on a connection prepared as the program
// prepares its own (the journal's functions), so that its changes are
// journalled as another desk's are. Reads the script from standard input.
#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <sqlite3.h>
#include <string>

#include "SqliteEngine.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: tavrisk_test_sqlshell FILE\n", stderr);
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    PrepareLedgerHandle(db);
    std::string line, pending;
    bool bail = false;
    int rc = 0;
    while (std::getline(std::cin, line)) {
        if (pending.empty() && !line.empty() && line[0] == '.') {
            if (line.rfind(".bail on", 0) == 0) {
                bail = true;
            } else if (line.rfind(".print ", 0) == 0) {
                std::printf("%s\n", line.substr(7).c_str());
                std::fflush(stdout);
            } else if (line.rfind(".shell sleep ", 0) == 0) {
                QThread::msleep(static_cast<unsigned long>(std::stod(line.substr(13)) * 1000));
            }
            continue;
        }
        pending += line + "\n";
        if (!sqlite3_complete(pending.c_str()))
            continue;
        char* message = nullptr;
        if (sqlite3_exec(db, pending.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::fprintf(stderr, "Error: %s\n", message ? message : "?");
            sqlite3_free(message);
            rc = 1;
            if (bail)
                break;
        }
        pending.clear();
    }
    sqlite3_close(db);
    return rc;
}
