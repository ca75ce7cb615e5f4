#include "DataGrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QRegularExpression>
#include <map>
#include <set>
#include <QVBoxLayout>

#include "MessageBox.h"
#include "StoreMessage.h"

namespace {

// A grid's header, which remembers the size each heading's contents need:
// the view asks for them all again after every reset of its model (each
// result it shows), though the headings stay. The size depends on the
// heading's text, the header's font and style, and a sort indicator; the
// grid's model gives each heading as a text and nothing else.
class GridHeader final : public QHeaderView {
public:
    explicit GridHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
    {
        // As the table's own headers: a click selects the row or column.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        if (isSortIndicatorShown() || !model())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        ensurePolished();
        const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        auto it = m_sizes.constFind(text);
        if (it == m_sizes.cend())
            it = m_sizes.insert(text, QHeaderView::sectionSizeFromContents(logicalIndex));
        return *it;
    }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_sizes.clear();
        QHeaderView::changeEvent(event);
    }

private:
    mutable QHash<QString, QSize> m_sizes;
};

} // namespace

DataGrid::DataGrid(QWidget* parent)
    : QWidget(parent),
      m_caption(new QLabel(this)),
      m_view(new QTableView(this)),
      m_model(new PagedQueryModel(this))
{
    m_view->setHorizontalHeader(new GridHeader(Qt::Horizontal, m_view));
    m_view->setVerticalHeader(new GridHeader(Qt::Vertical, m_view));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFrameShape(QFrame::Panel);
    m_caption->setFrameShadow(QFrame::Raised);
    m_caption->setAutoFillBackground(true);
    layout->addWidget(m_caption);
    layout->addWidget(m_view, 1);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Cells, or whole rows by their headers, can be selected for copying.
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->verticalHeader()->setDefaultSectionSize(22);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_caption->hide();
    // Ctrl+C copies the selection, not only the current cell as the view would.
    m_view->installEventFilter(this);
    // Rows that could not be read are told once, after the paint that met
    // them (a box inside a paint would paint again under it).
    connect(m_model, &PagedQueryModel::pageUnreadable, this, [this] {
        ShowStoreFailure(m_model->pageFailure(), StoreAccess::Read, SystemTitle(), window(),
                         QStringLiteral("查询失败："));
    }, Qt::QueuedConnection);
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DataGrid::setCaption(const QString& caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

QString DataGrid::caption() const
{
    return m_caption->text();
}

void DataGrid::setColumns(const QList<GridColumn>& columns)
{
    m_model->setColumns(columns);
}

void DataGrid::bind(const QueryControl& control)
{
    bind(control.result());
}

void DataGrid::bind(std::shared_ptr<const QueryResult> result)
{
    m_model->setResult(std::move(result));
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(0, 0));
}

void DataGrid::clearRows()
{
    m_model->clear();
}

int DataGrid::currentRow() const
{
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

qint64 DataGrid::currentKey() const
{
    return m_model->rowKey(currentRow());
}

QString DataGrid::selectedText() const
{
    const QModelIndexList cells = m_view->selectionModel()->selectedIndexes();
    if (cells.isEmpty())
        return {};
    std::map<int, std::set<int>> rows;   // row -> its selected columns
    std::set<int> columns;
    for (const QModelIndex& i : cells) {
        rows[i.row()].insert(i.column());
        columns.insert(i.column());
    }
    const int all = m_model->columnCount();
    bool wholeRows = true;
    for (const auto& [row, cols] : rows)
        wholeRows = wholeRows && int(cols.size()) == all;
    // A cell holds no tab or line break of its own in the pasted text, and
    // a text that a spreadsheet would take for a formula (= + - @ first) is
    // led by ' so that it is pasted as text. A plain number ("-5", "+2.5")
    // stays a number.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    auto clean = [](QString text) {
        text.replace(u'\t', u' ');
        text.replace(u'\r', u' ');
        text.replace(u'\n', u' ');
        if (!text.isEmpty() && QStringView(u"=+-@").contains(text.front()) && !number.match(text).hasMatch())
            text.prepend(u'\'');
        return text;
    };
    QStringList lines;
    if (wholeRows) {
        QStringList headings;
        for (int c : columns)
            headings << clean(m_model->headerData(c, Qt::Horizontal).toString()).remove(u' ');
        lines << headings.join(u'\t');
    }
    for (const auto& [row, cols] : rows) {
        QStringList values;
        for (int c : columns)
            values << (cols.count(c) ? clean(m_model->data(m_model->index(row, c)).toString()) : QString());
        lines << values.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

void DataGrid::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}
