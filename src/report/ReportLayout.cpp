#include "ReportLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "Numbers.h"
#include "DisplayText.h"
#include "PrintFace.h"
#include "ReportFormat.h"

namespace report {
namespace {

constexpr double kMeasureDpi = 1200.0;      // the resolution of the PDF writer
constexpr double kMmPerPx = 25.4 / kMeasureDpi;
constexpr double kPadX = kCellPaddingMm;
constexpr double kPadY = 0.8;               // mm above and below the text of a line

// Text is measured on an image of the PDF writer's resolution, so that the
// breaks the layout chooses are the ones the PDF and the printer see.
class Measurer {
public:
    Measurer() : m_device(8, 8, QImage::Format_RGB32)
    {
        const int dpm = int(std::lround(kMeasureDpi / 0.0254));
        m_device.setDotsPerMeterX(dpm);
        m_device.setDotsPerMeterY(dpm);
    }

    const QFontMetricsF& metrics(const QFont& font)
    {
        const QString key = font.key();
        auto it = m_metrics.find(key);
        if (it == m_metrics.end())
            it = m_metrics.insert(key, QFontMetricsF(font, &m_device));
        return it.value();
    }

    double lineHeightMm(const QFont& font) { return metrics(font).lineSpacing() * kMmPerPx; }

    // The font in which a text stands on one line within the width: the
    // font itself when it fits, else the same face made smaller.
    QFont fitting(const QString& text, const QFont& font, double widthMm)
    {
        const double widthPx = std::max(1.0, widthMm / kMmPerPx);
        double advance = metrics(font).horizontalAdvance(text);
        if (advance <= widthPx || font.pointSizeF() <= 0)
            return font;
        QFont smaller = font;
        double size = font.pointSizeF() * widthPx / advance;
        for (int tries = 0; tries < 8 && size > 1; ++tries) {
            size = std::floor(size * 10) / 10;
            smaller.setPointSizeF(size);
            if (metrics(smaller).horizontalAdvance(text) <= widthPx)
                break;
            size -= 0.1;
        }
        return smaller;
    }

    // True when wrap() keeps the text on one line as it is: no line break
    // in it, and it fits the width.
    bool fitsOnOneLine(const QString& raw, const QFont& font, double widthMm)
    {
        const double widthPx = std::max(1.0, widthMm / kMmPerPx);
        return !raw.contains(u'\n') && !raw.contains(u'\r') && !raw.contains(QChar::LineSeparator)
            && metrics(font).horizontalAdvance(raw) <= widthPx;
    }

    QStringList wrap(const QString& raw, const QFont& font, double widthMm)
    {
        if (fitsOnOneLine(raw, font, widthMm))
            return {raw};
        QString text = raw;
        text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        text.replace(u'\n', QChar::LineSeparator);
        text.replace(u'\r', QChar::LineSeparator);
        const double widthPx = std::max(1.0, widthMm / kMmPerPx);
        QTextLayout layout(text, font, &m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(widthPx);
            QString piece = text.mid(line.textStart(), line.textLength());
            piece.remove(QChar::LineSeparator);
            lines << piece;
        }
        layout.endLayout();
        if (lines.isEmpty())
            lines << QString();
        return lines;
    }

private:
    QImage m_device;
    QHash<QString, QFontMetricsF> m_metrics;
};

Measurer& TheMeasurer()
{
    static Measurer measurer;
    return measurer;
}

bool IsNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

QString ValueText(const QVariant& value, const QString& format)
{
    if (value.isNull())
        return QString();
    if (!format.isEmpty() && IsNumber(value))
        return FormatNumber(value.toDouble(), format);
    return DisplayValue(value);
}

// A text with no place to break a line (a long licence or identity number,
// "+8613800138000", "@SUM(A1:A2)"): broken anywhere it would be misread, so
// it shrinks to its cell as a number does. A text of words or of CJK
// characters has places to break and wraps.
bool Unbreakable(const QString& text)
{
    if (text.size() < 2)
        return true;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    for (qsizetype at = lines.toNextBoundary(); at > 0 && at < text.size(); at = lines.toNextBoundary())
        if (lines.boundaryReasons() & (QTextBoundaryFinder::BreakOpportunity | QTextBoundaryFinder::MandatoryBreak))
            return false;
    return true;
}

bool SameMember(const QString& a, const QString& b)
{
    return a.isEmpty() || b.isEmpty() || a.compare(b, Qt::CaseInsensitive) == 0;
}

// The sums of the report footer: each over every row.
QHash<QString, QString> SumsOf(const ReportDefinition& def, const ReportData& data)
{
    QHash<QString, QString> sums;
    for (const ReportItem& item : def.reportFooter.items) {
        if (item.kind != ItemKind::Sum)
            continue;
        const double total = SameMember(item.dataMember, data.dataMember) ? SumOf(data, item.dataField) : 0.0;
        sums.insert(item.name, item.format.isEmpty() ? DecimalText(total) : FormatNumber(total, item.format));
    }
    return sums;
}

} // namespace

// What the layout keeps of a report: its definition in the print face, its
// rows, the sums and the first row of each page.
struct PagePlan {
    ReportDefinition def;
    ReportData data;
    LayoutContext context;
    QHash<QString, QString> sums;
    QList<int> starts;     // a page's rows end where the next page's begin
};

namespace {

// Lays a report out in two steps. plan() goes through every row once and
// notes where each page begins, keeping nothing of the rows' items;
// layPage() then lays out one page from its first row, with every sum and
// position as the whole layout gives them (the same measures in the same
// order), and its page number and count filled in.
class Layouter {
public:
    explicit Layouter(const PagePlan& plan)
        : m_plan(plan), m_def(plan.def), m_data(plan.data), m_context(plan.context), m_sums(plan.sums)
    {
        m_page = m_def.pageSizeMm();
        m_top = m_def.margins.top();
        m_bottom = m_page.height() - m_def.margins.bottom();
        m_bodyBottom = m_bottom - sectionHeight(m_def.pageFooter, -1);
    }

    struct LineCell {
        const ReportItem* item;
        QString text;
        QStringList lines;
        QFont font;            // the item's font, made smaller for a number that would not fit
        bool pagePlaceholders;
    };

    // The first row of each page. The report footer (the sums) stays on the
    // page of the last row: when the two do not fit together, the last row
    // goes over with it, so that no page holds headings with no rows under
    // them. False when progress answered false.
    bool plan(const ProgressFn& progress, QList<int>* starts)
    {
        m_keep = false;
        starts->clear();
        const double footer = sectionHeight(m_def.reportFooter, -1);
        const int rowCount = int(m_data.rows.size());
        startPage(true);
        starts->append(0);
        for (int row = 0; row < rowCount; ++row) {
            if (progress && (row % 256) == 0 && !progress(row, rowCount))
                return false;
            QList<double> heights;
            const QList<QList<LineCell>> lines = cells(m_def.detail, row, &heights, true);
            double h = m_def.detail.spaceBefore + m_def.detail.spaceAfter;
            for (double lh : heights)
                h += lh;
            const double needed = row == rowCount - 1 ? h + footer : h;
            if (m_y + needed > m_bodyBottom + 1e-6 && m_rowsOnPage > 0) {
                finishPage();
                startPage(false);
                starts->append(row);
            }
            place(m_def.detail, lines, heights);
            ++m_rowsOnPage;
        }
        if (footer > 0 && m_y + footer > m_bodyBottom + 1e-6 && m_rowsOnPage > 0) {
            finishPage();
            startPage(false);
            starts->append(rowCount);
        }
        return true;
    }

    LaidPage layPage(int p)
    {
        m_keep = true;
        const int count = int(m_plan.starts.size());
        const int from = m_plan.starts.at(p);
        const int to = p + 1 < count ? m_plan.starts.at(p + 1) : int(m_data.rows.size());
        startPage(p == 0);
        for (int row = from; row < to; ++row) {
            QList<double> heights;
            const QList<QList<LineCell>> lines = cells(m_def.detail, row, &heights, false);
            place(m_def.detail, lines, heights);
            ++m_rowsOnPage;
        }
        if (p == count - 1)
            place(m_def.reportFooter, -1);
        finishPage();

        // Page numbers: measured as "8888" while placed, filled in now.
        for (const Pending& pending : m_pendingList) {
            LaidText& t = m_current.texts[pending.index];
            t.text = FillPlaceholders(pending.caption, m_context, p + 1, count);
            t.lines = TheMeasurer().wrap(t.text, t.font, std::max(0.0, t.rect.width() - 2 * kPadX));
        }
        return std::move(m_current);
    }

private:
    struct Pending {
        qsizetype index;
        QString caption;
    };

    void startPage(bool first)
    {
        m_current = LaidPage();
        m_pendingList.clear();
        m_y = m_top;
        m_rowsOnPage = 0;
        if (first)
            place(m_def.reportHeader, -1);
        place(m_def.pageHeader, -1);
    }

    void finishPage()
    {
        const double saved = m_y;
        m_y = m_bodyBottom;
        place(m_def.pageFooter, -1);
        m_y = saved;
        m_current.texts.squeeze();
        m_current.lines.squeeze();
    }

    // The text of an item before page numbers are known; whole is set for a
    // text that is never broken (a number, a date, a sum).
    QString itemText(const ReportItem& item, int row, bool* pagePlaceholders, bool* whole) const
    {
        *pagePlaceholders = false;
        *whole = item.kind == ItemKind::Sum;
        switch (item.kind) {
        case ItemKind::Label:
            if (item.caption.contains(QLatin1String("%p")) || item.caption.contains(QLatin1String("%P"))) {
                *pagePlaceholders = true;
                // Wide enough for any page number: measured as four digits.
                return FillPlaceholders(item.caption, m_context, 8888, 8888);
            }
            return FillPlaceholders(item.caption, m_context, 0, 0);
        case ItemKind::Field: {
            if (row < 0 || !SameMember(item.dataMember, m_data.dataMember))
                return QString();
            const int i = m_data.fieldIndex(item.dataField);
            if (i < 0)
                return QString();
            const QVariant value = m_data.rows.value(row, i);
            *whole = IsNumber(value) || value.metaType().id() == QMetaType::QDate;
            return ValueText(value, item.format);
        }
        case ItemKind::Sum:
            return m_sums.value(item.name);
        }
        return QString();
    }

    // The cells of a section's lines and the height of each line. When
    // heightsOnly is set the cells are measured for their number of lines
    // only (the rows' pass that finds the pages): a text kept on one line
    // is not fitted to its cell, which changes no height.
    QList<QList<LineCell>> cells(const ReportSection& section, int row, QList<double>* heights,
                                 bool heightsOnly = false) const
    {
        QList<QList<LineCell>> out(section.lineCount());
        heights->fill(section.minLineHeight, section.lineCount());
        for (const ReportItem& item : section.items) {
            LineCell cell {&item, {}, {}, item.font, false};
            bool whole = false;
            cell.text = itemText(item, row, &cell.pagePlaceholders, &whole);
            const double width = std::max(0.0, item.width - 2 * kPadX);
            qsizetype lineCount = 1;
            if (heightsOnly) {
                if (!whole && !TheMeasurer().fitsOnOneLine(cell.text, item.font, width) && !Unbreakable(cell.text))
                    lineCount = TheMeasurer().wrap(cell.text, item.font, width).size();
            } else if (whole || Unbreakable(cell.text)) {
                cell.font = TheMeasurer().fitting(cell.text, item.font, width);
                cell.lines = QStringList {cell.text};
            } else {
                cell.lines = TheMeasurer().wrap(cell.text, item.font, width);
                lineCount = cell.lines.size();
            }
            const double h = lineCount * TheMeasurer().lineHeightMm(item.font) + 2 * kPadY;
            (*heights)[item.line] = std::max((*heights)[item.line], h);
            if (!heightsOnly)
                out[item.line].append(cell);
        }
        return out;
    }

    double sectionHeight(const ReportSection& section, int row) const
    {
        if (section.items.isEmpty())
            return 0;
        QList<double> heights;
        cells(section, row, &heights, true);
        double total = section.spaceBefore + section.spaceAfter;
        for (double h : heights)
            total += h;
        return total;
    }

    void place(const ReportSection& section, int row)
    {
        QList<double> heights;
        const QList<QList<LineCell>> lines = cells(section, row, &heights, !m_keep);
        place(section, lines, heights);
    }

    // Moves down past the section's lines; when the page is kept, places its
    // cells there.
    void place(const ReportSection& section, const QList<QList<LineCell>>& lines, const QList<double>& heights)
    {
        if (section.items.isEmpty())
            return;
        m_y += section.spaceBefore;
        const double x0 = m_def.margins.left();
        for (int l = 0; l < lines.size(); ++l) {
            const double h = heights.at(l);
            for (const LineCell& cell : lines.at(l)) {
                const ReportItem& item = *cell.item;
                LaidText t;
                t.section = section.name;
                t.item = item.name;
                t.text = cell.text;
                t.lines = cell.lines;
                t.rect = QRectF(x0 + item.left, m_y, item.width, h);
                t.font = cell.font;
                t.align = item.align;
                t.lineHeight = TheMeasurer().lineHeightMm(cell.font);
                if (cell.pagePlaceholders)
                    m_pendingList.append({m_current.texts.size(), item.caption});
                m_current.texts.append(t);
                if (item.ruled) {
                    const QRectF r = t.rect;
                    m_current.lines << QLineF(r.topLeft(), r.topRight()) << QLineF(r.bottomLeft(), r.bottomRight())
                                    << QLineF(r.topLeft(), r.bottomLeft()) << QLineF(r.topRight(), r.bottomRight());
                }
            }
            m_y += h;
        }
        m_y += section.spaceAfter;
    }

    const PagePlan& m_plan;
    const ReportDefinition& m_def;
    const ReportData& m_data;
    const LayoutContext& m_context;
    const QHash<QString, QString>& m_sums;
    QSizeF m_page;
    double m_top = 0, m_bottom = 0, m_bodyBottom = 0, m_y = 0;
    int m_rowsOnPage = 0;
    bool m_keep = false;   // the page's items are placed (not only measured)
    LaidPage m_current;
    QList<Pending> m_pendingList;
};

} // namespace

int ReportData::fieldIndex(const QString& field) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

double SumOf(const ReportData& data, const QString& field)
{
    const int i = data.fieldIndex(field);
    if (i < 0)
        return 0;
    double total = 0;
    for (qsizetype row = 0; row < data.rows.size(); ++row) {
        const QVariant v = data.rows.value(row, i);
        if (v.isNull())
            continue;
        if (v.typeId() == QMetaType::QString) total += LeadingNumber(v.toString());
        else total += v.toDouble();
    }
    return total;
}

QString FillPlaceholders(const QString& caption, const LayoutContext& context, int page, int pageCount)
{
    QString out;
    out.reserve(caption.size() + 16);
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'%' && i + 1 < caption.size()) {
            const QChar c = caption.at(i + 1);
            if (c == u'D') { out += context.locale.toString(context.today, QLocale::LongFormat); ++i; continue; }
            if (c == u'p') { out += QString::number(page); ++i; continue; }
            if (c == u'P') { out += QString::number(pageCount); ++i; continue; }
        }
        out += caption.at(i);
    }
    return out;
}

LaidReport LayOut(const ReportDefinition& definition, const ReportData& data, const LayoutContext& context)
{
    return LayOut(definition, data, context, {}, nullptr);
}

LaidReport LayOut(const ReportDefinition& definition, const ReportData& data, const LayoutContext& context,
                  const ProgressFn& progress, bool* cancelled)
{
    // Laid out and drawn in the print face, whose PDF text is the text printed.
    auto plan = std::make_shared<PagePlan>();
    plan->def = definition;
    for (ReportSection* s : {&plan->def.reportHeader, &plan->def.pageHeader, &plan->def.detail,
                             &plan->def.pageFooter, &plan->def.reportFooter})
        for (ReportItem& item : s->items)
            item.font = PrintFont(item.font);
    plan->data = data;
    plan->context = context;
    plan->sums = SumsOf(plan->def, plan->data);
    const bool done = Layouter(*plan).plan(progress, &plan->starts);
    if (cancelled)
        *cancelled = !done;
    if (!done)
        return {};
    plan->starts.squeeze();

    LaidReport out;
    out.name = plan->def.name;
    out.title = plan->def.reportHeader.items.isEmpty() ? QString() : plan->def.reportHeader.items.first().caption;
    out.orientation = plan->def.orientation;
    out.pageSizeMm = plan->def.pageSizeMm();
    out.pages = LaidPages(std::move(plan));
    return out;
}

LaidPages::LaidPages(std::shared_ptr<const PagePlan> plan)
    : m_plan(std::move(plan)), m_from(0), m_to(m_plan ? m_plan->starts.size() : 0)
{
}

LaidPage LaidPages::at(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < size());
    return Layouter(*m_plan).layPage(int(m_from + i));
}

LaidPage LaidPages::value(qsizetype i) const
{
    return i >= 0 && i < size() ? at(i) : LaidPage();
}

LaidPages LaidPages::mid(qsizetype from, qsizetype n) const
{
    LaidPages out = *this;
    from = std::clamp<qsizetype>(from, 0, size());
    out.m_from = m_from + from;
    out.m_to = n < 0 ? m_to : std::min(m_to, out.m_from + n);
    return out;
}

double TextWidthMm(const QString& text, const QFont& font)
{
    return TheMeasurer().metrics(PrintFont(font)).horizontalAdvance(text) * kMmPerPx;
}

QString DocumentName(const LaidReport& report)
{
    return report.title.trimmed().isEmpty() ? report.name : report.title.trimmed();
}

QString FileNameOf(const QString& name, const QString& suffix)
{
    QString out = name.trimmed();
    for (QChar& c : out)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'_';
    if (out.isEmpty())
        out = QStringLiteral("报表");
    return out + u'.' + suffix;
}

QString ReportText(const LaidReport& report)
{
    QString out;
    for (int p = 0; p < report.pages.size(); ++p) {
        out += QStringLiteral("--- page %1/%2\n").arg(p + 1).arg(report.pages.size());
        const LaidPage page = report.pages.at(p);
        QList<const LaidText*> texts;
        for (const LaidText& t : page.texts)
            texts << &t;
        std::stable_sort(texts.begin(), texts.end(), [](const LaidText* a, const LaidText* b) {
            if (std::abs(a->rect.top() - b->rect.top()) > 1e-6)
                return a->rect.top() < b->rect.top();
            return a->rect.left() < b->rect.left();
        });
        for (int i = 0; i < texts.size();) {
            int j = i;
            QStringList parts;
            while (j < texts.size() && texts.at(j)->section == texts.at(i)->section
                   && std::abs(texts.at(j)->rect.top() - texts.at(i)->rect.top()) <= 1e-6) {
                parts << texts.at(j)->text;
                ++j;
            }
            out += texts.at(i)->section + QStringLiteral(": ") + parts.join(QStringLiteral(" | ")) + u'\n';
            i = j;
        }
    }
    return out;
}

} // namespace report
