#pragma once
// A banded report as data: five sections, each holding items (labels, fields,
// sums) placed left to right on the lines of the section. Places and sizes are
// in millimetres from the left page margin and the top of the section line.
#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QSizeF>
#include <QString>

namespace report {

enum class ItemKind { Label, Field, Sum };

struct ReportItem {
    ItemKind kind = ItemKind::Label;
    QString name;          // Label1, Text1, Function1 ...
    QString caption;       // a label's text; "%D", "%p" and "%P" are filled when printed
    QString dataMember;    // fields and sums: the command they read (case does not matter)
    QString dataField;     // fields and sums: the column
    QString format;        // sums and number fields: display format (empty: plain decimal text)
    int line = 0;          // line of the section the item stands on
    double left = 0;       // mm from the left margin
    double width = 0;      // mm
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    QFont font;
    bool ruled = false;    // framed by ruled lines (column headings, detail cells)
};

enum class SectionKind { ReportHeader, PageHeader, Detail, PageFooter, ReportFooter };

struct ReportSection {
    SectionKind kind = SectionKind::Detail;
    QString name;          // Section4, Section2, Section1, Section3, Section5
    QList<ReportItem> items;
    double minLineHeight = 6.0;   // mm; a line grows when its text wraps
    double spaceBefore = 0;       // mm of blank space above the section
    double spaceAfter = 0;        // mm of blank space under the section

    int lineCount() const;
};

struct ReportDefinition {
    QString name;                 // DataReport1 ...
    QString dataMember;           // command1 ...
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins {15, 12, 15, 12};   // mm: left, top, right, bottom

    ReportSection reportHeader {SectionKind::ReportHeader, QStringLiteral("Section4"), {}};
    ReportSection pageHeader {SectionKind::PageHeader, QStringLiteral("Section2"), {}};
    ReportSection detail {SectionKind::Detail, QStringLiteral("Section1"), {}};
    ReportSection pageFooter {SectionKind::PageFooter, QStringLiteral("Section3"), {}};
    ReportSection reportFooter {SectionKind::ReportFooter, QStringLiteral("Section5"), {}};

    // Page size in mm (A4 in the chosen orientation).
    QSizeF pageSizeMm() const;
    // Width between the margins.
    double bodyWidth() const;
    // Every item of every section in section order (report header first).
    QList<const ReportItem*> allItems() const;
    ReportItem* findItem(const QString& name);
};

// Helpers for building the sections.
ReportItem Label(const QString& name, const QString& caption, int line, double left, double width,
                 const QFont& font, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, bool ruled = false);
ReportItem Field(const QString& name, const QString& dataMember, const QString& dataField, int line,
                 double left, double width, const QFont& font,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, bool ruled = true);
ReportItem Sum(const QString& name, const QString& dataMember, const QString& dataField, const QString& format,
               int line, double left, double width, const QFont& font,
               Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter);

} // namespace report
