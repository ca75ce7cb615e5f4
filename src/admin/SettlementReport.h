#pragma once
// The shift's settlement sheet (交班结算单), laid out by the report writer:
// the day and the operator, one ruled row per fee kind with its count, rent,
// fine and total and a row of the sums, then the receipt numbers used (first
// to last, and those between that are not this settlement's, with why), the
// void and the deleted payments with their reasons, the receipts printed
// again, the cash the clerk counted against the takings, whether the day is
// closed, and lines for the signatures of the clerk (收款员) and the checker
// (复核人).
#include <QString>
#include <QStringList>
#include <optional>

#include "CashDesk.h"
#include "ReportDefinition.h"
#include "ReportLayout.h"

// The lines of the sheet under its table, as the window shows them too.
QStringList SettlementLines(const CashDesk::Settlement& s, const std::optional<qint64>& cashCounted);
// "全部收款员" for every operator, else the code.
QString SettlementWho(const CashDesk::Settlement& s);

class SettlementReport {
public:
    SettlementReport(const CashDesk::Settlement& s, const std::optional<qint64>& cashCounted,
                     const report::LayoutContext& context);

    const report::ReportDefinition& definition() const { return m_definition; }
    const report::ReportData& data() const { return m_data; }
    const report::LaidReport& pages() const { return m_pages; }
    QString caption() const { return m_definition.name; }

private:
    report::ReportDefinition m_definition;
    report::ReportData m_data;
    report::LaidReport m_pages;
};
