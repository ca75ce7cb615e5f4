/*
 * Carries a report from its query to finished pages. A refresh fetches first and lays out second,
 * and each step replaces its stored result only when it succeeds. The style helpers fill the
 * definition beforehand and read its data member and body width, so those must be settled before
 * they are called.
 */
#include "DataReport.h"

#include <QLocale>

#include "Clock.h"
#include "DataEnvironment1.h"
#include "Fonts.h"

DataReport::DataReport(const QString& name, const QString& dataMember, QPageLayout::Orientation orientation)
{
    m_definition.name = name;
    m_definition.dataMember = dataMember;
    m_definition.orientation = orientation;
}

DataReport::~DataReport() = default;

QString DataReport::title() const
{
    const auto& items = m_definition.reportHeader.items;
    return items.isEmpty() ? QString() : items.first().caption;
}

void DataReport::setTitle(const QString& title)
{
    // Changes an existing item only; with an empty report header the new title is dropped, so
    // AddTitle has to come first.
    auto& items = m_definition.reportHeader.items;
    if (!items.isEmpty())
        items.first().caption = title;
}

bool DataReport::fetch(DataEnvironment1& env, QString* error)
{
    // Fetched into a local so that a failed query keeps the previous rows.
    report::ReportData data;
    if (!env.fetch(m_definition.dataMember, &data, error))
        return false;
    m_data = std::move(data);
    return true;
}

bool DataReport::layOut()
{
    bool cancelled = false;
    report::LaidReport pages = report::LayOut(m_definition, m_data, {Today(), QLocale()}, m_progress, &cancelled);
    m_cancelled = cancelled;
    // A cancelled layout is discarded and the earlier pages stay, although the rows are already
    // the newly fetched ones.
    if (!cancelled)
        m_pages = std::move(pages);
    return !cancelled;
}

bool DataReport::refresh(DataEnvironment1& env, QString* error)
{
    // Cleared before the fetch, so a failed query is not mistaken for a cancelled layout left over
    // from the previous run.
    m_cancelled = false;
    if (!fetch(env, error))
        return false;
    return layOut();
}

namespace reportstyle {

QString MoneyFormat() { return QStringLiteral("#,##0.00"); }
QFont Title() { return SongTi(18, true); }
QFont Text() { return SongTi(10.5); }
QFont Heading() { return SongTi(10.5, true); }

void AddTitle(report::ReportDefinition& def, const QString& caption)
{
    // Assigned rather than appended, which keeps the title as the first item, where title() and
    // setTitle() look for it.
    def.reportHeader.items = {report::Label(QStringLiteral("Label1"), caption, 0, 0, def.bodyWidth(), Title(),
                                            Qt::AlignHCenter | Qt::AlignVCenter)};
    def.reportHeader.minLineHeight = 14;
    def.reportHeader.spaceAfter = 2;
}

void AddDateAndUnitLine(report::ReportDefinition& def, const QString& dateCaption)
{
    const double w = def.bodyWidth();
    def.pageHeader.items << report::Label(QStringLiteral("Label2"), dateCaption, 0, 0, 22, Text())
                         << report::Label(QStringLiteral("Label3"), QStringLiteral("%D"), 0, 22, 70, Text())
                         << report::Label(QStringLiteral("Label4"), QStringLiteral("单位:元"), 0, w - 40, 40, Text(),
                                          Qt::AlignRight | Qt::AlignVCenter);
}

void AddColumns(report::ReportDefinition& def, int headingLine, double left, const QList<Column>& columns)
{
    // Heading and field share each left offset, so they line up. From a left of 10 with widths 32
    // and 30, the columns start at 10, 42 and 72.
    double x = left;
    int n = 0;
    for (const Column& c : columns) {
        ++n;
        def.pageHeader.items << report::Label(QStringLiteral("Heading%1").arg(n), c.heading, headingLine, x, c.width,
                                              Heading(), Qt::AlignLeft | Qt::AlignVCenter, true);
        def.detail.items << report::Field(QStringLiteral("Text%1").arg(n), def.dataMember, c.field, 0, x, c.width,
                                          Text(), c.align, true);
        // Applies to the field just appended, so this must stay directly after the append and
        // before the next column.
        def.detail.items.last().format = c.format;
        x += c.width;
    }
    def.pageHeader.minLineHeight = 7;
    def.detail.minLineHeight = 6.5;
}

} // namespace reportstyle
