/*
 * Runs the named report queries on a connection separate from the rest of the program.
 * Construction fills the commands with whole-table selects and opens the connection; a report may
 * then swap a command's select before fetch runs it and converts the values by column type. A
 * failed open is kept as text and handed out by later fetches.
 */
#include "DataEnvironment1.h"

#include <QSqlError>
#include <QSqlRecord>

#include "ConnString.h"
#include "Database.h"
#include "RecordView.h"
#include "Schema.h"
#include "StoreFailure.h"

namespace {

// The select names a table and no columns, which fetch takes to mean every column of that table.
DataCommand StoredCommand(const QString& name, const QString& table)
{
    DataCommand c;
    c.name = name;
    c.type = CommandType::Table;
    c.storedText = QStringLiteral("select * from ") + table;
    c.select.table = table;
    return c;
}

} // namespace

DataEnvironment1::DataEnvironment1()
    : m_connectionText(ConnString())
{
    m_commands = {StoredCommand(QStringLiteral("Command1"), QStringLiteral("cyry")),
                  StoredCommand(QStringLiteral("Command2"), QStringLiteral("sf")),
                  StoredCommand(QStringLiteral("Command3"), QStringLiteral("sf")),
                  StoredCommand(QStringLiteral("Command4"), QStringLiteral("sf"))};
    m_db = Database::openOwn(DataSourceOf(m_connectionText), connectionName(), &m_openError);
    // Falls back on the driver's message so that a failed open has a reason to show where the
    // driver gives one.
    if (!m_db.isOpen() && m_openError.isEmpty())
        m_openError = m_db.lastError().text();
}

DataEnvironment1::~DataEnvironment1()
{
    // Qt expects no handle to a connection to remain when it is removed, so the member lets go
    // first. Copies obtained from connection1() should be gone by then too.
    m_db = QSqlDatabase();
    Database::closeOwn(connectionName());
}

QString DataEnvironment1::connectionName()
{
    return QStringLiteral("DataEnvironment1.Connection1");
}

bool DataEnvironment1::isOpen() const
{
    return m_db.isValid() && m_db.isOpen();
}

DataCommand* DataEnvironment1::command(const QString& dataMember)
{
    // Case is ignored because the reports ask for "command2" while the stored name is "Command2".
    for (DataCommand& c : m_commands)
        if (c.name.compare(dataMember, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const DataCommand* DataEnvironment1::command(const QString& dataMember) const
{
    return const_cast<DataEnvironment1*>(this)->command(dataMember);
}

void DataEnvironment1::setCommandText(const QString& dataMember, const Select& select)
{
    // An unknown name changes nothing here; the error appears when fetch is called with it.
    if (DataCommand* c = command(dataMember)) {
        c->type = CommandType::Text;
        c->select = select;
        c->replaced = true;
    }
}

// The caller's data is written only after the last row has been read, so a failure at any step
// leaves it as it was. A null error pointer is accepted, a null out is not.
bool DataEnvironment1::fetch(const QString& dataMember, report::ReportData* out, QString* error) const
{
    const DataCommand* c = command(dataMember);
    if (!c) {
        if (error) *error = QStringLiteral("数据环境中没有命令 %1").arg(dataMember);
        return false;
    }
    if (!isOpen()) {
        if (error) *error = m_openError.isEmpty() ? QStringLiteral("数据库连接未打开") : m_openError;
        return false;
    }
    QueryControl control;
    control.setDatabase(m_db);
    control.setQuery(c->select);
    if (!control.refresh()) {
        if (error) *error = StoreFailureText(control.failure(), StoreAccess::Read);
        return false;
    }
    const QString table = c->select.table;
    const QStringList fields = c->select.columns.isEmpty() ? ColumnNames(table) : c->select.columns;
    // Types are looked up once per column, before the rows. Field, type and record value are then
    // matched by position alone.
    QList<ColumnType> types;
    for (const QString& f : fields)
        types << TypeOfColumn(table, f);

    report::ReportData data;
    data.dataMember = dataMember;
    data.fields = fields;
    data.rows.reserve(control.rowCount());
    const bool ok = control.forEach(fields, [&](const QSqlRecord& record) {
        QVariantList row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row << ValueFromStore(types.at(i), record.value(i));
        data.rows.append(row);
    });
    if (!ok) {
        if (error) *error = StoreFailureText(control.failure(), StoreAccess::Read);
        return false;
    }
    *out = std::move(data);
    return true;
}
