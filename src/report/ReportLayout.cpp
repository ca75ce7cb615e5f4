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

    QStringList wrap(const QString& raw, const QFont& font, double widthMm)
    {
        QString text = raw;
        text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        text.replace(u'\n', QChar::LineSeparator);
        text.replace(u'\r', QChar::LineSeparator);
        const double widthPx = std::max(1.0, widthMm / kMmPerPx);
        if (!text.contains(QChar::LineSeparator) && metrics(font).horizontalAdvance(text) <= widthPx)
            return {raw};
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

class Layouter {
public:
    Layouter(const ReportDefinition& def, const ReportData& data, const LayoutContext& context)
        : m_def(def), m_data(data), m_context(context)
    {
        m_page = def.pageSizeMm();
        m_top = def.margins.top();
        m_bottom = m_page.height() - def.margins.bottom();
        for (const ReportItem& item : def.reportFooter.items)
            if (item.kind == ItemKind::Sum)
                m_sums.insert(item.name, sumText(item));
    }

    void setProgress(const ProgressFn& fn) { m_progress = fn; }
    bool cancelled() const { return m_cancelled; }

    struct LineCell {
        const ReportItem* item;
        QString text;
        QStringList lines;
        QFont font;            // the item's font, made smaller for a number that would not fit
        bool pagePlaceholders;
    };

    LaidReport run()
    {
        LaidReport out;
        out.name = m_def.name;
        out.title = m_def.reportHeader.items.isEmpty() ? QString() : m_def.reportHeader.items.first().caption;
        out.orientation = m_def.orientation;
        out.pageSizeMm = m_page;

        const double footerHeight = sectionHeight(m_def.pageFooter, -1);
        m_bodyBottom = m_bottom - footerHeight;

        // The report footer (the sums) stays on the page of the last row: when
        // the two do not fit together, the last row goes over with it, so
        // that no page holds headings with no rows under them.
        const double footer = sectionHeight(m_def.reportFooter, -1);
        const int rowCount = int(m_data.rows.size());
        startPage(true);
        for (int row = 0; row < rowCount; ++row) {
            if (m_progress && (row % 256) == 0 && !m_progress(row, rowCount)) {
                m_cancelled = true;
                return {};
            }
            QList<double> heights;
            const QList<QList<LineCell>> lines = cells(m_def.detail, row, &heights);
            double h = m_def.detail.spaceBefore + m_def.detail.spaceAfter;
            for (double lh : heights)
                h += lh;
            const double needed = row == rowCount - 1 ? h + footer : h;
            if (m_y + needed > m_bodyBottom + 1e-6 && m_rowsOnPage > 0) {
                finishPage();
                startPage(false);
            }
            place(m_def.detail, lines, heights);
            ++m_rowsOnPage;
        }
        if (footer > 0 && m_y + footer > m_bodyBottom + 1e-6 && m_rowsOnPage > 0) {
            finishPage();
            startPage(false);
        }
        place(m_def.reportFooter, -1);
        finishPage();

        // Page numbers are known only now.
        const int count = int(m_pages.size());
        for (const Pending& pending : m_pendingList) {
            LaidText& t = m_pages[pending.page].texts[pending.index];
            t.text = FillPlaceholders(pending.caption, m_context, pending.page + 1, count);
            t.lines = TheMeasurer().wrap(t.text, t.font, std::max(0.0, t.rect.width() - 2 * kPadX));
        }
        out.pages = m_pages;
        return out;
    }

private:
    struct Pending {
        int page;
        qsizetype index;
        QString caption;
    };

    void startPage(bool first)
    {
        m_pages.append(LaidPage());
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
        // A long report holds hundreds of pages: each keeps only what it uses.
        m_pages.last().texts.squeeze();
        m_pages.last().lines.squeeze();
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
            const QVariant value = m_data.rows.at(row).value(i);
            *whole = IsNumber(value) || value.metaType().id() == QMetaType::QDate;
            return ValueText(value, item.format);
        }
        case ItemKind::Sum:
            return m_sums.value(item.name);
        }
        return QString();
    }

    QString sumText(const ReportItem& item) const
    {
        const double total = SameMember(item.dataMember, m_data.dataMember) ? SumOf(m_data, item.dataField) : 0.0;
        return item.format.isEmpty() ? DecimalText(total) : FormatNumber(total, item.format);
    }


    QList<QList<LineCell>> cells(const ReportSection& section, int row, QList<double>* heights) const
    {
        QList<QList<LineCell>> out(section.lineCount());
        heights->fill(section.minLineHeight, section.lineCount());
        for (const ReportItem& item : section.items) {
            LineCell cell {&item, {}, {}, item.font, false};
            bool whole = false;
            cell.text = itemText(item, row, &cell.pagePlaceholders, &whole);
            const double width = std::max(0.0, item.width - 2 * kPadX);
            if (whole || Unbreakable(cell.text)) {
                cell.font = TheMeasurer().fitting(cell.text, item.font, width);
                cell.lines = QStringList {cell.text};
            } else {
                cell.lines = TheMeasurer().wrap(cell.text, item.font, width);
            }
            const double h = cell.lines.size() * TheMeasurer().lineHeightMm(item.font) + 2 * kPadY;
            (*heights)[item.line] = std::max((*heights)[item.line], h);
            out[item.line].append(cell);
        }
        return out;
    }

    double sectionHeight(const ReportSection& section, int row) const
    {
        if (section.items.isEmpty())
            return 0;
        QList<double> heights;
        cells(section, row, &heights);
        double total = section.spaceBefore + section.spaceAfter;
        for (double h : heights)
            total += h;
        return total;
    }

    void place(const ReportSection& section, int row)
    {
        if (section.items.isEmpty())
            return;
        QList<double> heights;
        const QList<QList<LineCell>> lines = cells(section, row, &heights);
        place(section, lines, heights);
    }

    void place(const ReportSection& section, const QList<QList<LineCell>>& lines, const QList<double>& heights)
    {
        if (section.items.isEmpty())
            return;
        LaidPage& page = m_pages.last();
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
                    m_pendingList.append({int(m_pages.size()) - 1, page.texts.size(), item.caption});
                page.texts.append(t);
                if (item.ruled) {
                    const QRectF r = t.rect;
                    page.lines << QLineF(r.topLeft(), r.topRight()) << QLineF(r.bottomLeft(), r.bottomRight())
                               << QLineF(r.topLeft(), r.bottomLeft()) << QLineF(r.topRight(), r.bottomRight());
                }
            }
            m_y += h;
        }
        m_y += section.spaceAfter;
    }

    const ReportDefinition& m_def;
    const ReportData& m_data;
    const LayoutContext& m_context;
    QSizeF m_page;
    double m_top = 0, m_bottom = 0, m_bodyBottom = 0, m_y = 0;
    int m_rowsOnPage = 0;
    QList<LaidPage> m_pages;
    QHash<QString, QString> m_sums;
    QList<Pending> m_pendingList;
    ProgressFn m_progress;
    bool m_cancelled = false;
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
    for (const QVariantList& row : data.rows) {
        const QVariant v = row.value(i);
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
    ReportDefinition printed = definition;
    for (ReportSection* s : {&printed.reportHeader, &printed.pageHeader, &printed.detail, &printed.pageFooter,
                             &printed.reportFooter})
        for (ReportItem& item : s->items)
            item.font = PrintFont(item.font);
    Layouter layouter(printed, data, context);
    layouter.setProgress(progress);
    LaidReport out = layouter.run();
    if (cancelled)
        *cancelled = layouter.cancelled();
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
        QList<const LaidText*> texts;
        for (const LaidText& t : report.pages.at(p).texts)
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
