#include "PagedQueryModel.h"

#include "DisplayText.h"
#include "RecordView.h"
#include "Schema.h"

PagedQueryModel::PagedQueryModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

PagedQueryModel::~PagedQueryModel() = default;

void PagedQueryModel::setColumns(const QList<GridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    m_result.reset();
    m_rows.clear();
    m_fieldIndex.clear();
    m_keys.clear();
    m_lastKey = 0;
    m_total = 0;
    m_atEnd = true;
    endResetModel();
}

void PagedQueryModel::clear()
{
    setColumns(m_columns);
}

void PagedQueryModel::setQuery(const QueryControl& control)
{
    setResult(control.result());
}

void PagedQueryModel::setResult(std::shared_ptr<const QueryResult> result)
{
    beginResetModel();
    m_result = std::move(result);
    m_rows.clear();
    m_fieldIndex.clear();
    m_keys.clear();
    m_lastKey = 0;
    m_total = m_result ? m_result->count() : 0;
    m_atEnd = !m_result || m_total == 0;
    endResetModel();
    if (!m_atEnd)
        fetchMore({});
}

qint64 PagedQueryModel::rowKey(int row) const
{
    return row >= 0 && row < m_keys.size() ? m_keys.at(row) : -1;
}

QVariant PagedQueryModel::rawValue(int row, const QString& field) const
{
    if (row < 0 || row >= m_rows.size() || !m_result)
        return {};
    const int i = m_fieldIndex.value(field, -1);
    const QVariantList& r = m_rows.at(row);
    if (i < 0 || i >= r.size())
        return {};
    return ValueFromStore(TypeOfColumn(m_result->select().table, field), r.at(i));
}

int PagedQueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PagedQueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant PagedQueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return DisplayValue(rawValue(index.row(), m_columns.at(index.column()).field));
    return {};
}

QVariant PagedQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns.at(section).heading) : QVariant();
    return {};
}

bool PagedQueryModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void PagedQueryModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_atEnd || !m_result)
        return;
    QList<QSqlRecord> rows;
    QList<qint64> keys;
    if (!m_result->fetchPage(m_lastKey, kPageSize, rows, keys) || rows.isEmpty()) {
        m_atEnd = true;
        return;
    }
    if (m_fieldIndex.isEmpty()) {
        const QSqlRecord& shape = rows.first();
        for (int i = 0; i < shape.count(); ++i)
            m_fieldIndex.insert(shape.fieldName(i), i);
    }
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    for (const QSqlRecord& r : rows) {
        QVariantList values;
        values.reserve(r.count());
        for (int i = 0; i < r.count(); ++i)
            values << r.value(i);
        m_rows << values;
    }
    m_keys += keys;
    endInsertRows();
    m_lastKey = keys.last();
    if (rows.size() < kPageSize || m_rows.size() >= m_total)
        m_atEnd = true;
}
