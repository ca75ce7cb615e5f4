#pragma once
// A report of the banded report writer bound to a command of the data
// environment: its sections and items, the rows it fetched, and its pages as
// last laid out.
#include <QString>

#include "Progress.h"
#include "ReportDefinition.h"
#include "ReportLayout.h"

class DataEnvironment1;
struct ReportInputs;

class DataReport {
public:
    virtual ~DataReport();

    const QString& name() const { return m_definition.name; }
    const report::ReportDefinition& definition() const { return m_definition; }
    QString dataMember() const { return m_definition.dataMember; }

    // The title label: the first and only item of the report header.
    QString title() const;

    // Builds the report from the query window's values (sets the commands,
    // fetches the rows, sets the title) and lays it out.
    virtual bool build(DataEnvironment1& env, const ReportInputs& inputs, QString* error) = 0;

    // Runs the report's command again and lays the pages out anew. False
    // with no error when the layout was cancelled (the pages stay as they were).
    bool refresh(DataEnvironment1& env, QString* error);

    // Layouts report the rows laid out here and stop when it answers false.
    void setProgress(ProgressFn progress) { m_progress = std::move(progress); }
    bool cancelled() const { return m_cancelled; }

    const report::ReportData& data() const { return m_data; }
    const report::LaidReport& pages() const { return m_pages; }

protected:
    DataReport(const QString& name, const QString& dataMember, QPageLayout::Orientation orientation);

    void setTitle(const QString& title);
    // Fetches the rows of the data member's command.
    bool fetch(DataEnvironment1& env, QString* error);
    bool layOut();

    report::ReportDefinition m_definition;
    ProgressFn m_progress;
    bool m_cancelled = false;
    report::ReportData m_data;
    report::LaidReport m_pages;
};

// Fonts and helpers the four reports share.
namespace reportstyle {
QFont Title();
QFont Text();
QFont Heading();
// The report header holding one title label across the page.
void AddTitle(report::ReportDefinition& def, const QString& caption);
// The first line of the page header in the payment reports: the caption of
// the date (Label2) and the date printed (Label3) at the left, "单位:元"
// (Label4) at the right.
void AddDateAndUnitLine(report::ReportDefinition& def, const QString& dateCaption);
// Column headings (ruled) on a line of the page header and the matching
// detail fields (ruled), left to right from a left offset.
struct Column {
    QString heading;
    QString field;
    double width;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    QString format = {}; // display format of a number column (empty: plain decimal text)
};
// Money in the detail rows: two decimals, thousands grouped, as the sums.
QString MoneyFormat();
void AddColumns(report::ReportDefinition& def, int headingLine, double left, const QList<Column>& columns);
} // namespace reportstyle
