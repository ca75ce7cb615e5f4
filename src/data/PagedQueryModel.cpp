/*
 * Serves a view the rows of a QueryResult through a small cache of pages. setResult chooses
 * between two ways: when the result has its own keys and they are few enough, every row is
 * announced at once and m_resultKeys names them; otherwise fetchMore adds a page at a time and
 * packs its keys into m_keys. Either way a cell goes from data through rawValue to rowValues,
 * which finds the page by dividing the row by the page size and reads it by its keys when it is
 * not held. The page size must therefore stay the same while rows are shown.
 */
#include "PagedQueryModel.h"

#include <algorithm>

#include "DisplayText.h"
#include "KeyList.h"
#include "RecordView.h"
#include "Schema.h"
#include "StoreWait.h"

namespace {
qsizetype g_wholeListRows = 0;
}

void PagedQueryModel::setWholeListRowsForTests(qsizetype rows)
{
    g_wholeListRows = rows;
}

PagedQueryModel::PagedQueryModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

PagedQueryModel::~PagedQueryModel() = default;

// Leaves the result, the columns and the read counters alone. m_resultKeys points into the result,
// so this must run whenever m_result is replaced.
void PagedQueryModel::reset()
{
    m_fieldIndex.clear();
    m_keys.clear();
    m_resultKeys = nullptr;
    m_seenPages.clear();
    m_held.clear();
    m_rows = 0;
    m_lastKey = 0;
    m_total = 0;
    m_atEnd = true;
}

void PagedQueryModel::setColumns(const QList<GridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    m_result.reset();
    reset();
    endResetModel();
}

void PagedQueryModel::clear()
{
    setColumns(m_columns);
}

void PagedQueryModel::setPaging(int pageSize, int heldPages)
{
    // The page size is a divisor and hold() needs room for at least one page, hence the floor of
    // 1.
    m_pageSize = std::max(1, pageSize);
    m_heldPages = std::max(1, heldPages);
}

void PagedQueryModel::setQuery(const QueryControl& control)
{
    setResult(control.result());
}

void PagedQueryModel::setResult(std::shared_ptr<const QueryResult> result)
{
    beginResetModel();
    m_result = std::move(result);
    reset();
    m_total = m_result ? m_result->count() : 0;
    m_atEnd = !m_result || m_total == 0;
    m_refetched = 0;
    m_read = 0;
    m_failedIn = 0;
    m_failureTold = false;
    const KeyList* keys = m_result ? m_result->keys() : nullptr;
    const qsizetype whole = g_wholeListRows > 0 ? g_wholeListRows : kWholeListRows;
    if (keys && !keys->isEmpty() && keys->size() <= whole) {
        m_resultKeys = keys;
        m_rows = int(keys->size());
        m_atEnd = true;
        // Rounded up so that a short last page counts: 600 keys at 256 a page make (600 + 255) /
        // 256 = 3 pages.
        m_seenPages.assign(size_t((m_rows + m_pageSize - 1) / m_pageSize), false);
        // The first page as the run may have kept it, when it is the first
        // page of the keys (no row removed since).
        QList<QSqlRecord> rows;
        QList<qint64> first;
        // The keys must match exactly, since a row removed since the run would shift the later
        // rows under the wrong keys. On a mismatch the page is left for rowValues to read by its
        // keys.
        if (m_result->fetchPage(0, m_pageSize, rows, first) && !rows.isEmpty()
            && first == keys->mid(0, m_pageSize)) {
            noteShape(rows.first());
            hold(0, valuesOf(rows));
            m_seenPages[0] = true;
            ++m_read;
        }
    }
    endResetModel();
    // Waits until the reset has ended, because fetchMore announces inserted rows and that may not
    // happen inside a model reset.
    if (!m_atEnd)
        fetchMore({});
}

void PagedQueryModel::noteShape(const QSqlRecord& shape) const
{
    if (!m_fieldIndex.isEmpty())
        return;
    for (int i = 0; i < shape.count(); ++i)
        m_fieldIndex.insert(shape.fieldName(i), i);
}

PagedQueryModel::KeyPage PagedQueryModel::packKeys(const QList<qint64>& keys)
{
    KeyPage page;
    page.count = int(keys.size());
    if (keys.isEmpty())
        return page;
    page.first = keys.first();
    // One or two keys are always even, so the loop for the remaining differences starts at the
    // third key.
    page.step = keys.size() > 1 ? keys.at(1) - keys.at(0) : 0;
    bool even = true;
    for (qsizetype i = 2; i < keys.size() && even; ++i)
        even = keys.at(i) - keys.at(i - 1) == page.step;
    if (even)
        return page;
    for (qsizetype i = 1; i < keys.size(); ++i) {
        quint64 v = Zigzag(keys.at(i) - keys.at(i - 1));
        // Low seven bits go first, and the high bit marks that more bytes follow. A difference of
        // 300 becomes 600 by zigzag, written as 0xD8 (88 with the high bit set) and 0x04.
        while (v >= 0x80) {
            page.steps.append(char((v & 0x7f) | 0x80));
            v >>= 7;
        }
        page.steps.append(char(v));
    }
    page.steps.squeeze();
    return page;
}

QList<qint64> PagedQueryModel::unpackKeys(const KeyPage& page)
{
    QList<qint64> keys;
    if (page.count == 0)
        return keys;
    keys.reserve(page.count);
    keys << page.first;
    if (page.steps.isEmpty()) {
        for (int i = 1; i < page.count; ++i)
            keys << keys.constLast() + page.step;
        return keys;
    }
    quint64 v = 0;
    int shift = 0;
    // Undoes packKeys: 0xD8 gives 88, 0x04 adds 4 << 7 = 512, and 600 unzigzags to 300. A byte
    // without the high bit completes a key, so v and shift start again.
    for (const char c : page.steps) {
        v |= quint64(uchar(c) & 0x7f) << shift;
        shift += 7;
        if (!(uchar(c) & 0x80)) {
            keys << keys.constLast() + Unzigzag(v);
            v = 0;
            shift = 0;
        }
    }
    return keys;
}

qint64 PagedQueryModel::rowKey(int row) const
{
    if (row < 0 || row >= m_rows)
        return -1;
    if (m_resultKeys)
        return m_resultKeys->at(row);
    // At 256 rows a page, row 600 is place 88 of page 2. An evenly stepped page answers by
    // multiplication; any other has to be unpacked whole.
    const KeyPage& page = m_keys.at(row / m_pageSize);
    const int at = row % m_pageSize;
    if (page.steps.isEmpty())
        return page.first + page.step * at;
    return unpackKeys(page).value(at, -1);
}

QVariantList PagedQueryModel::valuesOf(const QSqlRecord& r) const
{
    QVariantList values;
    values.reserve(r.count());
    for (int i = 0; i < r.count(); ++i)
        values << r.value(i);
    return values;
}

QList<QVariantList> PagedQueryModel::valuesOf(const QList<QSqlRecord>& rows) const
{
    QList<QVariantList> values;
    values.reserve(rows.size());
    for (const QSqlRecord& r : rows)
        values << valuesOf(r);
    return values;
}

void PagedQueryModel::hold(int page, QList<QVariantList> rows) const
{
    // The page used longest ago makes room: a view asks for the pages it
    // shows on every paint, so those stay.
    while (m_held.size() >= m_heldPages && !m_held.contains(page)) {
        // Finding the oldest is a plain walk, cheap because few pages are held. A page already
        // held is replaced in place and pushes nothing out.
        auto oldest = m_held.begin();
        for (auto it = m_held.begin(); it != m_held.end(); ++it)
            if (it->used < oldest->used)
                oldest = it;
        m_held.erase(oldest);
    }
    HeldPage& held = m_held[page];
    held.rows = std::move(rows);
    held.used = ++m_clock;
}

// The pointer returned leads into the held page, so use it before asking for another row: a later
// read may let that page go.
const QVariantList* PagedQueryModel::rowValues(int row) const
{
    if (row < 0 || row >= m_rows || !m_result)
        return nullptr;
    const int page = row / m_pageSize;
    auto it = m_held.find(page);
    if (it == m_held.end()) {
        // Let go earlier, or never read (a whole list's page): the rows of
        // its keys. A row removed since keeps its place, without values.
        if (m_failedIn != 0 && m_failedIn == StoreWait::actionSerial())
            return nullptr;
        const QList<qint64> keys = m_resultKeys ? m_resultKeys->mid(qsizetype(page) * m_pageSize, m_pageSize)
                                                : unpackKeys(m_keys.at(page));
        QList<QSqlRecord> found;
        QList<qint64> foundKeys;
        StoreError error;
        if (!m_result->fetchRows(keys, found, foundKeys, &error)) {
            m_failure = error;
            // Stamped with the current action so that the page's other cells return early instead
            // of repeating the failing read; 0 stands for no failure.
            m_failedIn = StoreWait::actionSerial();
            if (!m_failureTold) {
                m_failureTold = true;
                emit const_cast<PagedQueryModel*>(this)->pageUnreadable();
            }
            return nullptr;
        }
        m_failedIn = 0;
        m_failureTold = false;
        if (!found.isEmpty())
            noteShape(found.first());
        // Starts with an empty list for each key, then walks both key lists together, which needs
        // the found rows in the order of the keys. For keys 7, 8, 9 with 8 removed, places 0 and 2
        // are filled and place 1 stays empty.
        QList<QVariantList> rows(keys.size());
        qsizetype next = 0;
        for (qsizetype i = 0; i < keys.size() && next < foundKeys.size(); ++i)
            if (keys.at(i) == foundKeys.at(next))
                rows[i] = valuesOf(found.at(next++));
        ++m_read;
        // A page in m_keys was already read once by fetchMore, so reading it here is always a
        // repeat; a page of the result's own keys is a repeat only once marked seen.
        if (!m_resultKeys || m_seenPages.at(size_t(page)))
            ++m_refetched;
        if (m_resultKeys)
            m_seenPages[size_t(page)] = true;
        hold(page, std::move(rows));
        it = m_held.find(page);
    } else {
        it->used = ++m_clock;
    }
    const int at = row % m_pageSize;
    return at < it->rows.size() ? &it->rows.at(at) : nullptr;
}

QVariant PagedQueryModel::rawValue(int row, const QString& field) const
{
    const QVariantList* r = rowValues(row);
    if (!r)
        return {};
    const int i = m_fieldIndex.value(field, -1);
    // Also catches the empty list of a removed row, whose cells then show nothing.
    if (i < 0 || i >= r->size())
        return {};
    // Pages hold values as the store gave them; the conversion by column type happens at each
    // request.
    return ValueFromStore(TypeOfColumn(m_result->select().table, field), r->at(i));
}

int PagedQueryModel::heldRows() const
{
    int n = 0;
    for (const HeldPage& p : m_held)
        n += int(p.rows.size());
    return n;
}

int PagedQueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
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
    // Continues after the last key reached, not after a number of rows; m_lastKey is 0 for the
    // first page.
    if (!m_result->fetchPage(m_lastKey, m_pageSize, rows, keys) || rows.isEmpty()) {
        m_atEnd = true;
        return;
    }
    noteShape(rows.first());
    ++m_read;
    // Pages stand at fixed places (row / page size): a page is whole unless
    // it is the last.
    const int page = int(m_keys.size());
    // The range is inclusive and must be announced before m_rows changes: 256 rows added to 512
    // are rows 512 to 767.
    beginInsertRows({}, m_rows, m_rows + int(rows.size()) - 1);
    hold(page, valuesOf(rows));
    m_keys << packKeys(keys);
    m_rows += int(rows.size());
    endInsertRows();
    m_lastKey = keys.last();
    // Comparing with the total spares an empty read when the rows fill the last page exactly, as
    // 512 rows do at 256 a page.
    if (rows.size() < m_pageSize || m_rows >= m_total)
        m_atEnd = true;
}
