/*
 * Runs the query window: a table of controls lays out five tabbed pages, and each page's buttons
 * fill that page's grid from the payments (sf) or the practitioners (cyry). The constructor builds
 * and wires the widgets, and load() then gives the data controls their connections, so it has to
 * run before a query. A query sets its statement, refreshes its control, and then binds the grid
 * and writes the caption. Arrears rows go through a table model of their own and are kept in
 * members, so that the report prints what the page shows. Deleting a payment reopens the window,
 * and CurrentPlate carries the licence across.
 */
#include "cx_cxgn.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPalette>
#include <QSqlRecord>
#include <QTabBar>

#include "ArrearsReport.h"
#include "CenterForm.h"
#include "Clock.h"
#include "Columns.h"
#include "ConnString.h"
#include "DatePicker.h"
#include "DateText.h"
#include "DisplayText.h"
#include "FieldRules.h"
#include "FirstScreen.h"
#include "FormBuilder.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "Photo.h"
#include "ProgressBox.h"
#include "QueryGridMenus.h"
#include "QueryTotals.h"
#include "Receipts.h"
#include "Reports.h"
#include "SharedValues.h"
#include "Statement.h"
#include "StoreMessage.h"
#include "StoreSql.h"
#include "Twips.h"

namespace {

const QString kTitle = QStringLiteral("查询");
const QString kNoRows = QStringLiteral("数据库中无记录");

using Columns::kFine;
using Columns::kLicence;
using Columns::kMark;
using Columns::kName;
using Columns::kPaid;
using Columns::kRent;
using Columns::kTotal;
using Columns::kValidUntil;

using namespace ui;
using enum ui::Style;

namespace kind {
using namespace ui::kind;
constexpr auto Pick = KindOf<PickList>();   // a drop-down list that may show no choice
constexpr auto Spin = KindOf<QSpinBox>();
constexpr auto Table = KindOf<QTableView>();
} // namespace kind

// Five pages, each a frame just below the tabs.
constexpr Control kControls[] = {
    {kind::Tabs, into<&cx_cxgn::SSTab1>, "", "", 0, 120, 10335, 6375},
    {kind::Page, "Page0", "SSTab1", "单个车辆交费情况", 0, 0, 0, 0},
    {kind::Page, "Page1", "SSTab1", "租金过期车辆情况", 0, 0, 0, 0},
    {kind::Page, "Page2", "SSTab1", "时间段费用收入情况", 0, 0, 0, 0},
    {kind::Page, "Page3", "SSTab1", "从业人员汇表查询", 0, 0, 0, 0},
    {kind::Page, "Page4", "SSTab1", "欠费名单", 0, 0, 0, 0},
    // Page 0: one practitioner.
    {kind::Frame, into<&cx_cxgn::Frame1>, "Page0", "", 240, 360, 9735, 5895, Adjusted},
    {kind::Label, into<&cx_cxgn::Label1>, "Frame1", "牌 证 号：", 120, 360, 0, 0, Song12Bold | FitText, "Text1"},
    {kind::Line, into<&cx_cxgn::Text1>, "Frame1", "", 1440, 240, 1815, 375, Field},
    {kind::Province, into<&cx_cxgn::Command13>, "Frame1", "省", 3315, 240, 375, 375, Plain, "Text1"},
    {kind::Label, into<&cx_cxgn::Label2>, "Frame1", "姓    名：", 120, 720, 0, 0, Song12Bold | FitText, "Text2"},
    {kind::Line, into<&cx_cxgn::Text2>, "Frame1", "", 1440, 720, 1815, 315, Shown},
    {kind::Label, into<&cx_cxgn::Label3>, "Frame1", "出生年月：", 120, 1200, 0, 0, Song12Bold | FitText, "Text3"},
    {kind::Line, into<&cx_cxgn::Text3>, "Frame1", "", 1440, 1200, 1815, 315, Shown},
    {kind::Label, into<&cx_cxgn::Label4>, "Frame1", "性    别：", 3600, 720, 0, 0, Song12Bold | FitText, "Text4"},
    {kind::Line, into<&cx_cxgn::Text4>, "Frame1", "", 4920, 720, 615, 315, Shown},
    {kind::Label, into<&cx_cxgn::Label5>, "Frame1", "联系电话：", 3600, 1200, 0, 0, Song12Bold | FitText, "Text5"},
    {kind::Line, into<&cx_cxgn::Text5>, "Frame1", "", 4920, 1200, 2295, 315, Shown},
    {kind::Label, into<&cx_cxgn::Label6>, "Frame1", "身份证号：", 120, 1680, 0, 0, Song12Bold | FitText, "Text6"},
    {kind::Line, into<&cx_cxgn::Text6>, "Frame1", "", 1440, 1680, 5775, 315, Shown},
    {kind::Label, into<&cx_cxgn::Image1>, "Frame1", "", 7800, 240, 1455, 1935, Scaled},
    {kind::Shape, into<&cx_cxgn::Shape1>, "Frame1", "", 7800, 240, 1455, 1935, Outline},
    {kind::Label, into<&cx_cxgn::Label7>, "Frame1", "   照      片", 8400, 480, 495, 1095,
     Song12Bold | TopLeft | Wrapped},
    {kind::Grid, into<&cx_cxgn::DataGrid1>, "Frame1", "查询结果", 120, 2280, 9495, 2655},
    {kind::Label, into<&cx_cxgn::Label13>, "Frame1", "", 360, 5280, 2895, 255, Song12Bold | TopLeft | Adjusted},
    {kind::Button, into<&cx_cxgn::Command12>, "Frame1", "删除", 5880, 5160, 1095, 495, CommandButton},
    {kind::Button, into<&cx_cxgn::Command10>, "Frame1", "打印", 7200, 5160, 1095, 495, CommandButton},
    {kind::Button, into<&cx_cxgn::Command11>, "Frame1", "关闭", 8520, 5160, 1095, 495, CommandButton},
    // Page 1: overdue payments.
    {kind::Frame, into<&cx_cxgn::Frame3>, "Page1", "", 120, 360, 10095, 5895, Adjusted},
    {kind::Label, into<&cx_cxgn::Label14>, "Frame3", "截止日期：", 1440, 480, 0, 0, Song12Bold | FitText, "DTPicker4"},
    {kind::Date, into<&cx_cxgn::DTPicker4>, "Frame3", "", 2880, 360, 1455, 375, Calendar},
    {kind::Button, into<&cx_cxgn::Command2>, "Frame3", "查  询", 5400, 360, 1335, 495, CommandButton},
    {kind::Button, into<&cx_cxgn::Command3>, "Frame3", "报表打印", 7080, 360, 1335, 495, CommandButton},
    {kind::Button, into<&cx_cxgn::Command9>, "Frame3", "关   闭", 8640, 360, 1215, 495, CommandButton},
    {kind::Grid, into<&cx_cxgn::DataGrid3>, "Frame3", "查询结果", 120, 960, 9855, 4815},
    // Page 2: rent collected in a span.
    {kind::Frame, into<&cx_cxgn::Frame2>, "Page2", "", 120, 360, 10095, 5895, Adjusted},
    {kind::Label, into<&cx_cxgn::Label8>, "Frame2", "起始日期：", 600, 360, 0, 0, FieldLabel, "DTPicker1"},
    {kind::Date, into<&cx_cxgn::DTPicker1>, "Frame2", "", 1800, 240, 1455, 375, Calendar},
    {kind::Label, into<&cx_cxgn::Label9>, "Frame2", "截止日期：", 3360, 360, 0, 0, FieldLabel, "DTPicker2"},
    {kind::Date, into<&cx_cxgn::DTPicker2>, "Frame2", "", 4560, 240, 1575, 375, Calendar},
    {kind::Label, into<&cx_cxgn::Label16>, "Frame2", "选择交费方式", 6360, 240, 600, 660,
     Song105Bold | TopLeft | Wrapped | Adjusted, "Combo1"},
    {kind::Pick, into<&cx_cxgn::Combo1>, "Frame2", "", 7080, 360, 975, 300},
    {kind::Button, into<&cx_cxgn::Command1>, "Frame2", "查询", 8280, 240, 1215, 495, CommandButton},
    {kind::Label, into<&cx_cxgn::Label15>, "Frame2", "", 2400, 960, 0, 0, Song12Bold | FitText},
    {kind::Grid, into<&cx_cxgn::DataGrid2>, "Frame2", "查询结果", 120, 1320, 9855, 3615},
    {kind::Label, into<&cx_cxgn::Label10>, "Frame2", "合计：", 720, 5160, 0, 0, Song12Bold | FitText},
    {kind::Label, into<&cx_cxgn::Label12>, "Frame2", "", 1680, 5160, 0, 0, Song12Bold | FitText},
    {kind::Label, into<&cx_cxgn::Label11>, "Frame2", "元", 3120, 5160, 0, 0, Song12Bold | FitText},
    {kind::Button, into<&cx_cxgn::Command5>, "Frame2", "报表打印", 4680, 5160, 1695, 495, CommandButton},
    {kind::Button, into<&cx_cxgn::Command4>, "Frame2", "关闭", 6720, 5160, 1695, 495, CommandButton},
    // Page 3: practitioners.
    {kind::Frame, into<&cx_cxgn::Frame4>, "Page3", "", 120, 360, 10095, 5895, Adjusted},
    {kind::Grid, into<&cx_cxgn::DataGrid4>, "Frame4", "", 120, 240, 9855, 4935},
    {kind::Shape, into<&cx_cxgn::Shape2>, "Frame4", "", 1200, 5280, 2655, 495, Outline},
    {kind::Option, into<&cx_cxgn::Option1>, "Frame4", "全部记录", 1320, 5400, 1215, 255},
    {kind::Option, into<&cx_cxgn::Option2>, "Frame4", "单个记录", 2640, 5400, 1095, 255},
    {kind::Button, into<&cx_cxgn::Command6>, "Frame4", "查   询", 4080, 5280, 1335, 495, CommandButton},
    {kind::Button, into<&cx_cxgn::Command8>, "Frame4", "报表打印", 5520, 5280, 1335, 495, CommandButton},
    {kind::Button, into<&cx_cxgn::Command7>, "Frame4", "关   闭", 6960, 5280, 1335, 495, CommandButton},
    // Page 4: arrears.
    {kind::Frame, into<&cx_cxgn::Frame5>, "Page4", "", 120, 360, 10095, 5895, Adjusted},
    {kind::Label, into<&cx_cxgn::Label17>, "Frame5", "截止日期：", 240, 480, 0, 0, Song12Bold | FitText, "DTPicker5"},
    {kind::Date, into<&cx_cxgn::DTPicker5>, "Frame5", "", 1560, 360, 1455, 375, Calendar},
    {kind::Label, into<&cx_cxgn::Label18>, "Frame5", "到期提醒：", 3240, 480, 0, 0, Song12Bold | FitText, "Spin1"},
    {kind::Spin, into<&cx_cxgn::Spin1>, "Frame5", "", 4560, 360, 735, 375, Field},
    {kind::Label, into<&cx_cxgn::Label19>, "Frame5", "天内", 5355, 480, 0, 0, Song12Bold | FitText},
    {kind::Button, into<&cx_cxgn::Command14>, "Frame5", "查  询", 6120, 360, 1215, 495, CommandButton},
    {kind::Button, into<&cx_cxgn::Command15>, "Frame5", "报表打印", 7440, 360, 1215, 495, CommandButton},
    {kind::Button, into<&cx_cxgn::Command16>, "Frame5", "关   闭", 8760, 360, 1215, 495, CommandButton},
    {kind::Label, into<&cx_cxgn::Label20>, "Frame5", "查询结果", 240, 1020, 0, 0, Song12Bold | FitText},
    {kind::Table, into<&cx_cxgn::ArrearsGrid>, "Frame5", "", 120, 1440, 9855, 4335},
};

// Dates are bound to the statements as text such as 2004-07-17. Year, month and day run from large
// to small at fixed width, so comparing such texts gives the same order as comparing the dates.
QString Iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// A stored value as a detail box shows it; no value is an empty box.
QString DetailText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    // A value held as a date takes the window's date format; everything else, text that looks like
    // a date included, goes through DisplayValue.
    if (v.metaType().id() == QMetaType::QDate)
        return DateDisplayText(v.toDate());
    return DisplayValue(v);
}

} // namespace

// The count goes in without padding or digit grouping: 12 rows give "查询结果： 共查到12 条记录".
QString FoundCaption(qint64 rows)
{
    return QStringLiteral("查询结果： 共查到") + QString::number(rows) + QStringLiteral(" 条记录");
}

// The swap stands between the two reset calls so that attached views drop their old indexes along
// with the rows. The reset also loses the current row, so a caller that wants one chosen sets it
// afterwards.
void ArrearsTableModel::setRows(QList<ArrearsRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ArrearsTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: rows hang under the invalid root index, and a real cell reports no
    // children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ArrearsTableModel::columnCount(const QModelIndex& parent) const
{
    // The 5 goes together with the cases 0 to 4 in data() and the five headings in headerData(); a
    // new column has to be added in all three.
    return parent.isValid() ? 0 : 5;
}

QVariant ArrearsTableModel::data(const QModelIndex& index, int role) const
{
    // A row past the end is refused here, so the at() below stays within the list.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // The alignment is answered before the display test, which turns away the remaining roles. The
    // days in column 4 stand at the right so that their digits line up.
    if (role == Qt::TextAlignmentRole && index.column() == 4)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const ArrearsRow& a = m_rows.at(index.row());
    switch (index.column()) {
    case 0: return a.licence;
    case 1: return a.name;
    case 2: return a.phone;
    case 3: return DateDisplayText(a.validUntil);
    case 4: return QString::number(a.daysOverdue);
    }
    return {};
}

QVariant ArrearsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList headings{QStringLiteral(" 牌证号"), QStringLiteral(" 姓  名"), QStringLiteral(" 联系电话"),
                                      QStringLiteral(" 有效期至"), QStringLiteral(" 逾期天数")};
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < headings.size())
        return headings.at(section);
    // Row headings and other roles fall through to the base class, which numbers the rows from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The markers are filled in number order, so the days go between the two counts: 3 overdue, 5 due
// soon and 7 days give "欠费车辆：3 辆    7 天内到期：5 辆".
QString ArrearsCaption(const ArrearsCounts& counts, int days)
{
    return QStringLiteral("欠费车辆：%1 辆    %2 天内到期：%3 辆").arg(counts.overdue).arg(days).arg(counts.dueSoon);
}


cx_cxgn::cx_cxgn(QWidget* parent)
    : ChildForm(WindowId::Query, parent)
{
    setObjectName(QStringLiteral("cx_cxgn"));
    setWindowTitle(kTitle);
    setFormSize(10395, 6555);

    // Build creates the widgets and fills the member pointers named in the table, so whatever
    // touches a widget has to come after it.
    Build(this, kControls);

    SSTab1->tabBar()->setExpanding(true);
    // The frames stand at 360 twips from the top of the page set, just below
    // the tabs; the page itself begins below the tab bar and its border.
    const int tabs = SSTab1->tabBar()->sizeHint().height() + 2;
    // Each frame goes 2 pixels left and up by the height the tabs take, but not above the page: a
    // frame at 24 under tabs of 26 lands at 0, not at -2.
    for (QGroupBox* f : {Frame1, Frame3, Frame2, Frame4, Frame5})
        f->move(f->x() - 2, std::max(0, f->y() - tabs));
    // The CJK faces stand taller than the box given for the total: let it
    // grow downwards so the figure is not cut off.
    Label13->resize(Label13->width(), std::max(Label13->height(), Label13->fontMetrics().height() + 2));
    // The CJK fonts here have taller lines than the box was drawn for: let
    // the three wrapped lines show in full.
    Label16->resize(Label16->width(), std::max(Label16->height(), Label16->heightForWidth(Label16->width())));

    // These are the six columns that showPractitioner selects for the history, in the same order.
    // A column added here has to be added to that selection too.
    DataGrid1->setColumns({{QStringLiteral(" 牌证号"), kLicence},
                           {QStringLiteral("  交纳日期"), kPaid},
                           {QStringLiteral("  有效日期"), kValidUntil},
                           {QStringLiteral("  租 金"), kRent},
                           {QStringLiteral("  罚 金"), kFine},
                           {QStringLiteral("合  计(元)"), kTotal}});
    // The four columns match the selection in Command2_Click.
    DataGrid3->setColumns({{QStringLiteral("    牌证号"), kLicence},
                           {QStringLiteral("    姓   名"), kName},
                           {QStringLiteral("   交纳日期"), kPaid},
                           {QStringLiteral("   有效日期"), kValidUntil}});
    // The six columns match the selection in Command1_Click, which also adds up kTotal while the
    // rows are read.
    DataGrid2->setColumns({{QStringLiteral("   牌证号"), kLicence},
                           {QStringLiteral("   交纳日期"), kPaid},
                           {QStringLiteral("  有效日期"), kValidUntil},
                           {QStringLiteral("  租  金"), kRent},
                           {QStringLiteral("  罚  金"), kFine},
                           {QStringLiteral("   合   计"), kTotal}});
    DataGrid4->setColumns({{QStringLiteral(" 牌证号"), kLicence},
                           {QStringLiteral(" 姓 名"), kName},
                           {QStringLiteral("性别"), Columns::kSex},
                           {QStringLiteral(" 出生年月"), Columns::kBorn},
                           {QStringLiteral(" 联系电话"), Columns::kPhone},
                           {QStringLiteral("  户籍地"), Columns::kDomicile},
                           {QStringLiteral(" 社  区"), Columns::kCommunity},
                           {QStringLiteral("    身份证号"), Columns::kIdNumber},
                           {QStringLiteral("    家庭住址"), Columns::kAddress},
                           {QStringLiteral("备注"), Columns::kRemark}});
    // The form is the model's parent and so deletes it; the view does not take ownership in
    // setModel.
    arrearsModel = new ArrearsTableModel(this);
    ArrearsGrid->setModel(arrearsModel);
    ArrearsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ArrearsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ArrearsGrid->setAlternatingRowColors(true);
    ArrearsGrid->verticalHeader()->setDefaultSectionSize(ArrearsGrid->fontMetrics().height() + 6);
    ArrearsGrid->setColumnWidth(0, TwipsToPx(1500));
    ArrearsGrid->setColumnWidth(1, TwipsToPx(1500));
    ArrearsGrid->setColumnWidth(2, TwipsToPx(2100));
    ArrearsGrid->setColumnWidth(3, TwipsToPx(1800));
    // The overdue days get no width of their own: as the last column they take what the other four
    // leave.
    ArrearsGrid->horizontalHeader()->setStretchLastSection(true);
    // The range limits the days handed to ReadArrears. The starting value of 7 is also what
    // showArrearsToday sets, so the two should be changed together.
    Spin1->setRange(0, 366);
    Spin1->setValue(7);
    DTPicker4->setDate(QDate(2004, 7, 17));
    DTPicker1->setDate(QDate(2004, 7, 15));
    DTPicker2->setDate(QDate(2004, 7, 15));
    Combo1->showUnchosen(QStringLiteral("请选择"));
    SetFieldChars(Text1, FieldChars::Licence, Columns::kLicence);

    // Page 0.
    OnKeyPress(Text1, [this](QKeyEvent* e) { return Text1_KeyPress(e); });
    connect(Command12, &QPushButton::clicked, this, &cx_cxgn::Command12_Click);
    connect(Command11, &QPushButton::clicked, this, &ChildForm::closeAndShowDashboard);
    // Page 1.
    connect(Command2, &QPushButton::clicked, this, &cx_cxgn::Command2_Click);
    connect(Command9, &QPushButton::clicked, this, &ChildForm::closeAndShowDashboard);
    // Page 2.
    connect(Command1, &QPushButton::clicked, this, &cx_cxgn::Command1_Click);
    connect(Command4, &QPushButton::clicked, this, &ChildForm::closeAndShowDashboard);
    // Page 3.
    connect(Option2, &QRadioButton::toggled, this, [](bool on) {
        // The signal comes when the button is switched off as well, for instance when Option1 is
        // chosen. The test keeps the search dialog from opening then.
        if (on)
            Navigation::instance().show(WindowId::SearchDialog);
    });
    connect(Command6, &QPushButton::clicked, this, &cx_cxgn::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &ChildForm::closeAndShowDashboard);
    // Page 4.
    connect(Command14, &QPushButton::clicked, this, &cx_cxgn::Command14_Click);
    // Enter in the cut-off or the days runs the query, as its button does.
    OnEnter(DTPicker5, [this] { Command14_Click(); });
    OnEnter(Spin1, [this] { Command14_Click(); });
    connect(Command15, &QPushButton::clicked, this, &cx_cxgn::Command15_Click);
    connect(Command16, &QPushButton::clicked, this, &ChildForm::closeAndShowDashboard);

    // These three work on the finished form and its grids, so they come last, after Build and the
    // column setup.
    ConnectReportButtons(*this);
    InstallQueryGridMenus(*this);
    AddReceiptMenu(DataGrid1);
}

// Prepares what the pages read from, without calling refresh itself. The query buttons set their
// own statements before they read, so the ones given here are starting points.
void cx_cxgn::load()
{
    CenterForm(this);
    // The arrears page has no data control of its own: Command14_Click borrows this one's
    // database, so Adodc1 needs its connection even if page 2 is not used.
    Adodc1.setConnection(ConnString());
    Adodc2.setConnection(ConnString());
    // Adodc3 gets a connection but no statement here, as its statement depends on the cut-off date
    // and is set in Command2_Click.
    Adodc3.setConnection(ConnString());
    Adodc4.setConnection(ConnString());
    Adodc1.setQuery(AllOf(QStringLiteral("sf")));
    Adodc2.setQuery(AllOf(QStringLiteral("sf")));
    Adodc4.setQuery(AllOf(QStringLiteral("cyry")));
    // Data1 looks up the practitioner for page 0, while Data3 walks the payments to delete one.
    // Keeping them apart means a deletion does not move the practitioner's position.
    Data1.setDatabase(DatabasePath());
    Data1.setSource(QStringLiteral("cyry"));
    Data3.setDatabase(DatabasePath());
    Data3.setSource(QStringLiteral("sf"));
    DTPicker5->setDate(Today());
    // The first page comes to the front before Text1, which sits on it, takes the focus.
    SSTab1->setCurrentIndex(0);
    Text1->setFocus();
    // The positions matter to Command1_Click: 0 means no filter by kind, and for 1 to 3 the
    // entry's own text is the value compared with the mark. An entry put before "全部" would break
    // this.
    Combo1->addItems({QStringLiteral("全部"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // Adding the entries picks the first one; the box shows "请选择" with none chosen.
    Combo1->showUnchosen(QStringLiteral("请选择"));
}

// A failed read gets the prefix "查询失败：", while another access, such as a deletion, passes an empty
// prefix.
void cx_cxgn::failed(const StoreError& error, StoreAccess access)
{
    ShowStoreFailure(error, access, kTitle, this,
                     access == StoreAccess::Read ? QStringLiteral("查询失败：") : QString());
}

// Sees the key before the box does and returns true for Enter, whether or not a lookup followed,
// and false for other keys. Keys that do not count as a press change nothing.
bool cx_cxgn::Text1_KeyPress(QKeyEvent* event)
{
    if (!CountsAsKeyPress(event))
        return false;
    // The key has not reached the box yet: this is the text without it. On
    // Enter the licence goes without the blanks around it.
    const QString text = IsEnter(event) ? TypedLicence(Text1) : Text1->text();
    // Since the key is not in the box yet, typing A123 leaves A12 here until Enter stores the
    // whole licence. redisplayAfterDelete starts from this value.
    CurrentPlate = text;
    Label7->hide();
    // The view's query runs at Enter, where it is read: typing never waits
    // for the file.
    Data1.setSource(QStringLiteral("cyry"), kLicence, text);
    if (!IsEnter(event))
        return false;
    // Enter in an empty box looks nothing up.
    if (text.isEmpty())
        return true;
    showPractitioner(text, false);
    return true;
}

// Runs on the newly opened window and brings it to the state that Enter in Text1 would have left.
// Setting the text from code raises no key press, so the lookup is called directly.
void cx_cxgn::redisplayAfterDelete()
{
    Label7->hide();
    Data1.setSource(QStringLiteral("cyry"), kLicence, CurrentPlate);
    Text1->setText(CurrentPlate);
    // With no licence carried over there is nothing to look up, and the new window stays blank.
    if (Text1->text().isEmpty())
        return;
    showPractitioner(CurrentPlate, true);
}

// Text1 and CurrentPlate are left alone, so after a failed lookup the operator can press Enter
// again without retyping the licence.
void cx_cxgn::forgetPractitioner()
{
    // Nothing of an earlier practitioner stays beside a licence that could
    // not be looked up, and no row of theirs can be chosen for deletion.
    for (QLineEdit* t : {Text2, Text3, Text4, Text5, Text6})
        t->clear();
    LoadPhoto(Image1, nullptr, QString());
    DataGrid1->clearRows();
    DataGrid1->setCaption(QString());
    Label13->clear();
}

// Looks up one licence and ends in one of four ways: the read failed, the licence is unknown, it
// has no payments, or its details, history and total are shown. afterDelete changes the wording
// for an empty history and asks for a repaint.
void cx_cxgn::showPractitioner(const QString& licence, bool afterDelete)
{
    // The practitioner and the licence's history (with each payment's void
    // mark, for the total) in one statement: a lookup that fails changes
    // nothing on show.
    const QStringList shown{kLicence, kPaid, kValidUntil, kRent, kFine, kTotal};
    // keys and history run in step: the key at a position belongs to the row at that position. The
    // deletion relies on this to find the payment behind a grid row, so neither list may be
    // reordered or filtered alone.
    QList<qint64> keys;
    QList<QSqlRecord> history;
    Data1.findFirstWithRows(kLicence, licence, QStringLiteral("sf"), shown + QStringList{Columns::kVoidAt}, &keys,
                            &history);
    if (!Data1.hasCurrent()) {
        // No current record can mean a failed read or an unknown licence. The failure is tested
        // first, so that a broken read is not reported as a wrong licence.
        if (Data1.failed()) {
            forgetPractitioner();
            failed(Data1.failure());
            return;
        }
        ShowMessage(QStringLiteral("无此牌证号!请核对!"), kTitle);
        Text1->clear();
        Text1->setFocus();
        return;
    }

    // A void payment stays in the licence's history but not in its total;
    // the grid shows the history's own columns.
    HistoryTotal total;
    // shown holds six columns, so the amount is at 5 and the void mark, appended after them, at 6.
    // Taking the positions from the list keeps them right when a column is added.
    const int amount = int(shown.indexOf(kTotal));
    const int voided = int(shown.size());
    for (QSqlRecord& r : history) {
        // A payment counts when its void mark is null: with 300, a void 200 and 100 the total is
        // 400, though three rows are listed.
        if (r.value(voided).isNull())
            total.add(AmountValue(r.value(amount)));
        // The mark is dropped after it has been read. It is the last column, so the positions of
        // the others do not shift, and the row then matches the columns given to Adodc2.
        r.remove(voided);
    }
    // The statement describes the rows handed over on the next line, which were already read with
    // the practitioner. Its columns must therefore stay the same as those in shown.
    Adodc2.setQuery(Select{QStringLiteral("sf"), shown, store::Quoted(kLicence) + QStringLiteral(" = ?"), {licence}});
    Adodc2.setRows(keys, std::move(history));

    Text2->setText(DetailText(Data1.field(kName)));
    Text3->setText(DetailText(Data1.field(Columns::kBorn)));
    Text4->setText(DetailText(Data1.field(Columns::kSex)));
    Text5->setText(DetailText(Data1.field(Columns::kPhone)));
    Text6->setText(DetailText(Data1.field(Columns::kIdNumber)));
    // A photo that cannot be loaded leaves the box empty; the placeholder stays hidden.
    LoadPhoto(Image1, nullptr, Data1.field(Columns::kPhoto).toString());

    DataGrid1->bind(Adodc2);
    DataGrid1->setCaption(FoundCaption(Adodc2.rowCount()));
    if (afterDelete)
        DataGrid1->view()->viewport()->update();
    // Void payments count as rows here, so a licence that has nothing but void ones passes this
    // test and goes on to the total.
    if (Adodc2.rowCount() == 0) {
        ShowMessage(afterDelete ? QStringLiteral("库中无此用户的交费记录") : QStringLiteral("库中无些用户的交费记录"),
                    kTitle);
        Text1->clear();
        Text1->setFocus();
        for (QLineEdit* t : {Text2, Text3, Text4, Text5, Text6})
            t->clear();
        return;
    }
    Label13->setText(QStringLiteral("合计:") + QString::number(total.value()) + QStringLiteral("元"));
}

// Deletes the chosen payment and shows the licence again in a fresh window. A refusal or a store
// failure returns before the reopening, which leaves the present page as it is.
void cx_cxgn::Command12_Click()
{
    // The payment on the grid's current row goes, found by its store key.
    const qint64 key = DataGrid1->currentKey();
    // A negative key means that no row is chosen: then nothing is asked or deleted, but the window
    // is still reopened below.
    if (key >= 0 && !DeleteAllowed(key, this))
        return;
    if (key >= 0) {
        // The source is the whole payment table without a licence filter, so the key alone decides
        // which row is found.
        Data3.setSource(QStringLiteral("sf"));
        // Not finding the key is an error only if the store reports a failure. Otherwise the row
        // has gone already, and the code carries on as after a deletion.
        if (Data3.moveToKey(key)) {
            // A row that another program removed meanwhile is gone all the same.
            if (!Data3.deleteCurrent(JournalAction::PaymentDeleted) && Data3.failed()) {
                failed(Data3.failure(), StoreAccess::Delete);
                return;
            }
        } else if (Data3.failed()) {
            failed(Data3.failure(), StoreAccess::Delete);
            return;
        }
        Data3.refresh();
    }
    // Reopening closes this window: everything after it runs on the new one.
    auto* again = qobject_cast<cx_cxgn*>(Navigation::instance().reopen(WindowId::Query));
    // The cast gives null when no query window came back. From here on only again may be used, not
    // this window's members.
    if (again)
        again->redisplayAfterDelete();
}

void cx_cxgn::Command2_Click()
{
    // The "+" keeps the engine off the 有效日期 index: the pass goes through
    // the table in append order, which is also the order the list shows. A
    // cut-off near today takes nearly every payment, and one pass over the
    // table is then several times faster than a lookup per row through the
    // index.
    Adodc3.setQuery(Select{QStringLiteral("sf"),
                           {kLicence, kName, kPaid, kValidUntil},
                           StoreSql::unindexed(kValidUntil) + QStringLiteral(" < ? AND ")
                               + StoreSql::paymentNotDeleted(),
                           {Iso(DTPicker4->date())},
                           true});
    // The box is made before the callback is taken from it and has to live until the pass is over.
    ProgressBox box(this, QStringLiteral("正在查询租金过期的交费记录……"), 0, true);
    Adodc3.setProgress({box.callback(), {}, {}, {}});
    bool ok = false;
    {
        // FirstScreen lives just for this block: it is told of a failure while it still exists,
        // and it is gone before the grid is bound to the complete result.
        FirstScreen early(Adodc3, DataGrid3);
        ok = Adodc3.refresh();
        if (!ok)
            early.keptAfterFailure();
    }
    // The callback belongs to the box, so it is taken off the control before the box closes; a
    // later refresh would otherwise call into a box that no longer exists.
    Adodc3.setProgress({});
    box.finish();
    if (!ok) {
        // Stopped by the operator: the page stays as it was, or keeps the
        // first rows it showed.
        if (!Adodc3.cancelled())
            failed(Adodc3.failure());
        return;
    }
    DataGrid3->bind(Adodc3);
    DataGrid3->setCaption(FoundCaption(Adodc3.rowCount()));
    if (Adodc3.rowCount() == 0)
        ShowMessage(kNoRows, kTitle);
}

// Lists the payments of a span, if wanted of one fee kind, and adds them up in the same pass.
// Nothing is read until a kind has been chosen and the dates are in order.
void cx_cxgn::Command1_Click()
{
    const int position = Combo1->chosenPosition();
    if (position < 0)
        return;
    const QDate start = DTPicker1->date();
    const QDate end = DTPicker2->date();
    // Equal dates are accepted and give a span of one day.
    if (end < start) {
        ShowMessage(QStringLiteral("日期选择错误！"), kTitle);
        return;
    }
    // BETWEEN takes in both ends, so payments dated on the first and on the last day belong to the
    // span.
    QString where = store::Quoted(kPaid) + QStringLiteral(" BETWEEN ? AND ? AND ") + StoreSql::paymentNotDeleted();
    QVariantList binds{Iso(start), Iso(end)};
    if (position > 0) {
        where += QStringLiteral(" AND ") + store::Quoted(kMark) + QStringLiteral(" = ?");
        // The values are matched to the question marks by position: start, end, then the kind,
        // just as the conditions were appended. A new condition needs its value added at the same
        // place.
        binds << Combo1->itemText(position);
    }
    Adodc1.setQuery(Select{QStringLiteral("sf"), {kLicence, kPaid, kValidUntil, kRent, kFine, kTotal}, where, binds});
    PeriodTotal total;
    // The pass goes along the 交纳日期 index through the span's days.
    ProgressBox box(this, QStringLiteral("正在统计时间段费用收入……"), 0, true);
    Adodc1.setProgress({box.callback(), kPaid, start, end});
    bool ok = false;
    bool kept = false;
    {
        FirstScreen early(Adodc1, DataGrid2);
        // Each amount is added as its row is read, so the total covers the same rows as the grid
        // and needs no second statement. total is held by reference and must outlive the call.
        ok = Adodc1.refreshColumn(kTotal, [&total](const QVariant& amount) { total.add(AmountValue(amount)); });
        // keptAfterFailure has to be asked inside the block, while early exists, and is not called
        // at all after a pass that succeeded.
        kept = !ok && early.keptAfterFailure();
    }
    Adodc1.setProgress({});
    box.finish();
    if (!ok) {
        // Rows of the new span stay on show without a total: no total of
        // another span stands under them.
        if (kept)
            Label12->clear();
        if (!Adodc1.cancelled())
            failed(Adodc1.failure());
        return;
    }
    DataGrid2->bind(Adodc1);
    DataGrid2->setCaption(FoundCaption(Adodc1.rowCount()));
    if (Adodc1.rowCount() == 0)
        ShowMessage(kNoRows, kTitle);
    // The total is written after a complete pass, also when no row was found, so a figure from an
    // earlier span does not stay under an empty grid.
    Label12->setText(QString::number(total.value()));
    Label12->adjustSize();
    Label15->setText(DateDisplayText(start) + QStringLiteral("  ----  ") + DateDisplayText(end)
                     + QStringLiteral("  收费情况"));
    Label15->adjustSize();
    // The wrapped "选择交费方式" reaches below the heading's top: a heading
    // long enough to run under it ends clear of it instead, further left.
    const int gap = Label15->fontMetrics().averageCharWidth();
    // The label's rectangle is widened to the left by one average character, so the heading keeps
    // that much distance from the label.
    const QRect wrapped = Label16->geometry().adjusted(-gap, 0, 0, 0);
    // The test starts from the design position, not from where the label stands now. A short
    // heading thus returns to its place after a long one was pushed left.
    QRect heading(TwipsToPx(2400), Label15->y(), Label15->width(), Label15->height());
    if (heading.intersects(wrapped))
        heading.moveRight(wrapped.left() - 1);
    // A heading too wide for the space starts at the left edge rather than outside the frame.
    Label15->move(std::max(0, heading.x()), heading.y());
}

// Serves the choice of all records. A single record is found through the dialog that Option2
// opens, so with Option1 off the button does nothing.
void cx_cxgn::Command6_Click()
{
    if (!Option1->isChecked())
        return;
    Adodc4.setQuery(AllOf(QStringLiteral("cyry")));
    if (!Adodc4.refresh()) {
        failed(Adodc4.failure());
        return;
    }
    DataGrid4->bind(Adodc4);
    DataGrid4->setCaption(FoundCaption(Adodc4.rowCount()));
    if (Adodc4.rowCount() == 0)
        ShowMessage(kNoRows, kTitle);
}

// Shows the rows of a search in the grid that Command6_Click also uses, so the later of the two
// decides what page 3 lists. The rows are taken as search holds them; no refresh is called here.
void cx_cxgn::showSearchResult(const QueryControl& search)
{
    DataGrid4->bind(search);
    DataGrid4->setCaption(FoundCaption(search.rowCount()));
}

// Reads into local variables first and stores them in the members after success. A failed read
// therefore leaves the list, its caption and the values for the report as they were, still
// belonging together.
void cx_cxgn::Command14_Click()
{
    const QDate cutoff = DTPicker5->date();
    const int days = Spin1->value();
    QList<ArrearsRow> rows;
    ArrearsCounts counts;
    StoreError error;
    // One statement, one look into the index per practitioner: quick enough
    // to need no progress box.
    if (!ReadArrears(Adodc1.database(), cutoff, days, &rows, &counts, &error)) {
        failed(error);
        return;
    }
    // The cut-off and the days are kept beside the rows because Command15_Click compares them with
    // the input boxes to tell whether the list is still current.
    arrearsRows = std::move(rows);
    arrearsCutoff = cutoff;
    arrearsCounts = counts;
    arrearsDays = days;

    arrearsModel->setRows(arrearsRows);
    // Resetting the model dropped the current row, so the first one is chosen again; an empty list
    // has no index to choose.
    if (!arrearsRows.isEmpty())
        ArrearsGrid->setCurrentIndex(arrearsModel->index(0, 0));
    Label20->setText(ArrearsCaption(counts, days));
    Label20->adjustSize();
    if (arrearsRows.isEmpty())
        ShowMessage(QStringLiteral("没有欠费车辆"), kTitle);
}

// Prints the list kept by Command14_Click, which is queried again first if the date or the days
// were changed since. With a list read for 7 days and the box now at 10, the query runs before the
// report opens.
void cx_cxgn::Command15_Click()
{
    // The list as the page shows it; before any query, the query is run first.
    if (!arrearsCutoff.isValid() || arrearsCutoff != DTPicker5->date() || arrearsDays != Spin1->value()) {
        Command14_Click();
        // A query that failed leaves the old values in the members, so they still differ from the
        // boxes and no report is shown. An empty list does match and is passed on.
        if (arrearsCutoff != DTPicker5->date() || arrearsDays != Spin1->value())
            return;
    }
    ShowArrearsReport(arrearsCutoff, arrearsRows, arrearsCounts, arrearsDays);
}

// Opens the arrears page, index 4 counted from 0, with today's list. The date and the days are set
// before the query because Command14_Click takes both from the boxes.
void cx_cxgn::showArrearsToday()
{
    SSTab1->setCurrentIndex(4);
    DTPicker5->setDate(Today());
    Spin1->setValue(7);
    Command14_Click();
}
