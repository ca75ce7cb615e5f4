#pragma once
// Takings by month as a chart (收入图表): for each month of a span, the sum of
// 合计 of the payments taken (by 交纳日期) as bars stacked by fee kind (标记),
// and as a line on a second axis the licences overdue at the month's end;
// under the chart the same figures in a table. The chart and the table can be
// written as a PNG picture and as a PDF page.
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPushButton>
#include <QSqlDatabase>
#include <QStringList>
#include <QTableWidget>
#include <optional>

#include "ChildForm.h"
#include "StoreFailure.h"

class QChartView;

struct TakingsMonth {
    QDate month;                        // its first day
    QMap<QString, qint64> cents;        // the takings by fee kind, in cents
    qint64 totalCents = 0;
    // The licences overdue at the month's end (Arrears.h, CountOverdueAsOf),
    // or at today for the month under way; none for a month still to come.
    std::optional<qint64> overdueAtEnd;
};

struct TakingsFigures {
    QStringList kinds;                  // the fee kinds met, "1", "2", "3" first
    QList<TakingsMonth> months;         // every month of the span, in order
};

// The text a fee kind is shown by ("交费种类1"; a payment without one "未注明").
QString FeeKindText(const QString& kind);

// The figures of the months from fromMonth to toMonth (any day of each), as
// the payments that count (StoreSql::paymentNotDeleted) give them. Amounts are
// added exactly, in cents.
bool ReadTakings(const QSqlDatabase& db, const QDate& fromMonth, const QDate& toMonth, const QDate& today,
                 TakingsFigures* figures, StoreError* error = nullptr);

class TakingsChart : public ChildForm {
    Q_OBJECT
public:
    explicit TakingsChart(QWidget* parent = nullptr);
    void load() override;

    QLabel *Label1, *Label2, *Label3;
    QDateEdit *DTPicker1, *DTPicker2;   // from month, to month
    QPushButton *Command1, *Command2, *Command3, *Command4;
    QChartView* ChartView1;
    QTableWidget* Table1;

    const TakingsFigures& figures() const { return m_figures; }
    // The chart and the table as one picture, as the PNG holds it.
    QImage picture() const;
    bool writePng(const QString& fileName, QString* error) const;
    bool writePdf(const QString& fileName, QString* error) const;

private:
    void Command1_Click();   // reads the span's figures and draws them
    void Command2_Click();   // 导出PNG
    void Command3_Click();   // 导出PDF
    void draw(const TakingsFigures& figures);
    TakingsFigures m_figures;
};
