#pragma once
// Laying out a report: the definition and its rows give pages of positioned
// text items and ruled lines, all in millimetres on the paper. The preview,
// the printer and the PDF writer only draw these pages (ReportPainter.h), and
// the tests read them.
#include <QDate>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QLocale>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "Progress.h"
#include "ReportDefinition.h"

namespace report {

// Space between a cell's side and its text, mm.
constexpr double kCellPaddingMm = 1.2;

// The rows a report prints: values as the store hands them back (QString,
// QDate, double or null), one list per row in the order of fields.
struct ReportData {
    QString dataMember;          // the command the rows come from
    QStringList fields;
    QList<QVariantList> rows;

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

struct LaidReport {
    QString name;
    QString title;         // the report header's title label: names print jobs and files
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QSizeF pageSizeMm;
    QList<LaidPage> pages;

    int pageCount() const { return int(pages.size()); }
};

struct LayoutContext {
    QDate today;
    QLocale locale;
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
