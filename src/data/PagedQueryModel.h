#pragma once
// A read-only table model over a QueryControl that fetches rows page by page
// as a view scrolls. Dates are shown as display texts (2006-11-5), numbers
// without a trailing ".0". The rows belong to the model: it keeps its own copy
// of the select, so it goes on showing them after the control is gone.
//
// The model holds the keys of the rows it has reached, packed page by page
// (a page whose keys come in one run keeps its first key and the step, any
// other about a byte a row), and the values of only a few
// pages: those used last. A page let go is fetched again by its keys when a
// view comes back to it, so memory does not grow with the rows scrolled
// through, and each page costs the same wherever it stands.
//
// When the run kept its rows' keys (a long list), the model takes them from
// the result and tells the view every row at once: the scroll bar spans the
// whole list, and Ctrl+End or a drag to the bottom fetches only the pages
// they land on. The view keeps a few bytes for each row it is told of (its
// header's sections), so a list longer than kWholeListRows grows as it is
// scrolled instead.
#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariantList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <vector>

#include "QueryControl.h"

struct GridColumn {
    QString heading;   // shown exactly as given, spaces kept
    QString field;     // column of the select
};

class PagedQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PagedQueryModel(QObject* parent = nullptr);
    ~PagedQueryModel() override;

    // Columns with no select: the headings and no rows.
    void setColumns(const QList<GridColumn>& columns);
    // Shows the rows of the control's last run, from the first page on. The
    // model keeps those rows when the control runs again or goes away.
    void setQuery(const QueryControl& control);
    void setResult(std::shared_ptr<const QueryResult> result);
    void clear();

    // The store key (id) of a row, or -1.
    qint64 rowKey(int row) const;
    QVariant rawValue(int row, const QString& field) const;
    // The rows of the result; for a run stopped before its count was done,
    // the rows it had found (see QueryResult::counted()).
    qint64 totalRows() const { return m_total; }
    // Every row the grid lists, not only those fetched so far (an export
    // makes its own pass over them).
    std::shared_ptr<const QueryResult> result() const { return m_result; }
    const QList<GridColumn>& columns() const { return m_columns; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static constexpr int kPageSize = 256;
    // Pages whose values are held at most: a screen or two either side of
    // what a view shows.
    static constexpr int kHeldPages = 8;
    // The longest keyed list the view is told of whole (about 16 MB of the
    // view's sections at the most).
    static constexpr qsizetype kWholeListRows = qsizetype(1) << 21;
    // A longer bound for tests (0: kWholeListRows).
    static void setWholeListRowsForTests(qsizetype rows);
    // Another page size and number of held pages (before setQuery; tests).
    void setPaging(int pageSize, int heldPages);
    // Rows whose values the model holds now.
    int heldRows() const;
    // Pages fetched again by their keys after they had been let go.
    int refetchedPages() const { return m_refetched; }
    // Pages read from the store in all (the first time or again).
    int readPages() const { return m_read; }
    // Why the last page that could not be read failed (a lost server
    // session): its rows show empty. A view asks for every cell; within the
    // action that met the failure the page is not asked for again, and the
    // next action asks anew (the session opened again by then).
    // pageUnreadable() is emitted once, at the first such page after rows
    // were last read.
    StoreError pageFailure() const { return m_failure; }

signals:
    void pageUnreadable();

private:
    // The keys of one page: the first key, then each next key as its
    // difference from the one before (zigzag, 7 bits a byte); a page whose
    // keys all differ by the same step keeps only that step.
    struct KeyPage {
        qint64 first = 0;
        qint64 step = 0;
        int count = 0;
        QByteArray steps;   // empty when every step is `step`
    };
    struct HeldPage {
        QList<QVariantList> rows;   // the page's rows; an empty list for a row gone since
        quint64 used = 0;
    };
    static KeyPage packKeys(const QList<qint64>& keys);
    static QList<qint64> unpackKeys(const KeyPage& page);
    void reset();
    // The values of a row's page, fetched again when it was let go; nullptr
    // when the page cannot be read.
    const QVariantList* rowValues(int row) const;
    void hold(int page, QList<QVariantList> rows) const;
    QVariantList valuesOf(const QSqlRecord& r) const;
    QList<QVariantList> valuesOf(const QList<QSqlRecord>& rows) const;
    // The place of each field in a row's values, from the first row read.
    void noteShape(const QSqlRecord& shape) const;

    QList<GridColumn> m_columns;
    std::shared_ptr<const QueryResult> m_result;
    mutable QHash<QString, int> m_fieldIndex;   // field -> place in a row's values
    QList<KeyPage> m_keys;
    // The result's own keys, when the whole list is told at once; the pages
    // read from them at least once.
    const KeyList* m_resultKeys = nullptr;
    mutable std::vector<bool> m_seenPages;
    mutable QHash<int, HeldPage> m_held;
    mutable quint64 m_clock = 0;
    mutable int m_refetched = 0;
    mutable int m_read = 0;
    mutable StoreError m_failure;
    mutable quint64 m_failedIn = 0;   // the action whose read failed
    mutable bool m_failureTold = false;
    int m_rows = 0;
    int m_pageSize = kPageSize;
    int m_heldPages = kHeldPages;
    qint64 m_lastKey = 0;
    qint64 m_total = 0;
    bool m_atEnd = true;
};
