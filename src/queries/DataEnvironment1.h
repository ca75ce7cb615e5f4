#pragma once
// The report data environment: a connection of its own to clgl.mdb
// (Connection1), opened when the environment is created and closed when it is
// discarded, and four named commands whose texts the reports replace when they
// are built. Fresh commands hold their stored texts.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>

#include "QueryControl.h"
#include "ReportLayout.h"

enum class CommandType { Table, Text };

struct DataCommand {
    QString name;                        // Command1 .. Command4
    CommandType type = CommandType::Table;
    QString storedText;                  // the text the command starts with
    Select select;                       // what it runs
    bool replaced = false;               // set to a text of a report's build

    // The command's text: the stored text until a build replaces it.
    QString text() const { return replaced ? select.sql() : storedText; }
};

class DataEnvironment1 {
public:
    DataEnvironment1();                  // opens Connection1
    ~DataEnvironment1();                 // closes it
    DataEnvironment1(const DataEnvironment1&) = delete;
    DataEnvironment1& operator=(const DataEnvironment1&) = delete;

    static QString connectionName();     // the name Connection1 is kept under

    // Connection1: the connection text (the form of ConnString) and its state.
    QString connectionText() const { return m_connectionText; }
    bool isOpen() const;
    QString openError() const { return m_openError; }
    QSqlDatabase connection1() const { return m_db; }

    // A command by its data member ("command1" .. "command4", any letter case);
    // nullptr for any other name.
    DataCommand* command(const QString& dataMember);
    const DataCommand* command(const QString& dataMember) const;
    // Marks the command as a text command and gives it a new query.
    void setCommandText(const QString& dataMember, const Select& select);

    // Runs the command on Connection1 and hands back the rows, values as the
    // store reads them (dates as QDate, numbers as double). False and the
    // reason when the command is unknown or its query fails.
    bool fetch(const QString& dataMember, report::ReportData* out, QString* error) const;

private:
    QString m_connectionText;
    QSqlDatabase m_db;
    QString m_openError;
    std::array<DataCommand, 4> m_commands;
};
