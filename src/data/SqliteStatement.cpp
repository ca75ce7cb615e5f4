/*
 * Compiles one SQL text on a raw SQLite handle, binds values to it, steps through its rows and
 * reads their columns as variants or as bare cells. The usual round is bind(), then bindCells()
 * for further placeholders if wanted, then next() until it returns false; the column readers need
 * a current row, so they belong after a next() that returned true. A prepare, bind or step that
 * fails goes through fail(), whose saved code and message failure() later classifies. The
 * connection is borrowed and must outlive this object, which finalizes only its own statement.
 */
#include "SqliteStatement.h"

#include <QByteArray>
#include <QDateTime>
#include <QTime>
#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql)
    : m_db(db)
{
    // Without a handle there is no connection to ask for a message, so code and text are set by
    // hand and fail() is not used.
    if (!db) {
        m_error = QStringLiteral("no SQLite connection");
        m_code = SQLITE_MISUSE;
        return;
    }
    // The length passed on is in UTF-8 bytes, not characters: "合计" counts 2 in the QString and 6
    // here.
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // The message is copied before the finalize, since a later SQLite call on the connection
        // may replace it.
        fail(rc);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

void SqliteStatement::fail(int code)
{
    // Nothing clears these fields again, so after one failed bind or step ok() stays false for the
    // life of the object.
    m_code = code;
    m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xff gives 10, SQLITE_IOERR. For other failures the errno is set to 0, so that an older one
    // is not taken for the cause.
    m_systemErrno = (code & 0xff) == SQLITE_IOERR ? sqlite3_system_errno(m_db) : 0;
}

StoreError SqliteStatement::failure() const
{
    if (m_error.isEmpty())
        return {};
    StoreFailure f = ClassifySqliteResult(m_code, m_systemErrno);
    if (f == StoreFailure::None)
        f = StoreFailure::Other;   // an error all the same
    return StoreError{f, m_error};
}

SqliteStatement::~SqliteStatement()
{
    // Finalizing a null pointer does nothing, so a statement that never compiled needs no test.
    sqlite3_finalize(m_stmt);
}

// With at 3, first 1 and count 2, placeholders 3 and 4 take columns 1 and 2. SQLite refuses a bind
// on a statement that was stepped and not reset, so call reset() or bind() between two rounds.
bool SqliteStatement::bindCells(int at, const SqliteStatement& row, int first, int count)
{
    if (!m_stmt || !row.m_stmt)
        return false;
    for (int c = 0; c < count; ++c) {
        const int rc = sqlite3_bind_value(m_stmt, at + c, sqlite3_column_value(row.m_stmt, first + c));
        if (rc != SQLITE_OK) {
            fail(rc);
            return false;
        }
    }
    return true;
}

bool SqliteStatement::bindCells(int at, const Cell* cells, int count)
{
    if (!m_stmt)
        return false;
    for (int c = 0; c < count; ++c) {
        const Cell& v = cells[c];
        int rc = SQLITE_OK;
        switch (v.type) {
        case SQLITE_INTEGER:
            rc = sqlite3_bind_int64(m_stmt, at + c, v.integer);
            break;
        case SQLITE_FLOAT:
            rc = sqlite3_bind_double(m_stmt, at + c, v.real);
            break;
        case SQLITE_TEXT:
            // A null pointer would bind NULL, so a text without bytes is given "" and stays a
            // text. SQLITE_TRANSIENT makes SQLite copy the bytes, which the source statement may
            // drop at its next step.
            rc = sqlite3_bind_text(m_stmt, at + c, v.bytes ? v.bytes : "", v.size, SQLITE_TRANSIENT);
            break;
        case SQLITE_BLOB:
            // An empty blob is a blob, not "no value" (a null pointer binds a null).
            rc = v.size > 0 ? sqlite3_bind_blob(m_stmt, at + c, v.bytes, v.size, SQLITE_TRANSIENT)
                            : sqlite3_bind_zeroblob(m_stmt, at + c, 0);
            break;
        // Takes SQLITE_NULL and also the type 0 of a Cell that was never filled.
        default:
            rc = sqlite3_bind_null(m_stmt, at + c);
            break;
        }
        if (rc != SQLITE_OK) {
            fail(rc);
            return false;
        }
    }
    return true;
}

bool SqliteStatement::bind(const QVariantList& values)
{
    if (!m_stmt)
        return false;
    // The reset comes first because bindings cannot change on a stepped statement; its result only
    // repeats the last step's failure. Clearing then makes placeholders past the list NULL instead
    // of the previous round's values: with 5 placeholders and 3 values, 4 and 5 are NULL until
    // bindCells() fills them.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        const int at = i + 1;
        int rc = SQLITE_OK;
        const int type = v.metaType().id();
        // Tested before isNull(), because a null QString would otherwise go in as NULL.
        if (type == QMetaType::QString) {
            // An empty text is a text, not "no value".
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        } else if (v.isNull()) {
            rc = sqlite3_bind_null(m_stmt, at);
        } else {
            switch (type) {
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(m_stmt, at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Bool:
            case QMetaType::Int:
                rc = sqlite3_bind_int(m_stmt, at, v.toInt());
                break;
            // An unsigned value may exceed int, as 3000000000 does, so it is bound as 64 bits.
            case QMetaType::UInt:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(m_stmt, at, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(m_stmt, at, v.toDouble());
                break;
            // Types without a case of their own are stored as text; a time of 9:05 becomes
            // "09:05:00.000".
            default: {
                QString s;
                if (type == QMetaType::QDateTime)
                    s = v.toDateTime().toString(Qt::ISODateWithMs);
                else if (type == QMetaType::QTime)
                    s = v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
                else
                    s = v.toString();
                const QByteArray t = s.toUtf8();
                rc = sqlite3_bind_text(m_stmt, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) {
            fail(rc);
            return false;
        }
    }
    return true;
}

void SqliteStatement::reset()
{
    // A SELECT left halfway would otherwise keep its read open in SQLite.
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

// Stop at the first false: SQLite restarts a finished statement by itself, so one more call would
// run it again.
bool SqliteStatement::next()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail(rc);
    return false;
}

int SqliteStatement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

qint64 SqliteStatement::int64(int column) const
{
    // SQLite converts what is not an integer, and NULL reads as 0; type() tells the two apart.
    return sqlite3_column_int64(m_stmt, column);
}

int SqliteStatement::type(int column) const
{
    // Ask this before a read that converts, such as bytes() on a number, since the type is
    // undefined afterwards.
    return sqlite3_column_type(m_stmt, column);
}

const char* SqliteStatement::bytes(int column, int* size) const
{
    // For text the pointer first, then the size (the order SQLite asks for).
    const char* p = sqlite3_column_type(m_stmt, column) == SQLITE_BLOB
        ? static_cast<const char*>(sqlite3_column_blob(m_stmt, column))
        : reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    *size = sqlite3_column_bytes(m_stmt, column);
    return p;
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QVariant SqliteStatement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB: {
        int n = 0;
        const char* p = bytes(column, &n);
        return QVariant(QByteArray(p, n));
    }
    case SQLITE_NULL:
        // The storage class says nothing of the declared type, so a NULL in a column of whatever
        // type comes back as a null QString variant.
        return QVariant(QMetaType::fromType<QString>());
    default: {
        int n = 0;
        const char* p = bytes(column, &n);
        return QVariant(QString::fromUtf8(p, n));
    }
    }
}

SqliteStatement::Cell SqliteStatement::cell(int column) const
{
    // One call on the statement (each takes the connection's lock), then the
    // value itself, which needs none: the connection is only ever used from
    // the thread that runs this pass.
    sqlite3_value* v = sqlite3_column_value(m_stmt, column);
    Cell c;
    // The type decides which members are filled; the others keep their defaults, so read type
    // before the rest.
    c.type = sqlite3_value_type(v);
    switch (c.type) {
    case SQLITE_INTEGER:
        c.integer = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        c.real = sqlite3_value_double(v);
        break;
    case SQLITE_BLOB:
        c.bytes = static_cast<const char*>(sqlite3_value_blob(v));
        c.size = sqlite3_value_bytes(v);
        break;
    case SQLITE_TEXT:
        c.bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
        c.size = sqlite3_value_bytes(v);
        break;
    default:
        break;
    }
    return c;
}
