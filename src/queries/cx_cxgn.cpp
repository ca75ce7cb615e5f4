#include "cx_cxgn.h"

#include <QKeyEvent>
#include <QPalette>
#include <QSqlRecord>
#include <QTabBar>

#include "CenterForm.h"
#include "ConnString.h"
#include "DatePicker.h"
#include "DateText.h"
#include "FieldRules.h"
#include "Fonts.h"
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
#include "StoreMessage.h"
#include "StoreSql.h"
#include "Twips.h"

namespace {

const QString kTitle = QStringLiteral("查询");
const QString kNoRows = QStringLiteral("数据库中无记录");

const QString kLicence = QStringLiteral("牌证号");
const QString kName = QStringLiteral("姓名");
const QString kPaid = QStringLiteral("交纳日期");
const QString kValid = QStringLiteral("有效日期");
const QString kRent = QStringLiteral("租金");
const QString kFine = QStringLiteral("罚金");
const QString kTotal = QStringLiteral("合计");
const QString kKind = QStringLiteral("标记");

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(font);
    return l;
}

// A label placed at a point that takes the size of its text.
QLabel* autoLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font, int left, int top)
{
    QLabel* l = makeLabel(parent, name, text, font);
    l->move(TwipsToPx(left), TwipsToPx(top));
    l->adjustSize();
    return l;
}

QLabel* boxLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font, const QRect& r)
{
    QLabel* l = makeLabel(parent, name, text, font);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(r);
    return l;
}

QLineEdit* makeField(QWidget* parent, const QString& name, const QRect& r, bool readOnly)
{
    auto* t = new QLineEdit(parent);
    t->setObjectName(name);
    t->setFont(SongTi(10.5));
    t->setGeometry(r);
    if (readOnly) {
        t->setReadOnly(true);
        QPalette p = t->palette();
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Text, Qt::black);
        t->setPalette(p);
    }
    return t;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, const QRect& r)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(r);
    b->setAutoDefault(false);
    PressOnEnter(b);
    return b;
}

QDateEdit* makePicker(QWidget* parent, const QString& name, const QDate& start, const QRect& r)
{
    auto* d = new QDateEdit(start, parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setGeometry(r);
    TypeDatesYearFirst(d);
    return d;
}

DataGrid* makeGrid(QWidget* parent, const QString& name, const QString& caption, const QList<GridColumn>& columns,
                   const QRect& r)
{
    auto* g = new DataGrid(parent);
    g->setObjectName(name);
    g->setGeometry(r);
    g->setColumns(columns);
    g->setCaption(caption);
    return g;
}

QFrame* makeShape(QWidget* parent, const QString& name, const QRect& r)
{
    auto* s = new QFrame(parent);
    s->setObjectName(name);
    s->setFrameShape(QFrame::Box);
    s->setFrameShadow(QFrame::Plain);
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    s->setGeometry(r);
    return s;
}

QString Iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// A stored value as a detail box shows it; no value is an empty box.
QString DetailText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return DateDisplayText(v.toDate());
    return DisplayValue(v);
}

} // namespace

QString FoundCaption(qint64 rows)
{
    return QStringLiteral("查询结果： 共查到") + QString::number(rows) + QStringLiteral(" 条记录");
}

cx_cxgn::cx_cxgn(QWidget* parent)
    : ChildForm(WindowId::Query, parent)
{
    setObjectName(QStringLiteral("cx_cxgn"));
    setWindowTitle(kTitle);
    setFormSize(10395, 6555);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setGeometry(TwipsRect(0, 120, 10335, 6375));
    SSTab1->tabBar()->setExpanding(true);
    const QStringList captions{QStringLiteral("单个车辆交费情况"), QStringLiteral("租金过期车辆情况"),
                               QStringLiteral("时间段费用收入情况"), QStringLiteral("从业人员汇表查询")};
    QList<QWidget*> pages;
    for (const QString& c : captions) {
        auto* page = new QWidget;
        SSTab1->addTab(page, c);
        pages << page;
    }
    buildPage0(pages[0]);
    buildPage1(pages[1]);
    buildPage2(pages[2]);
    buildPage3(pages[3]);
    ConnectReportButtons(*this);
    InstallQueryGridMenus(*this);
    AddReceiptMenu(DataGrid1);
}

QGroupBox* cx_cxgn::pageFrame(QWidget* page, const QString& name, int left, int width)
{
    // The frames stand at 360 twips from the top of the page set, just below
    // the tabs; the page itself begins below the tab bar and its border.
    auto* f = new QGroupBox(page);
    f->setObjectName(name);
    const int tabs = SSTab1->tabBar()->sizeHint().height() + 2;
    const QRect r = TwipsRect(left, 360, width, 5895);
    f->setGeometry(r.x() - 2, std::max(0, r.y() - tabs), r.width(), r.height());
    return f;
}

void cx_cxgn::buildPage0(QWidget* page)
{
    Frame1 = pageFrame(page, QStringLiteral("Frame1"), 240, 9735);
    QWidget* f = Frame1;
    const QFont label = SongTi(12, true);

    Label1 = autoLabel(f, QStringLiteral("Label1"), QStringLiteral("牌 证 号："), label, 120, 360);
    Text1 = makeField(f, QStringLiteral("Text1"), TwipsRect(1440, 240, 1815, 375), false);
    SetLatinOnly(Text1, true, QStringLiteral("牌证号"));
    Label2 = autoLabel(f, QStringLiteral("Label2"), QStringLiteral("姓    名："), label, 120, 720);
    Text2 = makeField(f, QStringLiteral("Text2"), TwipsRect(1440, 720, 1815, 315), true);
    Label3 = autoLabel(f, QStringLiteral("Label3"), QStringLiteral("出生年月："), label, 120, 1200);
    Text3 = makeField(f, QStringLiteral("Text3"), TwipsRect(1440, 1200, 1815, 315), true);
    Label4 = autoLabel(f, QStringLiteral("Label4"), QStringLiteral("性    别："), label, 3600, 720);
    Text4 = makeField(f, QStringLiteral("Text4"), TwipsRect(4920, 720, 615, 315), true);
    Label5 = autoLabel(f, QStringLiteral("Label5"), QStringLiteral("联系电话："), label, 3600, 1200);
    Text5 = makeField(f, QStringLiteral("Text5"), TwipsRect(4920, 1200, 2295, 315), true);
    Label6 = autoLabel(f, QStringLiteral("Label6"), QStringLiteral("身份证号："), label, 120, 1680);
    Text6 = makeField(f, QStringLiteral("Text6"), TwipsRect(1440, 1680, 5775, 315), true);
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);
    Label3->setBuddy(Text3);
    Label4->setBuddy(Text4);
    Label5->setBuddy(Text5);
    Label6->setBuddy(Text6);

    Image1 = new QLabel(f);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(TwipsRect(7800, 240, 1455, 1935));
    Image1->setScaledContents(true);
    Shape1 = makeShape(f, QStringLiteral("Shape1"), TwipsRect(7800, 240, 1455, 1935));
    Label7 = boxLabel(f, QStringLiteral("Label7"), QStringLiteral("   照      片"), label,
                      TwipsRect(8400, 480, 495, 1095));
    Label7->setWordWrap(true);

    DataGrid1 = makeGrid(f, QStringLiteral("DataGrid1"), QStringLiteral("查询结果"),
                         {{QStringLiteral(" 牌证号"), kLicence},
                          {QStringLiteral("  交纳日期"), kPaid},
                          {QStringLiteral("  有效日期"), kValid},
                          {QStringLiteral("  租 金"), kRent},
                          {QStringLiteral("  罚 金"), kFine},
                          {QStringLiteral("合  计(元)"), kTotal}},
                         TwipsRect(120, 2280, 9495, 2655));
    Label13 = boxLabel(f, QStringLiteral("Label13"), QString(), label, TwipsRect(360, 5280, 2895, 255));
    // The CJK faces stand taller than the box given for the total: let it
    // grow downwards so the figure is not cut off.
    Label13->resize(Label13->width(), std::max(Label13->height(), Label13->fontMetrics().height() + 2));
    Command12 = makeButton(f, QStringLiteral("Command12"), QStringLiteral("删除"), TwipsRect(5880, 5160, 1095, 495));
    Command10 = makeButton(f, QStringLiteral("Command10"), QStringLiteral("打印"), TwipsRect(7200, 5160, 1095, 495));
    Command11 = makeButton(f, QStringLiteral("Command11"), QStringLiteral("关闭"), TwipsRect(8520, 5160, 1095, 495));

    OnKeyPress(Text1, [this](QKeyEvent* e) { return text1Key(e); });
    connect(Command12, &QPushButton::clicked, this, &cx_cxgn::deletePayment);
    connect(Command11, &QPushButton::clicked, this, &ChildForm::closeAndShowDashboard);
}

void cx_cxgn::buildPage1(QWidget* page)
{
    Frame3 = pageFrame(page, QStringLiteral("Frame3"), 120, 10095);
    QWidget* f = Frame3;
    Label14 = autoLabel(f, QStringLiteral("Label14"), QStringLiteral("截止日期："), SongTi(12, true), 1440, 480);
    DTPicker4 = makePicker(f, QStringLiteral("DTPicker4"), QDate(2004, 7, 17), TwipsRect(2880, 360, 1455, 375));
    Label14->setBuddy(DTPicker4);
    Command2 = makeButton(f, QStringLiteral("Command2"), QStringLiteral("查  询"), TwipsRect(5400, 360, 1335, 495));
    Command3 = makeButton(f, QStringLiteral("Command3"), QStringLiteral("报表打印"), TwipsRect(7080, 360, 1335, 495));
    Command9 = makeButton(f, QStringLiteral("Command9"), QStringLiteral("关   闭"), TwipsRect(8640, 360, 1215, 495));
    DataGrid3 = makeGrid(f, QStringLiteral("DataGrid3"), QStringLiteral("查询结果"),
                         {{QStringLiteral("    牌证号"), kLicence},
                          {QStringLiteral("    姓   名"), kName},
                          {QStringLiteral("   交纳日期"), kPaid},
                          {QStringLiteral("   有效日期"), kValid}},
                         TwipsRect(120, 960, 9855, 4815));
    connect(Command2, &QPushButton::clicked, this, &cx_cxgn::overdueQuery);
    connect(Command9, &QPushButton::clicked, this, &ChildForm::closeAndShowDashboard);
}

void cx_cxgn::buildPage2(QWidget* page)
{
    Frame2 = pageFrame(page, QStringLiteral("Frame2"), 120, 10095);
    QWidget* f = Frame2;
    const QFont small = SongTi(10.5, true);
    const QFont big = SongTi(12, true);
    Label8 = autoLabel(f, QStringLiteral("Label8"), QStringLiteral("起始日期："), small, 600, 360);
    DTPicker1 = makePicker(f, QStringLiteral("DTPicker1"), QDate(2004, 7, 15), TwipsRect(1800, 240, 1455, 375));
    Label9 = autoLabel(f, QStringLiteral("Label9"), QStringLiteral("截止日期："), small, 3360, 360);
    DTPicker2 = makePicker(f, QStringLiteral("DTPicker2"), QDate(2004, 7, 15), TwipsRect(4560, 240, 1575, 375));
    Label16 = boxLabel(f, QStringLiteral("Label16"), QStringLiteral("选择交费方式"), small,
                       TwipsRect(6360, 240, 600, 660));
    Label16->setWordWrap(true);
    // The CJK fonts here have taller lines than the box was drawn for: let
    // the three wrapped lines show in full.
    Label16->resize(Label16->width(), std::max(Label16->height(), Label16->heightForWidth(Label16->width())));
    Combo1 = new PickList(f);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(TwipsRect(7080, 360, 975, 300));
    Combo1->showUnchosen(QStringLiteral("请选择"));
    Label8->setBuddy(DTPicker1);
    Label9->setBuddy(DTPicker2);
    Label16->setBuddy(Combo1);
    Command1 = makeButton(f, QStringLiteral("Command1"), QStringLiteral("查询"), TwipsRect(8280, 240, 1215, 495));
    Label15 = autoLabel(f, QStringLiteral("Label15"), QString(), big, 2400, 960);
    DataGrid2 = makeGrid(f, QStringLiteral("DataGrid2"), QStringLiteral("查询结果"),
                         {{QStringLiteral("   牌证号"), kLicence},
                          {QStringLiteral("   交纳日期"), kPaid},
                          {QStringLiteral("  有效日期"), kValid},
                          {QStringLiteral("  租  金"), kRent},
                          {QStringLiteral("  罚  金"), kFine},
                          {QStringLiteral("   合   计"), kTotal}},
                         TwipsRect(120, 1320, 9855, 3615));
    Label10 = autoLabel(f, QStringLiteral("Label10"), QStringLiteral("合计："), big, 720, 5160);
    Label12 = autoLabel(f, QStringLiteral("Label12"), QString(), big, 1680, 5160);
    Label11 = autoLabel(f, QStringLiteral("Label11"), QStringLiteral("元"), big, 3120, 5160);
    Command5 = makeButton(f, QStringLiteral("Command5"), QStringLiteral("报表打印"), TwipsRect(4680, 5160, 1695, 495));
    Command4 = makeButton(f, QStringLiteral("Command4"), QStringLiteral("关闭"), TwipsRect(6720, 5160, 1695, 495));
    connect(Command1, &QPushButton::clicked, this, &cx_cxgn::periodQuery);
    connect(Command4, &QPushButton::clicked, this, &ChildForm::closeAndShowDashboard);
}

void cx_cxgn::buildPage3(QWidget* page)
{
    Frame4 = pageFrame(page, QStringLiteral("Frame4"), 120, 10095);
    QWidget* f = Frame4;
    DataGrid4 = makeGrid(f, QStringLiteral("DataGrid4"), QString(),
                         {{QStringLiteral(" 牌证号"), kLicence},
                          {QStringLiteral(" 姓 名"), kName},
                          {QStringLiteral("性别"), QStringLiteral("性别")},
                          {QStringLiteral(" 出生年月"), QStringLiteral("出生年月")},
                          {QStringLiteral(" 联系电话"), QStringLiteral("联系电话")},
                          {QStringLiteral("  户籍地"), QStringLiteral("户籍地")},
                          {QStringLiteral(" 社  区"), QStringLiteral("社区")},
                          {QStringLiteral("    身份证号"), QStringLiteral("身份证号")},
                          {QStringLiteral("    家庭住址"), QStringLiteral("家庭住址")},
                          {QStringLiteral("备注"), QStringLiteral("备注")}},
                         TwipsRect(120, 240, 9855, 4935));
    Shape2 = makeShape(f, QStringLiteral("Shape2"), TwipsRect(1200, 5280, 2655, 495));
    Option1 = new QRadioButton(QStringLiteral("全部记录"), f);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option1->setGeometry(TwipsRect(1320, 5400, 1215, 255));
    Option2 = new QRadioButton(QStringLiteral("单个记录"), f);
    Option2->setObjectName(QStringLiteral("Option2"));
    Option2->setGeometry(TwipsRect(2640, 5400, 1095, 255));
    Command6 = makeButton(f, QStringLiteral("Command6"), QStringLiteral("查   询"), TwipsRect(4080, 5280, 1335, 495));
    Command8 = makeButton(f, QStringLiteral("Command8"), QStringLiteral("报表打印"), TwipsRect(5520, 5280, 1335, 495));
    Command7 = makeButton(f, QStringLiteral("Command7"), QStringLiteral("关   闭"), TwipsRect(6960, 5280, 1335, 495));
    connect(Option2, &QRadioButton::toggled, this, [](bool on) {
        if (on)
            Navigation::instance().show(WindowId::SearchDialog);
    });
    connect(Command6, &QPushButton::clicked, this, &cx_cxgn::listAll);
    connect(Command7, &QPushButton::clicked, this, &ChildForm::closeAndShowDashboard);
}

void cx_cxgn::load()
{
    CenterForm(this);
    Adodc1.setConnection(ConnString());
    Adodc2.setConnection(ConnString());
    Adodc3.setConnection(ConnString());
    Adodc4.setConnection(ConnString());
    Adodc1.setQuery(AllOf(QStringLiteral("sf")));
    Adodc2.setQuery(AllOf(QStringLiteral("sf")));
    Adodc4.setQuery(AllOf(QStringLiteral("cyry")));
    Data1.setDatabase(DatabasePath());
    Data1.setSource(QStringLiteral("cyry"));
    Data3.setDatabase(DatabasePath());
    Data3.setSource(QStringLiteral("sf"));
    SSTab1->setCurrentIndex(0);
    Text1->setFocus();
    Combo1->addItems({QStringLiteral("全部"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // Adding the entries picks the first one; the box shows "请选择" with none chosen.
    Combo1->showUnchosen(QStringLiteral("请选择"));
}

void cx_cxgn::failed(const StoreError& error, StoreAccess access)
{
    ShowStoreFailure(error, access, kTitle, this,
                     access == StoreAccess::Read ? QStringLiteral("查询失败：") : QString());
}

bool cx_cxgn::text1Key(QKeyEvent* event)
{
    if (!CountsAsKeyPress(event))
        return false;
    // The key has not reached the box yet: this is the text without it.
    const QString text = Text1->text();
    CurrentPlate = text;
    Label7->hide();
    // The view's query runs at Enter, where it is read: typing never waits
    // for the file.
    Data1.setSource(QStringLiteral("cyry"), kLicence, text);
    if (!IsEnter(event))
        return false;
    Data1.findFirst(kLicence, text);
    if (text.isEmpty())
        return true;
    showPractitioner(text, false);
    return true;
}

void cx_cxgn::redisplayAfterDelete()
{
    Label7->hide();
    Data1.setSource(QStringLiteral("cyry"), kLicence, CurrentPlate);
    Data1.refresh();
    Data1.findFirst(kLicence, CurrentPlate);
    Text1->setText(CurrentPlate);
    if (Text1->text().isEmpty())
        return;
    showPractitioner(CurrentPlate, true);
}

void cx_cxgn::showPractitioner(const QString& licence, bool afterDelete)
{
    if (!Data1.hasCurrent()) {
        if (Data1.failed()) {
            failed(Data1.failure());
            return;
        }
        ShowMessage(QStringLiteral("无此牌证号!请核对!"), kTitle);
        Text1->clear();
        Text1->setFocus();
        return;
    }

    // The history and its total first: a query that fails changes nothing on show.
    Adodc2.setQuery(Select{QStringLiteral("sf"),
                           {kLicence, kPaid, kValid, kRent, kFine, kTotal},
                           QStringLiteral("\"牌证号\" = ?"),
                           {licence}});
    // One pass gives both the count and the total.
    HistoryTotal total;
    if (!Adodc2.refresh({kTotal}, [&total](const QSqlRecord& r) { total.add(AmountValue(r.value(0))); })) {
        failed(Adodc2.failure());
        return;
    }

    Text2->setText(DetailText(Data1.field(kName)));
    Text3->setText(DetailText(Data1.field(QStringLiteral("出生年月"))));
    Text4->setText(DetailText(Data1.field(QStringLiteral("性别"))));
    Text5->setText(DetailText(Data1.field(QStringLiteral("联系电话"))));
    Text6->setText(DetailText(Data1.field(QStringLiteral("身份证号"))));
    // A photo that cannot be loaded leaves the box empty; the placeholder stays hidden.
    LoadPhoto(Image1, nullptr, Data1.field(QStringLiteral("照片")).toString());

    DataGrid1->bind(Adodc2);
    DataGrid1->setCaption(FoundCaption(Adodc2.rowCount()));
    if (afterDelete)
        DataGrid1->view()->viewport()->update();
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

void cx_cxgn::deletePayment()
{
    // The payment on the grid's current row goes, found by its store key.
    const qint64 key = DataGrid1->currentKey();
    if (key >= 0) {
        Data3.setSource(QStringLiteral("sf"));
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
    if (again)
        again->redisplayAfterDelete();
}

void cx_cxgn::overdueQuery()
{
    // The "+" keeps the engine off the 有效日期 index: the pass goes through
    // the table in append order, which is also the order the list shows. A
    // cut-off near today takes nearly every payment, and one pass over the
    // table is then several times faster than a lookup per row through the
    // index.
    Adodc3.setQuery(Select{QStringLiteral("sf"),
                           {kLicence, kName, kPaid, kValid},
                           StoreSql::unindexed(kValid) + QStringLiteral(" < ? AND ") + StoreSql::textIsNot(kLicence),
                           {Iso(DTPicker4->date()), QStringLiteral("0")},
                           true});
    ProgressBox box(this, QStringLiteral("正在查询租金过期的交费记录……"), 0, true);
    Adodc3.setProgress({box.callback(), {}, {}, {}});
    const bool ok = Adodc3.refresh();
    Adodc3.setProgress({});
    box.finish();
    if (!ok) {
        // Stopped by the operator: the page stays as it was.
        if (!Adodc3.cancelled())
            failed(Adodc3.failure());
        return;
    }
    DataGrid3->bind(Adodc3);
    DataGrid3->setCaption(FoundCaption(Adodc3.rowCount()));
    if (Adodc3.rowCount() == 0)
        ShowMessage(kNoRows, kTitle);
}

void cx_cxgn::periodQuery()
{
    const int position = Combo1->chosenPosition();
    if (position < 0)
        return;
    const QDate start = DTPicker1->date();
    const QDate end = DTPicker2->date();
    if (end < start) {
        ShowMessage(QStringLiteral("日期选择错误！"), kTitle);
        return;
    }
    QString where = QStringLiteral("\"交纳日期\" BETWEEN ? AND ? AND ") + StoreSql::textIsNot(kLicence);
    QVariantList binds{Iso(start), Iso(end), QStringLiteral("0")};
    if (position > 0) {
        where += QStringLiteral(" AND \"标记\" = ?");
        binds << Combo1->itemText(position);
    }
    Adodc1.setQuery(Select{QStringLiteral("sf"), {kLicence, kPaid, kValid, kRent, kFine, kTotal}, where, binds});
    PeriodTotal total;
    // The pass goes along the 交纳日期 index through the span's days.
    ProgressBox box(this, QStringLiteral("正在统计时间段费用收入……"), 0, true);
    Adodc1.setProgress({box.callback(), kPaid, start, end});
    const bool ok = Adodc1.refresh({kTotal}, [&total](const QSqlRecord& r) { total.add(AmountValue(r.value(0))); });
    Adodc1.setProgress({});
    box.finish();
    if (!ok) {
        if (!Adodc1.cancelled())
            failed(Adodc1.failure());
        return;
    }
    DataGrid2->bind(Adodc1);
    DataGrid2->setCaption(FoundCaption(Adodc1.rowCount()));
    if (Adodc1.rowCount() == 0)
        ShowMessage(kNoRows, kTitle);
    Label12->setText(QString::number(total.value()));
    Label12->adjustSize();
    Label15->setText(DateDisplayText(start) + QStringLiteral("  ----  ") + DateDisplayText(end)
                     + QStringLiteral("  收费情况"));
    Label15->adjustSize();
}

void cx_cxgn::listAll()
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

void cx_cxgn::showSearchResult(const QueryControl& search)
{
    DataGrid4->bind(search);
    DataGrid4->setCaption(FoundCaption(search.rowCount()));
}
