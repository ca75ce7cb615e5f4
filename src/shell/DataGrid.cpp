#include "DataGrid.h"

#include <QHeaderView>
#include <QVBoxLayout>

DataGrid::DataGrid(QWidget* parent)
    : QWidget(parent),
      m_caption(new QLabel(this)),
      m_view(new QTableView(this)),
      m_model(new PagedQueryModel(this))
{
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
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->setDefaultSectionSize(22);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_caption->hide();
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
    m_model->setQuery(control);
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
