#pragma once
// A read-only table model over a QueryControl that fetches rows page by page
// as a view scrolls. Dates are shown as display texts (2006-11-5), numbers
// without a trailing ".0". The rows belong to the model: it keeps its own copy
// of the select, so it goes on showing them after the control is gone.
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QVariantList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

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

private:
    QList<GridColumn> m_columns;
    std::shared_ptr<const QueryResult> m_result;
    // Each row's values in the order of the first page's fields: a grid that
    // has been scrolled through a whole table keeps only the values, not a
    // record with field names for every row.
    QList<QVariantList> m_rows;
    QHash<QString, int> m_fieldIndex;
    QList<qint64> m_keys;
    qint64 m_lastKey = 0;
    qint64 m_total = 0;
    bool m_atEnd = true;
};
