#pragma once
// A query control (the Adodc of a window): one select on one table with bound
// values, over the file named by a connection text. It feeds a grid through
// PagedQueryModel, which pages by keyset (fetchPage: the rows whose key is
// greater than afterKey, in key order, at most limit), so no statement stays
// open between pages. The count is one COUNT(*); a pass over
// the rows (a total) runs one statement and finishes it at once.
#include <QDate>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

#include "KeyList.h"
#include "Progress.h"
#include "StoreFailure.h"

struct Select {
    QString table;
    QStringList columns;      // named columns in order; empty means all named columns
    QString where;            // fixed SQL text with ? placeholders, never built from typed values
    QVariantList binds;       // the values for the placeholders
    bool distinct = false;    // distinct combinations of the columns
    bool newestFirst = false; // the rows in the reverse of the order they were appended
    // When set: the rows that also meet this condition (fixed SQL text with
    // ? placeholders, its values in firstBinds) come first, then the others,
    // each group in append order (a name search: exact names, then names
    // that contain the text). Not with distinct.
    QString firstWhere = {};
    QVariantList firstBinds = {};

    // The equivalent plain SQL text (for the record of a query and for
    // comparing with the bare engine); binds stay as ? placeholders.
    QString sql() const;
};

// How a long run reports its progress, and how it can be stopped.
struct PassProgress {
    ProgressFn report;          // work done and the whole; false stops the run
    // For a select whose condition keeps an indexed date column within a span
    // of days: that column and the span. The pass then goes along the index
    // (only the span's part of it) and reports the days it has reached; the
    // rows are put in key order afterwards. Without it the pass goes in key
    // order and reports how far through the keys it is.
    QString dateColumn;
    QDate from, to;
};

// The rows of one run of a select. Immutable; shared by the control and the
// grids that show it, so a grid keeps its rows when the control runs another
// query or goes away. On SQLite a distinct select, and any run with a pass,
// is one pass that keeps the keys of its rows (for a distinct select, the key
// of the first row of each distinct combination in append order), and the
// grid's pages are fetched by those keys. On another store a distinct query
// lives in a temporary table (paged by rowid) that is dropped with the last
// owner.
class QueryResult {
public:
    QueryResult(QSqlDatabase db, Select select);
    ~QueryResult();
    QueryResult(const QueryResult&) = delete;
    QueryResult& operator=(const QueryResult&) = delete;

    // Progress of the run (before run or runPassing); QueryControl takes the
    // callback away again once its run is over.
    void setProgress(const PassProgress& progress) { m_progress = progress; }

    bool run(StoreError* error);          // counts the rows (and keeps a distinct query's keys)
    // Runs the select once, handing each row to fn in order, and counts the
    // rows of that same pass (a distinct select finds its rows first, then
    // hands each distinct row over once).
    bool runPassing(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn,
                    StoreError* error);
    // The same, handing fn the value of one column of each row alone, as
    // the record would hold it (a total over many rows: no record a row).
    bool runPassing(const QString& column, const std::function<void(const QVariant&)>& fn, StoreError* error);
    // The last run was stopped through its progress (and failed for that).
    bool cancelled() const { return m_cancelled; }
    const Select& select() const { return m_select; }
    qint64 count() const { return m_count; }

    // One pass over every row in order; fn gets each row's record.
    bool forEach(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn,
                 StoreError* error = nullptr) const;
    // Up to limit rows after the key afterKey, in order (0: from the first
    // row); keys gets each row's key.
    bool fetchPage(qint64 afterKey, int limit, QList<QSqlRecord>& rows, QList<qint64>& keys,
                   StoreError* error = nullptr) const;
    // The rows of the given keys (keys fetchPage gave), with the columns
    // fetchPage gives, in the order of the keys; found gets each row's key.
    // A row removed since is left out.
    bool fetchRows(const QList<qint64>& keys, QList<QSqlRecord>& rows, QList<qint64>& found,
                   StoreError* error = nullptr) const;
    // The keys of the rows in the select's order, when the run kept them
    // (a pass, a distinct select, a name search); nullptr when the rows are
    // paged by key from the store instead.
    const KeyList* keys() const { return m_keyed ? &m_keys : nullptr; }

    // False for the first rows of a run that was still going (see
    // QueryControl::setFirstScreen): count() is then the rows it holds, not
    // the rows of the whole select.
    bool counted() const { return m_counted; }
    // The first rows of this select (up to wanted, in its order), found by a
    // short walk from the start of the table in key order, as a result of
    // their own that is not counted. nullptr when the walk finds none or
    // the select has no such order (firstWhere), or when it fails.
    std::shared_ptr<QueryResult> firstRows(int wanted) const;
    // The select's rows as a statement of the caller's own read them on the
    // same connection (their keys in the select's order, each row with the
    // select's columns as fetchPage gives them): held as a run would hold
    // them, the first page given once instead of fetched.
    void holdRows(const QList<qint64>& keys, QList<QSqlRecord> rows);

private:
    using RowFn = std::function<void(const QSqlRecord&)>;
    using ValueFn = std::function<void(const QVariant&)>;
    QString source() const;
    QString keyColumn() const;
    void reopenIfLost() const;
    QString order() const;   // " DESC" newest first
    QSqlDatabase m_db;
    Select m_select;
    bool pass(const QStringList& columns, bool withKey, const std::function<void(qint64, const QSqlRecord&)>& fn,
              StoreError* error) const;
    bool fetchKeyed(qint64 afterKey, int limit, QList<QSqlRecord>& rows, QList<qint64>& keys, StoreError* error) const;
    // The passes straight on SQLite's handle (QueryPassSqlite.cpp), which
    // the file's engine runs.
    friend class SqliteEngine;
    bool distinctPass(StoreError* error);
    // fn gets each row's record, or with fn empty value each row's value of
    // the one column.
    bool keyedPass(const QStringList& columns, const RowFn& fn, const ValueFn& value, StoreError* error);
    // The same through a cursor on the server (QueryPassServer.cpp), which
    // the server's engine runs.
    friend class ServerEngine;
    bool cursorDistinctPass(StoreError* error);
    bool cursorKeyedPass(const QStringList& columns, const RowFn& fn, const ValueFn& value, StoreError* error);
    bool stopped(qint64 done, qint64 total, StoreError* error) const;
    // A select with firstWhere: the keys of its two groups, one query each.
    bool rankedRun(StoreError* error);
    // The rows of the given keys with the columns, in the keys' order.
    bool fetchByKeys(const QStringList& columns, const QList<qint64>& wanted, QList<QSqlRecord>& rows,
                     QList<qint64>& keys, StoreError* error) const;
    QString m_temp;
    qint64 m_count = 0;
    KeyList m_keys;    // the rows' keys in order, when a pass gave them
    bool m_keyed = false;
    // m_keys are read by key in their own order, not as one ascending run:
    // the two groups of firstWhere, or the few first rows of a run.
    bool m_ranked = false;
    bool m_counted = true;
    PassProgress m_progress;
    mutable bool m_cancelled = false;
    // The first rows of a short pass that read the select's columns (at
    // most kKeptFirstRows, in the select's columns): the first page, given
    // once instead of fetched.
    static constexpr int kKeptFirstRows = 256;
    mutable QList<QSqlRecord> m_firstPage;
};

class QueryControl {
public:
    QueryControl() = default;

    void setConnection(const QString& connectionText);   // ConnString() or a text like it
    // Uses this connection instead of the one the connection text names.
    void setDatabase(const QSqlDatabase& db);
    void setQuery(const Select& select);
    const Select& query() const { return m_select; }
    bool hasQuery() const { return !m_select.table.isEmpty(); }

    // Runs the query and counts its rows. False and lastError() when it fails
    // (the previous result is kept then).
    bool refresh();
    // The same, with one pass over the rows (a total) that also gives the
    // count, instead of a count of its own and then the pass.
    bool refresh(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn);
    // The same, handing fn each row's value of one column alone (a total).
    // The values come in no promised order (a server's pass takes the rows
    // as its plan finds them); the result's rows keep the query's order.
    bool refreshColumn(const QString& column, const std::function<void(const QVariant&)>& fn);
    // The query's rows, read by a statement of the caller's own on this
    // connection (QueryResult::holdRows): the result a refresh would give,
    // with no statement of its own.
    void setRows(const QList<qint64>& keys, QList<QSqlRecord> rows);
    qint64 rowCount() const { return m_result ? m_result->count() : 0; }
    bool eof() const { return rowCount() == 0; }
    std::shared_ptr<const QueryResult> result() const { return m_result; }

    // One pass over every row of the last run, in order.
    bool forEach(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn) const;

    // Progress of the next runs (until set again); none by default.
    void setProgress(const PassProgress& progress) { m_progress = progress; }
    // For the next runs with a progress (until set again): a run still going
    // after a moment hands its first rows to show, once, as soon as they are
    // known, while it goes on to count them all. show runs inside the run
    // (from its progress); the result it gets is not counted.
    using FirstScreenFn = std::function<void(std::shared_ptr<const QueryResult>)>;
    void setFirstScreen(FirstScreenFn show) { m_firstScreen = std::move(show); }
    // The last refresh failed because the operator stopped it.
    bool cancelled() const { return m_cancelled; }

    QSqlDatabase database() const;
    // Why the last run failed: its reason, and the engine's words.
    StoreError failure() const { return m_error; }
    QString lastError() const { return m_error.detail; }

private:
    // Runs a new result on the connection; it replaces the last one only when it succeeds.
    bool runResult(const std::function<bool(QueryResult&)>& run);
    QString m_connection;
    QSqlDatabase m_db;
    bool m_hasDb = false;
    Select m_select;
    std::shared_ptr<const QueryResult> m_result;
    PassProgress m_progress;
    FirstScreenFn m_firstScreen;
    bool m_cancelled = false;
    mutable StoreError m_error;
};

// How long a run goes before its first rows are handed over (-1: the
// engine's own, 300 ms on the file). Tests set 0 to treat every run as long,
// or a very long time for none.
void SetFirstScreenAfterForTests(int ms);

// Tests only: the rows the server's long passes ask for at a time (0: their
// own), so a small table comes over in many stretches.
void SetPassStretchForTests(int rows);

// Tests only: every digest the distinct passes compute goes through fold
// first (nullptr: none). A fold that makes all digests collide shows that
// only the stored values decide which rows are repeats.
void SetDigestFoldForTests(quint64 (*fold)(quint64));
// Tests only: the combinations the file's distinct pass holds exactly at a
// time (0: its own), so a small table shows the repeats found through the
// store; and whether it may look through an index at all.
void SetDistinctRecentForTests(int combinations, bool lookThroughIndex = true);
