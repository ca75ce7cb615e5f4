/*
 * Adds up the payments of a span of months by fee kind, counts the overdue vehicles at each
 * month's end, and shows both as stacked bars with a line and as a table below. Command1_Click
 * checks the span, ReadTakings fills a TakingsFigures in whole cents, and draw makes the chart and
 * the table from it. The months keep one order throughout, so a month's index is also its place in
 * the bars, its x position on the line and its table column. The exports draw the two widgets as
 * they stand, so they show the last successful query and not dates picked since.
 */
#include "TakingsChart.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "Arrears.h"
#include "CenterForm.h"
#include "Clock.h"
#include "Columns.h"
#include "Database.h"
#include "FileDialogs.h"
#include "FormBuilder.h"
#include "MessageBox.h"
#include "Money.h"
#include "Numbers.h"
#include "ProgramDir.h"
#include "Statement.h"
#include "StoreMessage.h"
#include "StoreSql.h"
#include "Twips.h"

namespace {

const QString kTitle = QStringLiteral("收入图表");

using namespace ui;
using enum ui::Style;

namespace kind {
using namespace ui::kind;
constexpr auto Chart = KindOf<QChartView>();
constexpr auto Table = KindOf<QTableWidget>();
} // namespace kind

// The rows leave no overlap: the chart runs from 720 down to 6120, Label3 stands at 6180, and the
// table runs from 6480 to 8760, within the form height of 8880 set in the constructor.
constexpr Control kControls[] = {
    {kind::Label, into<&TakingsChart::Label1>, "", "起始月份：", 240, 300, 0, 0, Song12Bold | FitText, "DTPicker1"},
    {kind::Date, into<&TakingsChart::DTPicker1>, "", "", 1560, 180, 1455, 375, Calendar},
    {kind::Label, into<&TakingsChart::Label2>, "", "截止月份：", 3240, 300, 0, 0, Song12Bold | FitText, "DTPicker2"},
    {kind::Date, into<&TakingsChart::DTPicker2>, "", "", 4560, 180, 1455, 375, Calendar},
    {kind::Button, into<&TakingsChart::Command1>, "", "查  询", 6240, 120, 1035, 495, CommandButton},
    {kind::Button, into<&TakingsChart::Command2>, "", "导出PNG", 7380, 120, 1035, 495, CommandButton},
    {kind::Button, into<&TakingsChart::Command3>, "", "导出PDF", 8520, 120, 1035, 495, CommandButton},
    {kind::Button, into<&TakingsChart::Command4>, "", "关  闭", 9660, 120, 1035, 495, CommandButton},
    {kind::Chart, into<&TakingsChart::ChartView1>, "", "", 120, 720, 15120, 5400},
    {kind::Label, into<&TakingsChart::Label3>, "", "", 240, 6180, 0, 0, Song105Bold | FitText},
    {kind::Table, into<&TakingsChart::Table1>, "", "", 120, 6480, 15120, 2280},
};

QString Iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

QDate FirstOfMonth(const QDate& d)
{
    return QDate(d.year(), d.month(), 1);
}

// Takes a date value as it is and anything else by the first ten characters of its text, so
// "2024-03-05 00:00:00" gives 2024-03-05. Text in another form gives an invalid date, which the
// caller has to check for.
QDate DateOf(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// A stored amount in cents: exact for every amount of whole cents; one with
// more decimals (a typed 90.333) to the nearest cent, a half to the even one.
qint64 AmountCents(const QVariant& stored)
{
    const report::Cents c = report::CentsOf(stored);
    if (c.ok())
        return c.value;
    // For 90.333 the product is about 9033.3, which becomes 9033 cents.
    if (c.problem == report::CentsProblem::FractionOfCent)
        return qint64(RoundHalfEven(stored.toDouble() * 100));
    // An amount with any other problem counts as nothing and does not stop the read.
    return 0;
}

// Cents as the figures show them: 1080.50, thousands not grouped (the table
// is read like the grids).
QString CentsText(qint64 cents)
{
    const qint64 whole = cents / 100;
    const qint64 part = std::abs(cents % 100);
    // Division truncates toward zero, so a negative amount under one yuan loses its sign: -50 has
    // whole 0 and part 50 and needs the sign added to read -0.50. For -1050 the whole is -10 and
    // carries the sign itself, giving -10.50.
    const QString sign = cents < 0 && whole == 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(whole) + u'.' + QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0'));
}

QString MonthText(const QDate& m)
{
    return QStringLiteral("%1-%2").arg(m.year()).arg(m.month(), 2, 10, QLatin1Char('0'));
}

} // namespace

// Names a kind for both the legend and the table's row headers, so the two agree; "1" gives 交费种类1,
// and a payment without a kind still gets a name.
QString FeeKindText(const QString& kind)
{
    return kind.isEmpty() ? QStringLiteral("未注明") : QStringLiteral("交费种类") + kind;
}

// Works on a local copy and hands it over only at the end, so after false the caller's figures are
// as they were. Any day of a month may be passed for either end, since both are widened to whole
// months.
bool ReadTakings(const QSqlDatabase& db, const QDate& fromMonth, const QDate& toMonth, const QDate& today,
                 TakingsFigures* figures, StoreError* error)
{
    TakingsFigures out;
    const QDate first = FirstOfMonth(fromMonth);
    // The day before the first of the next month, which suits every month length: for February
    // 2024 it is 2024-03-01 less one day, 2024-02-29.
    const QDate last = FirstOfMonth(toMonth).addMonths(1).addDays(-1);
    // Each month of the span gets an entry even when nothing was paid in it, so positions can be
    // worked out from the date alone.
    for (QDate m = first; m <= last; m = m.addMonths(1)) {
        TakingsMonth month;
        month.month = m;
        out.months << month;
    }
    // One pass along the 交纳日期 index through the span's days.
    QSqlQuery q(db);
    // The rows are read once from first to last, so the driver need not keep those already passed.
    q.setForwardOnly(true);
    using store::Quoted;
    const QString sql = QStringLiteral("SELECT ") + Quoted(Columns::kPaid) + QStringLiteral(", ")
                        + Quoted(Columns::kMark) + QStringLiteral(", ") + Quoted(Columns::kTotal)
                        + QStringLiteral(" FROM sf WHERE ") + Quoted(Columns::kPaid)
                        + QStringLiteral(" BETWEEN ? AND ? AND ") + StoreSql::paymentNotDeleted(StoreSql::engineOf(db));
    if (!store::Run(q, sql, {Iso(first), Iso(last)}, error))
        return false;
    QStringList kinds;
    while (q.next()) {
        const QDate paid = DateOf(q.value(0));
        if (!paid.isValid())
            continue;
        // Months since the start of the span: with a first month of 2023-11, a payment of
        // 2024-02-10 gives 12 + 2 - 11 = 3, the fourth entry.
        const int i = (paid.year() - first.year()) * 12 + paid.month() - first.month();
        if (i < 0 || i >= out.months.size())
            continue;
        // Trimmed so that stray blanks do not split one kind into two; a null mark becomes the
        // empty kind.
        const QString kind = q.value(1).toString().trimmed();
        const qint64 cents = AmountCents(q.value(2));
        TakingsMonth& m = out.months[i];
        m.cents[kind] += cents;
        m.totalCents += cents;
        // Collected over the whole span, so that each month later has a value, possibly 0, for the
        // same list of kinds.
        if (!kinds.contains(kind))
            kinds << kind;
    }
    // Ends the statement before CountOverdueOnDays uses the same connection.
    q.finish();
    // "1", "2", "3" in their order, then any other kind, then none.
    std::sort(kinds.begin(), kinds.end(), [](const QString& a, const QString& b) {
        // Exactly one of the two is empty here, and a comes first when the empty one is b.
        if (a.isEmpty() != b.isEmpty())
            return b.isEmpty();
        // Shorter names first puts "2" before "10", which plain text order would turn round.
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b;
    });
    out.kinds = kinds;
    QList<QDate> ends;
    // A past month counts at its last day, the current one at today, a later one not at all. With
    // today at 2024-05-10, April gives 04-30, May gives 05-10 and June gives nothing.
    for (const TakingsMonth& m : std::as_const(out.months))
        if (m.month <= today)
            ends << std::min(m.month.addMonths(1).addDays(-1), today);
    QList<qint64> overdue;
    if (!CountOverdueOnDays(db, ends, &overdue, error))
        return false;
    // The months ascend, so those left out above are all at the end and count i belongs to month
    // i. The months after today keep an unset count, which draw tells apart from 0.
    for (int i = 0; i < overdue.size(); ++i)
        out.months[i].overdueAtEnd = overdue.at(i);
    *figures = std::move(out);
    return true;
}

TakingsChart::TakingsChart(QWidget* parent)
    : ChildForm(WindowId::TakingsChart, parent)
{
    setObjectName(QStringLiteral("TakingsChart"));
    setWindowTitle(kTitle);
    setFormSize(15360, 8880);
    // Creates the controls and fills the member pointers, so it has to run before any of them is
    // used below.
    Build(this, kControls);
    // The pickers show only year and month, but their dates still hold a day; Command1_Click
    // therefore goes back to the first of the month before comparing.
    for (QDateEdit* d : {DTPicker1, DTPicker2})
        d->setDisplayFormat(QStringLiteral("yyyy-MM"));
    ChartView1->setRenderHint(QPainter::Antialiasing);
    ChartView1->setFrameShape(QFrame::StyledPanel);
    Table1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table1->verticalHeader()->setDefaultSectionSize(Table1->fontMetrics().height() + 4);
    Table1->horizontalHeader()->setDefaultSectionSize(TwipsToPx(1140));
    Label3->setText(QStringLiteral("单位：元；欠费车辆为各月月末（本月为今日）有效期已过的车辆数"));
    Label3->adjustSize();

    connect(Command1, &QPushButton::clicked, this, &TakingsChart::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &TakingsChart::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &TakingsChart::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &ChildForm::closeAndShowDashboard);
}

// The dates must be set before the query runs, because Command1_Click reads them from the pickers.
// The form thus opens with a chart already drawn.
void TakingsChart::load()
{
    CenterForm(this);
    // The last twelve months, this one included.
    const QDate month = FirstOfMonth(Today());
    DTPicker1->setDate(month.addMonths(-11));
    DTPicker2->setDate(month);
    Command1_Click();
    DTPicker1->setFocus();
}

void TakingsChart::Command1_Click()
{
    const QDate from = FirstOfMonth(DTPicker1->date());
    const QDate to = FirstOfMonth(DTPicker2->date());
    if (to < from) {
        ShowMessage(QStringLiteral("日期选择错误！"), kTitle);
        return;
    }
    // The difference is one less than the number of months: 2020-01 to 2024-12 gives 59 and passes
    // as 60 months, while 2020-01 to 2025-01 gives 60 and is refused.
    if ((to.year() - from.year()) * 12 + to.month() - from.month() >= 60) {
        ShowMessage(QStringLiteral("最多可选60个月，请缩短月份范围"), kTitle);
        return;
    }
    TakingsFigures figures;
    StoreError error;
    // About two seconds on a decade of a large office's payments.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool read = ReadTakings(Database::shared(), from, to, Today(), &figures, &error);
    // Restored before the result is looked at, so a failure message does not appear under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    // After a failed read the previous figures, chart and table stay on show.
    if (!read) {
        ShowStoreFailure(error, StoreAccess::Read, kTitle, this, QStringLiteral("查询失败："));
        return;
    }
    m_figures = figures;
    draw(m_figures);
}

// Builds a complete new chart, swaps it into the view and then refills the table from the same
// figures. Amounts become yuan only here, for plotting; the table's text is made from the cents.
void TakingsChart::draw(const TakingsFigures& f)
{
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("%1 至 %2 各月收入").arg(f.months.isEmpty() ? QString() : MonthText(f.months.first().month),
                                                        f.months.isEmpty() ? QString() : MonthText(f.months.last().month)));
    chart->legend()->setAlignment(Qt::AlignBottom);
    QStringList categories;
    for (const TakingsMonth& m : f.months)
        categories << MonthText(m.month);

    auto* bars = new QStackedBarSeries;
    for (const QString& kind : f.kinds) {
        auto* set = new QBarSet(FeeKindText(kind));
        // A month without this kind adds 0 instead of being skipped, because a bar set's values
        // are matched to the categories by position.
        for (const TakingsMonth& m : f.months)
            *set << m.cents.value(kind) / 100.0;
        bars->append(set);
    }
    chart->addSeries(bars);
    auto* line = new QLineSeries;
    line->setName(QStringLiteral("月末欠费车辆（辆，右轴）"));
    qint64 most = 0;
    for (int i = 0; i < f.months.size(); ++i)
        if (f.months.at(i).overdueAtEnd) {
            // The x value is the month's index. Months without a count get no point, so the line
            // stops at the current month.
            line->append(i, double(*f.months.at(i).overdueAtEnd));
            most = std::max(most, *f.months.at(i).overdueAtEnd);
        }
    QPen pen(QColor(200, 30, 30));
    pen.setWidth(2);
    line->setPen(pen);
    line->setPointsVisible(true);
    chart->addSeries(line);

    auto* months = new QBarCategoryAxis;
    months->append(categories);
    if (categories.size() > 12)
        months->setLabelsAngle(-90);
    // An axis has to be in the chart before a series can be attached to it, and the series were
    // added above for the same reason.
    chart->addAxis(months, Qt::AlignBottom);
    bars->attachAxis(months);
    auto* yuan = new QValueAxis;
    yuan->setTitleText(QStringLiteral("收入（元）"));
    yuan->setLabelFormat(QStringLiteral("%.0f"));
    qint64 top = 0;
    for (const TakingsMonth& m : f.months)
        top = std::max(top, m.totalCents);
    // Leaves a tenth of headroom above the highest month: 100000 cents give 1000 yuan and a top of
    // 1100, which applyNiceNumbers may then round. The floor of 1 keeps the range from being empty
    // when nothing was paid.
    yuan->setRange(0, std::max(1.0, top / 100.0 * 1.1));
    yuan->applyNiceNumbers();
    chart->addAxis(yuan, Qt::AlignLeft);
    bars->attachAxis(yuan);
    // The line's points stand over the bars' middles: its x axis runs from
    // half a month before the first to half a month after the last, unseen.
    auto* position = new QValueAxis;
    // Twelve months give -0.5 to 11.5, one unit for each month, so index 0 falls in the middle of
    // the first category.
    position->setRange(-0.5, f.months.size() - 0.5);
    position->setVisible(false);
    chart->addAxis(position, Qt::AlignBottom);
    line->attachAxis(position);
    auto* licences = new QValueAxis;
    // (A title on the right-hand axis is cut to an ellipsis by the chart's
    // layout: the line's name in the legend says what the axis counts.)
    licences->setLabelFormat(QStringLiteral("%d"));
    // At most 42 overdue vehicles give 46.2, rounded up to 47; at most 3 give 4, raised to the
    // minimum of 5, which also keeps the axis from being empty at 0.
    licences->setRange(0, std::max<qint64>(5, qint64(std::ceil(most * 1.1))));
    licences->applyNiceNumbers();
    chart->addAxis(licences, Qt::AlignRight);
    line->attachAxis(licences);

    QChart* old = ChartView1->chart();
    ChartView1->setChart(chart);
    // The view takes ownership of the new chart but gives up the old one, so it has to be deleted
    // here, and only after the swap, while nothing shows it any more. Its series and axes go with
    // it.
    delete old;

    // The table: one column a month, a row a fee kind, then the total and
    // the overdue count.
    Table1->clear();
    // Clearing leaves the table's size as it was, so columns and rows are set anew, before the
    // headers and items that need them. The two extra rows are the total and the overdue count.
    Table1->setColumnCount(int(f.months.size()));
    Table1->setRowCount(int(f.kinds.size()) + 2);
    Table1->setHorizontalHeaderLabels(categories);
    QStringList rows;
    for (const QString& kind : f.kinds)
        rows << FeeKindText(kind);
    rows << QStringLiteral("合计") << QStringLiteral("月末欠费车辆");
    Table1->setVerticalHeaderLabels(rows);
    for (int c = 0; c < f.months.size(); ++c) {
        const TakingsMonth& m = f.months.at(c);
        QStringList cells;
        for (const QString& kind : f.kinds)
            cells << CentsText(m.cents.value(kind));
        // A month not yet reached gets an empty cell, so that it does not read as a month with no
        // overdue vehicles.
        cells << CentsText(m.totalCents) << (m.overdueAtEnd ? QString::number(*m.overdueAtEnd) : QString());
        for (int r = 0; r < cells.size(); ++r) {
            auto* item = new QTableWidgetItem(cells.at(r));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item.
            Table1->setItem(r, c, item);
        }
    }
}

QImage TakingsChart::picture() const
{
    const QSize chartSize = ChartView1->size();
    const QSize tableSize = Table1->size();
    QImage image(std::max(chartSize.width(), tableSize.width()), chartSize.height() + tableSize.height(),
                 QImage::Format_ARGB32);
    // A new image has undefined contents, and the wider of the two widgets sets its width, so the
    // strip beside the narrower one would otherwise hold stray pixels.
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawPixmap(0, 0, ChartView1->grab());
    p.drawPixmap(0, chartSize.height(), Table1->grab());
    return image;
}

bool TakingsChart::writePng(const QString& fileName, QString* error) const
{
    if (picture().save(fileName, "PNG"))
        return true;
    // The caller may pass no error string, here and in writePdf.
    if (error)
        *error = QStringLiteral("无法写入文件");
    return false;
}

bool TakingsChart::writePdf(const QString& fileName, QString* error) const
{
    QPdfWriter pdf(fileName);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setResolution(300);
    pdf.setTitle(kTitle);
    // Declared after the writer, so it is destroyed before the device it paints on, also on the
    // early return.
    QPainter p;
    if (!p.begin(&pdf)) {
        if (error)
            *error = QStringLiteral("无法写入文件");
        return false;
    }
    // The chart and the table drawn as they stand on screen, scaled to the
    // page's width, one above the other.
    const QRect page = p.viewport();
    const QSize chartSize = ChartView1->size();
    const QSize tableSize = Table1->size();
    // The smaller ratio wins, so both widgets fit on one page. On a 3400 by 2400 page, widgets
    // 1000 wide and 900 high together give 3.4 and about 2.67, and the height decides.
    const double scale = std::min(double(page.width()) / std::max(chartSize.width(), tableSize.width()),
                                  double(page.height()) / (chartSize.height() + tableSize.height()));
    p.scale(scale, scale);
    // Rendered through the scaled painter and not grabbed as a pixmap, so positions are in widget
    // pixels while the drawing uses the writer's 300 dpi.
    ChartView1->render(&p, QRectF(QPointF(0, 0), QSizeF(chartSize)), ChartView1->viewport()->rect());
    Table1->render(&p, QPoint(0, chartSize.height()), QRegion(), QWidget::DrawChildren);
    // Ended by hand because the result tells whether painting finished; leaving it to the
    // destructor would lose that.
    return p.end();
}

void TakingsChart::Command2_Click()
{
    QString fileName = GetSaveFileName(this, QStringLiteral("导出PNG"),
                                       QDir(ProgramDir()).filePath(QStringLiteral("收入图表.png")),
                                       QStringLiteral("PNG图片 (*.png)"));
    if (fileName.isEmpty())
        return;
    // Added only when missing, whatever its case: "a" becomes "a.png", while "a.PNG" stays as
    // typed.
    if (!fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".png");
    QString error;
    if (writePng(fileName, &error))
        ShowMessage(QStringLiteral("图片已导出到：\n%1").arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath())),
                    kTitle, MsgButtons::Ok, MsgIcon::Information, this);
    else
        ShowMessage(QStringLiteral("图片 %1 无法写入：%2").arg(QDir::toNativeSeparators(fileName), error), kTitle,
                    MsgButtons::Ok, MsgIcon::Warning, this);
}

void TakingsChart::Command3_Click()
{
    QString fileName = GetSaveFileName(this, QStringLiteral("导出PDF"),
                                       QDir(ProgramDir()).filePath(QStringLiteral("收入图表.pdf")),
                                       QStringLiteral("PDF文件 (*.pdf)"));
    // An empty name means no file was chosen, and the export ends without a message.
    if (fileName.isEmpty())
        return;
    if (!fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".pdf");
    QString error;
    if (writePdf(fileName, &error))
        ShowMessage(QStringLiteral("PDF文件已导出到：\n%1").arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath())),
                    kTitle, MsgButtons::Ok, MsgIcon::Information, this);
    else
        ShowMessage(QStringLiteral("PDF文件 %1 无法写入：%2").arg(QDir::toNativeSeparators(fileName), error), kTitle,
                    MsgButtons::Ok, MsgIcon::Warning, this);
}
