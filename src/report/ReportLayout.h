#pragma once
// Laying out a report: the definition and its rows give pages of positioned
// text items and ruled lines, all in millimetres on the paper. The preview,
// the printer and the PDF writer only draw these pages (ReportPainter.h), and
// the tests read them. A page's items are made when the page is asked for
// (LaidPages), so that a long report is drawn a page at a time.
#include <QDate>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QLocale>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <iterator>
#include <memory>

#include "Progress.h"
#include "ReportDefinition.h"
#include "ReportRows.h"

namespace report {

// Space between a cell's side and its text, mm.
constexpr double kCellPaddingMm = 1.2;

// The rows a report prints: values as the store hands them back (QString,
// QDate, double or null), one list per row in the order of fields.
struct ReportData {
    QString dataMember;          // the command the rows come from
    QStringList fields;
    ReportRows rows;

    int fieldIndex(const QString& field) const;   // -1 when absent
};

struct LaidText {
    QString section;       // Section4 ...
    QString item;          // Label1 ...
    QString text;          // the full text, placeholders filled
    QStringList lines;     // the text broken to fit its width, one entry per printed line
    QRectF rect;           // mm on the page
    QFont font;
    Qt::Alignment align;
    double lineHeight = 0; // mm between the baselines of two printed lines
};

struct LaidPage {
    QList<LaidText> texts;
    QList<QLineF> lines;   // ruled lines, mm on the page
};

struct LayoutContext {
    QDate today;
    QLocale locale;
};

struct PagePlan;

// The pages of a laid-out report. The layout decides where each page
// begins and keeps only that, with the rows (shared with the report's own
// copy) and the definition; a page's items are laid out anew each time the
// page is asked for and are the caller's to drop. So a report of thousands
// of pages holds no more than its rows and one page at a time while it is
// drawn. The items are those the whole layout places on the page, page
// numbers and count included.
class LaidPages {
public:
    LaidPages() = default;
    explicit LaidPages(std::shared_ptr<const PagePlan> plan);

    qsizetype size() const { return m_to - m_from; }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    LaidPage at(qsizetype i) const;
    LaidPage value(qsizetype i) const;   // an empty page when there is none
    LaidPage first() const { return at(0); }
    LaidPage last() const { return at(size() - 1); }
    // The pages from..from + n - 1 of these (n < 0: to the end), numbered as
    // they were.
    LaidPages mid(qsizetype from, qsizetype n = -1) const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LaidPage;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = LaidPage;
        const_iterator(const LaidPages* pages, qsizetype i) : m_pages(pages), m_i(i) {}
        LaidPage operator*() const { return m_pages->at(m_i); }
        const_iterator& operator++() { ++m_i; return *this; }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator& o) const { return m_i != o.m_i; }
    private:
        const LaidPages* m_pages;
        qsizetype m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    std::shared_ptr<const PagePlan> m_plan;
    qsizetype m_from = 0, m_to = 0;
};

struct LaidReport {
    QString name;
    QString title;         // the report header's title label: names print jobs and files
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QSizeF pageSizeMm;
    LaidPages pages;

    int pageCount() const { return int(pages.size()); }
};

LaidReport LayOut(const ReportDefinition& definition, const ReportData& data, const LayoutContext& context);
// The same, reporting the rows laid out; when progress answers false the
// layout stops, *cancelled is set and no pages are handed back.
LaidReport LayOut(const ReportDefinition& definition, const ReportData& data, const LayoutContext& context,
                  const ProgressFn& progress, bool* cancelled);

// A label's caption with "%D" (the long date of the locale), "%p" (page
// number) and "%P" (page count) filled in.
QString FillPlaceholders(const QString& caption, const LayoutContext& context, int page, int pageCount);

// The sum of a field over all rows: numbers as they are, texts by their
// leading number, no value as 0.
double SumOf(const ReportData& data, const QString& field);

// The width of a text as the layout measures it in the print face, mm.
double TextWidthMm(const QString& text, const QFont& font);

// What a report is called on a print job and in a file name: its Chinese
// title, or its name when it has none.
QString DocumentName(const LaidReport& report);
// A name made into a file name: characters a folder cannot hold become "_".
QString FileNameOf(const QString& name, const QString& suffix);

// The pages as text, one line per printed line of items: the section name,
// then the texts of the items that stand on it from left to right, joined
// by " | ". Each page starts with "--- page n/N".
QString ReportText(const LaidReport& report);

} // namespace report
