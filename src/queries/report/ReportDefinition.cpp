/*
 * Measures a report definition, walks its items and builds new ones. Label, Field and Sum each
 * fill in a ReportItem by value, to be placed in one of the sections; line counts, page size and
 * body width are worked out from the definition on each call, so a change to items, orientation or
 * margins shows at once.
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
    // The margins are taken in millimetres like the page: portrait A4 with 10 on either side
    // leaves 210 - 10 - 10 = 190.
    return pageSizeMm().width() - margins.left() - margins.right();
}

QList<const ReportItem*> ReportDefinition::allItems() const
{
    // The pointers lead into the sections' own lists, so adding or removing items there can leave
    // them dangling.
    QList<const ReportItem*> items;
    for (const ReportSection* s : {&reportHeader, &pageHeader, &detail, &pageFooter, &reportFooter})
        for (const ReportItem& item : s->items)
            items << &item;
    return items;
}

// The first match in page order wins when a name occurs twice; the item returned can be changed in
// place.
ReportItem* ReportDefinition::findItem(const QString& name)
{
    for (ReportSection* s : {&reportHeader, &pageHeader, &detail, &pageFooter, &reportFooter})
        for (ReportItem& item : s->items)
            if (item.name == name)
                return &item;
    return nullptr;
}

ReportItem Label(const QString& name, const QString& caption, int line, double left, double width,
                 const QFont& font, Qt::Alignment align, bool ruled)
{
    ReportItem item;
    item.kind = ItemKind::Label;
    item.name = name;
    item.caption = caption;
    item.line = line;
    item.left = left;
    item.width = width;
    item.font = font;
    item.align = align;
    item.ruled = ruled;
    return item;
}

ReportItem Field(const QString& name, const QString& dataMember, const QString& dataField, int line,
                 double left, double width, const QFont& font, Qt::Alignment align, bool ruled)
{
    ReportItem item;
    item.kind = ItemKind::Field;
    item.name = name;
    item.dataMember = dataMember;
    item.dataField = dataField;
    item.line = line;
    item.left = left;
    item.width = width;
    item.font = font;
    item.align = align;
    item.ruled = ruled;
    return item;
}

ReportItem Sum(const QString& name, const QString& dataMember, const QString& dataField, const QString& format,
               int line, double left, double width, const QFont& font, Qt::Alignment align)
{
    ReportItem item;
    item.kind = ItemKind::Sum;
    item.name = name;
    item.dataMember = dataMember;
    item.dataField = dataField;
    item.format = format;
    item.line = line;
    item.left = left;
    item.width = width;
    item.font = font;
    item.align = align;
    return item;
}

} // namespace report
