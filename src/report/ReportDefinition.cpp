/*
 * Answers questions about a report definition (its lines, page size and items) and builds the
 * items that fill its sections. The geometry is worked out on each call from the current fields,
 * so nothing has to be refreshed after an edit. The three builders share one helper for placement
 * and then set only what their kind needs.
 */
#include "ReportDefinition.h"

#include <QPageSize>

namespace report {

int ReportSection::lineCount() const
{
    int count = 0;
    for (const ReportItem& item : items)
        count = std::max(count, item.line + 1);
    return count;
}

QSizeF ReportDefinition::pageSizeMm() const
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    return orientation == QPageLayout::Landscape ? a4.transposed() : a4;
}

double ReportDefinition::bodyWidth() const
{
    // With the default 15 mm side margins, portrait leaves 210 - 15 - 15 = 180 mm.
    return pageSizeMm().width() - margins.left() - margins.right();
}

QList<const ReportItem*> ReportDefinition::allItems() const
{
    QList<const ReportItem*> items;
    for (const ReportSection* s : {&reportHeader, &pageHeader, &detail, &pageFooter, &reportFooter})
        for (const ReportItem& item : s->items)
            items << &item;
    return items;
}

ReportItem* ReportDefinition::findItem(const QString& name)
{
    for (ReportSection* s : {&reportHeader, &pageHeader, &detail, &pageFooter, &reportFooter})
        for (ReportItem& item : s->items)
            if (item.name == name)
                return &item;
    return nullptr;
}

namespace {

// An item of the given kind placed on a line of its section.
ReportItem PlacedItem(ItemKind kind, const QString& name, int line, double left, double width, const QFont& font,
                      Qt::Alignment align)
{
    ReportItem item;
    item.kind = kind;
    item.name = name;
    item.line = line;
    item.left = left;
    item.width = width;
    item.font = font;
    item.align = align;
    return item;
}

} // namespace

ReportItem Label(const QString& name, const QString& caption, int line, double left, double width,
                 const QFont& font, Qt::Alignment align, bool ruled)
{
    ReportItem item = PlacedItem(ItemKind::Label, name, line, left, width, font, align);
    item.caption = caption;
    item.ruled = ruled;
    return item;
}

ReportItem Field(const QString& name, const QString& dataMember, const QString& dataField, int line,
                 double left, double width, const QFont& font, Qt::Alignment align, bool ruled)
{
    ReportItem item = PlacedItem(ItemKind::Field, name, line, left, width, font, align);
    item.dataMember = dataMember;
    item.dataField = dataField;
    item.ruled = ruled;
    return item;
}

ReportItem Sum(const QString& name, const QString& dataMember, const QString& dataField, const QString& format,
               int line, double left, double width, const QFont& font, Qt::Alignment align)
{
    ReportItem item = PlacedItem(ItemKind::Sum, name, line, left, width, font, align);
    // The format stays empty here and ruled stays false.
    item.dataMember = dataMember;
    item.dataField = dataField;
    item.format = format;
    return item;
}

} // namespace report
