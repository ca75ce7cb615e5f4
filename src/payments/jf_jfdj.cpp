#include "jf_jfdj.h"

#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "CenterForm.h"
#include "Clock.h"
#include "ConnString.h"
#include "DateText.h"
#include "FieldRules.h"
#include "Fonts.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "PaymentAmounts.h"
#include "PaymentCheck.h"
#include "Photo.h"
#include "RentCheck.h"
#include "StoreMessage.h"
#include "Twips.h"

namespace {

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h)
{
    auto* f = named(new QGroupBox(caption, parent), name);
    f->setGeometry(TwipsRect(l, t, w, h));
    return f;
}

// A label that sizes itself to its text, placed by its top-left corner.
QLabel* label(QWidget* parent, const char* name, const QString& text, int l, int t, bool fieldLabel = false)
{
    auto* lb = named(new QLabel(text, parent), name);
    if (fieldLabel)
        lb->setFont(SongTi(10.5, true));
    lb->move(TwipsToPx(l), TwipsToPx(t));
    lb->adjustSize();
    return lb;
}

QLineEdit* textBox(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h,
                   bool songTi = true)
{
    auto* e = named(new QLineEdit(text, parent), name);
    if (songTi)
        e->setFont(SongTi(10.5));
    e->setGeometry(TwipsRect(l, t, w, h));
    return e;
}

// Shown, not typed into: disabled and read-only, black on white.
void lockShown(QLineEdit* e)
{
    e->setEnabled(false);
    e->setReadOnly(true);
    QPalette p = e->palette();
    p.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Text, Qt::black);
    e->setPalette(p);
}

void redText(QLabel* lb)
{
    QPalette p = lb->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    lb->setPalette(p);
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h)
{
    auto* b = named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    b->setGeometry(TwipsRect(l, t, w, h));
    return b;
}

} // namespace

jf_jfdj::jf_jfdj(QWidget* parent)
    : ChildForm(WindowId::Payment, parent)
{
    setObjectName(QStringLiteral("jf_jfdj"));
    setWindowTitle(QStringLiteral("交费租金交纳登记"));
    setFormSize(8010, 4740);

    Frame1 = frame(this, "Frame1", QString(), 120, 0, 7815, 3975);
    Frame2 = frame(Frame1, "Frame2", QString(), 120, 120, 6015, 3735);

    Label4 = label(Frame2, "Label4", QStringLiteral("牌 证 号："), 120, 240, true);
    Text1 = textBox(Frame2, "Text1", QString(), 1440, 240, 1455, 315);
    Label19 = label(Frame2, "Label19", QStringLiteral("登记日期:"), 3000, 360, true);
    Text14 = textBox(Frame2, "Text14", QString(), 4200, 240, 1215, 315, false);
    Label1 = label(Frame2, "Label1", QStringLiteral("姓    名："), 120, 720, true);
    Text2 = textBox(Frame2, "Text2", QString(), 1440, 720, 1455, 315);
    Label2 = label(Frame2, "Label2", QStringLiteral("性    别："), 3000, 720, true);
    Text3 = textBox(Frame2, "Text3", QString(), 4200, 720, 1215, 315);
    Label3 = label(Frame2, "Label3", QStringLiteral("身份证号："), 120, 1200, true);
    Text4 = textBox(Frame2, "Text4", QString(), 1440, 1200, 4215, 315);
    lockShown(Text2);
    lockShown(Text3);
    lockShown(Text4);

    Line1 = named(new QFrame(Frame2), "Line1");
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Plain);
    Line1->setGeometry(QRect(TwipsToPx(0), TwipsToPx(1680), TwipsToPx(6000), 1));

    Label5 = label(Frame2, "Label5", QStringLiteral("交纳租金："), 120, 1920, true);
    Text5 = textBox(Frame2, "Text5", QStringLiteral("270"), 1440, 1920, 735, 315);
    Label6 = label(Frame2, "Label6", QStringLiteral("罚   金："), 2280, 1920, true);
    Text6 = textBox(Frame2, "Text6", QStringLiteral("0"), 3360, 1920, 615, 315);
    Label18 = label(Frame2, "Label18", QStringLiteral("交费种类:"), 4320, 1920, true);
    Text13 = textBox(Frame2, "Text13", QStringLiteral("1"), 5520, 1920, 375, 315, false);
    Label7 = label(Frame2, "Label7", QStringLiteral("交纳日期："), 120, 2520, true);
    Text7 = textBox(Frame2, "Text7", QString(), 1440, 2520, 1575, 315);
    Label16 = label(Frame2, "Label16", QStringLiteral("(格式:19810101)"), 3000, 2640);
    Label8 = label(Frame2, "Label8", QStringLiteral("有效日期："), 120, 3000, true);
    Text10 = textBox(Frame2, "Text10", QString(), 1440, 3000, 1575, 315);

    Frame6 = frame(Frame2, "Frame6", QStringLiteral("交费方式"), 4440, 2280, 1455, 1335);
    {
        QPalette p = Frame6->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        Frame6->setPalette(p);
    }
    Option1 = named(new QRadioButton(QStringLiteral("当日交费"), Frame6), "Option1");
    Option1->setGeometry(TwipsRect(120, 360, 1215, 255));
    Option2 = named(new QRadioButton(QStringLiteral("以往补交"), Frame6), "Option2");
    Option2->setGeometry(TwipsRect(120, 840, 1215, 255));
    // The blue is the caption's only.
    for (QRadioButton* o : {Option1, Option2}) {
        QPalette p = o->palette();
        p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        o->setPalette(p);
    }

    Frame3 = frame(Frame1, "Frame3", QString(), 6240, 120, 1335, 1815);
    Image1 = named(new QLabel(Frame3), "Image1");
    Image1->setGeometry(TwipsRect(0, 120, 1335, 1695));
    Image1->setScaledContents(true);
    Shape1 = named(new QFrame(Frame3), "Shape1");
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setFrameShadow(QFrame::Plain);
    Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Shape1->setGeometry(TwipsRect(0, 120, 1335, 1695));
    Label9 = named(new QLabel(QStringLiteral("照       片"), Frame3), "Label9");
    Label9->setWordWrap(true);
    Label9->setGeometry(TwipsRect(600, 600, 255, 735));

    Frame5 = frame(Frame1, "Frame5", QStringLiteral("状态"), 6240, 2040, 1335, 1815);
    Label10 = label(Frame5, "Label10", QString(), 120, 240);
    Label13 = label(Frame5, "Label13", QString(), 120, 600);
    Label11 = label(Frame5, "Label11", QString(), 120, 960);
    Label14 = label(Frame5, "Label14", QString(), 120, 1320);
    Label12 = label(Frame5, "Label12", QString(), 120, 1560);
    redText(Label10);
    redText(Label11);
    redText(Label12);

    Frame4 = frame(this, "Frame4", QString(), 120, 3960, 7815, 735);
    Command1 = button(Frame4, "Command1", QStringLiteral("确认交纳"), 960, 240, 1335, 375);
    Command3 = button(Frame4, "Command3", QStringLiteral("查    询"), 3120, 240, 1215, 375);
    Command4 = button(Frame4, "Command4", QStringLiteral("关    闭"), 5400, 240, 1095, 375);

    Label4->setBuddy(Text1);
    Label19->setBuddy(Text14);
    Label1->setBuddy(Text2);
    Label2->setBuddy(Text3);
    Label3->setBuddy(Text4);
    Label5->setBuddy(Text5);
    Label6->setBuddy(Text6);
    Label18->setBuddy(Text13);
    Label7->setBuddy(Text7);
    Label8->setBuddy(Text10);

    // What each box takes: the licence and the fee kind as much as their
    // columns hold; licence, amounts, fee kind and dates in plain ASCII.
    LimitLength(Text1, kTextColumnChars, QStringLiteral("牌证号"));
    LimitLength(Text13, kTextColumnChars, QStringLiteral("交费种类"));
    SetLatinOnly(Text1, true, QStringLiteral("牌证号"));
    SetLatinOnly(Text14, true, QStringLiteral("登记日期"));
    SetLatinOnly(Text5, true, QStringLiteral("交纳租金"));
    SetLatinOnly(Text6, true, QStringLiteral("罚金"));
    SetLatinOnly(Text13, true, QStringLiteral("交费种类"));
    SetLatinOnly(Text7, true, QStringLiteral("交纳日期"));
    SetLatinOnly(Text10, true, QStringLiteral("有效日期"));

    // Modes.
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            modeChange();
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            modeChange();
    });

    // Licence box: the lookup sees each key before the box takes it.
    OnKeyPress(Text1, [this](QKeyEvent* e) { return text1KeyPress(e); });
    connect(Text1, &QLineEdit::textChanged, this, &jf_jfdj::text1Changed);

    // The Enter chain: rent, fine, payment date, fee kind, confirm.
    OnEnter(Text5, [this] { rentCheck(); });
    OnEnter(Text6, [this] { fineCheck(); });
    OnKeyPress(Text7, [this](QKeyEvent* e) { return text7KeyPress(e); });
    OnEnter(Text13, [this] { Command1->setFocus(); });
    // A period computed for other rent or another date is no longer the
    // period of what the boxes say, however the text changed.
    connect(Text5, &QLineEdit::textChanged, this, [this] { ForgetPeriod(values); });
    connect(Text7, &QLineEdit::textChanged, this, [this] { ForgetPeriod(values); });

    connect(Command1, &QPushButton::clicked, this, &jf_jfdj::record);
    PressOnEnter(Command1);
    connect(Command3, &QPushButton::clicked, this, &jf_jfdj::queryClicked);
    // Enter on 查询 opens the query window and leaves this one open.
    OnEnter(Command3, [] { Navigation::instance().show(WindowId::Query); });
    connect(Command4, &QPushButton::clicked, this, [this] { closeAndShowDashboard(); });
    PressOnEnter(Command4);
}

void jf_jfdj::load()
{
    Data1.setDatabase(DatabasePath());
    Data1.setSource(QStringLiteral("cyry"));
    Data2.setDatabase(DatabasePath());
    Data2.setSource(QStringLiteral("sf"));
    CenterForm(this);
    Text1->setFocus();
    Command1->setEnabled(false);
    Option2->setChecked(true);   // opens in back-payment mode, through the mode change
}

PaymentMode jf_jfdj::mode() const
{
    return Option1->isChecked() ? PaymentMode::Today : PaymentMode::BackPayment;
}

void jf_jfdj::modeChange()
{
    Text1->setFocus();
    Text1->clear();
    Text7->clear();
    Text10->clear();
    Text2->clear();
    Text3->clear();
    Text4->clear();
    Text14->clear();
}

void jf_jfdj::setStatus(QLabel* lb, const QString& text)
{
    lb->setText(text);
    lb->adjustSize();
}

void jf_jfdj::text1Changed(const QString& text)
{
    setStatus(Label11, QString());
    setStatus(Label10, QString());
    setStatus(Label12, QString());
    // No payment for a licence that was not looked up.
    if (text != m_lookedUp)
        Command1->setEnabled(false);
}

bool jf_jfdj::text1KeyPress(QKeyEvent* event)
{
    if (!CountsAsKeyPress(event))
        return false;
    // Before the key takes effect: both views narrowed to the licence as it
    // stands (on Enter, exactly the typed licence). Their queries run at
    // Enter, where the lookup reads them: typing never waits for the file.
    bj.clear();
    const QString licence = Text1->text();
    Data1.setSource(QStringLiteral("cyry"), QStringLiteral("牌证号"), licence);
    Data2.setSource(QStringLiteral("sf"), QStringLiteral("牌证号"), licence);
    if (!IsEnter(event))
        return false;
    lookup();
    return true;
}

void jf_jfdj::lookup()
{
    // What the last computation left belongs to the last licence.
    ForgetComputation(values);
    const QString licence = Text1->text();
    if (licence.isEmpty()) {
        ShowMessage(QStringLiteral("请输入车牌号！"), QStringLiteral("交费"));
        Text1->setFocus();
        return;
    }
    if (licence == QLatin1String("0")) {
        // "0" marks a payment row that is to be deleted: a payment stored
        // under it would fall out of every list.
        ShowMessage(QStringLiteral("牌证号“0”不能交费：0在交费记录中表示待删除的记录，交了费也查不到。"
                                   "请核对牌证号。"),
                    QStringLiteral("交费登记"));
        Text1->clear();
        Text1->setFocus();
        return;
    }
    Data1.findFirst(QStringLiteral("牌证号"), licence);
    if (Data1.failed()) {
        lookupFailed(Data1.failure());
        return;
    }
    if (Data1.noMatch()) {
        ShowMessage(QStringLiteral("   无此牌正号!请核查!   "), QStringLiteral("交费登记"));
        Text1->clear();
        Text1->setFocus();
        return;
    }
    // A field with no value shows as empty.
    Text2->setText(Data1.field(QStringLiteral("姓名")).toString());
    Text3->setText(Data1.field(QStringLiteral("性别")).toString());
    Text4->setText(Data1.field(QStringLiteral("身份证号")).toString());
    Text14->setText(DateDisplayText(Data1.field(QStringLiteral("登记日期")).toDate()));
    // A photo that cannot be loaded clears the box and shows the placeholder.
    LoadPhoto(Image1, Label9, Data1.field(QStringLiteral("照片")).toString());

    // The licence's payment appended last decides, not the latest date.
    const bool paidBefore = Data2.moveLast();
    if (Data2.failed()) {
        lookupFailed(Data2.failure());
        return;
    }
    if (paidBefore) {
        const QDate validUntil = Data2.field(QStringLiteral("有效日期")).toDate();
        const QDate paid = Data2.field(QStringLiteral("交纳日期")).toDate();
        const qint64 overdueDays = validUntil.isValid() ? validUntil.daysTo(Today()) : 0;
        if (overdueDays > 1) {
            ShowMessage(QStringLiteral("此车牌号处于超期状态"), QStringLiteral("交费"));
            setStatus(Label10, QStringLiteral("超期%1天").arg(overdueDays));
            bj = QStringLiteral("1");
        } else {
            setStatus(Label10, QStringLiteral("没有超期!"));
        }
        setStatus(Label11, DateDisplayText(paid));
        if (validUntil.isValid())
            setStatus(Label12, DateDisplayText(validUntil));
        setStatus(Label13, QStringLiteral("交纳日期:"));
        setStatus(Label14, QStringLiteral("有效日期:"));
        SplitDateText(Label12->text(), values.nf, values.yf, values.rq);
    }

    if (Option1->isChecked())
        Text7->setText(DateDisplayText(Today()));
    Text5->setFocus();
    m_lookedUp = licence;
    Command1->setEnabled(true);
}

void jf_jfdj::lookupFailed(const StoreError& error)
{
    // Not "not found": the licence stays for another Enter, and no payment
    // can be taken on what an earlier lookup showed.
    ShowStoreFailure(error, StoreAccess::Read, QStringLiteral("交费登记"), this);
    m_lookedUp.clear();
    Command1->setEnabled(false);
    Text1->setFocus();
}

void jf_jfdj::rentCheck()
{
    if (!RentPassesCheck(Text5->text())) {
        ShowMessage(QStringLiteral("输入数据值有误"), QStringLiteral("交费"));
        Text5->clear();
        Text5->setFocus();
        return;
    }
    Text6->setFocus();
}

void jf_jfdj::fineCheck()
{
    const QString message = PaymentMessages::fineMessage(CheckFine(Text6->text()));
    if (!message.isEmpty()) {
        ShowMessage(message, QStringLiteral("交费"));
        Text6->setFocus();
        Text6->selectAll();
        return;
    }
    Text7->setFocus();
}

bool jf_jfdj::text7KeyPress(QKeyEvent* event)
{
    if (!CountsAsKeyPress(event))
        return false;
    ForgetPeriod(values);
    if (!IsEnter(event))
        return false;
    if (mode() == PaymentMode::BackPayment) {
        // The date typed is stored (or starts the period): eight digits
        // naming a real day in the range of payment dates, or nothing.
        const DateRange range = PaymentDateRange(Today());
        const TypedDate typed = ReadTypedDate(Text7->text(), TypedDateForm::EightDigits, range);
        if (!typed.ok()) {
            values.jn1.clear();
            Text10->clear();
            ShowMessage(TypedDateMessage(QStringLiteral("交纳日期"), Text7->text(), TypedDateForm::EightDigits, range,
                                         typed.problem),
                        QStringLiteral("交费"));
            Text7->setFocus();
            return true;
        }
    }
    Text10->setText(ComputePeriod(values, mode(), Text5->text(), Text7->text(), Label12->text(), Today()));
    Text13->setFocus();
    return true;
}

void jf_jfdj::record()
{
    PaymentInput in;
    in.mode = mode();
    in.bj = bj;
    in.lastValidUntil = Label12->text();
    in.yx = values.yx;
    in.yx1 = values.yx1;
    in.jn1 = values.jn1;
    in.rentText = Text5->text();
    in.fineText = Text6->text();
    in.today = Today();
    const PaymentReading r = ReadPayment(in);
    if (!r.ok()) {
        ShowMessage(r.problem, QStringLiteral("收费"));
        switch (r.field) {
        case PaymentField::Licence: Text1->setFocus(); break;
        case PaymentField::Rent: Text5->setFocus(); break;
        case PaymentField::Fine: Text6->setFocus(); break;
        case PaymentField::PaymentDate: Text7->setFocus(); break;
        case PaymentField::None: break;
        }
        return;
    }

    const PaymentAmounts amounts = AmountsFor(r.rentText, r.fineText);
    Data2.addNew();
    Data2.setText(QStringLiteral("牌证号"), Text1->text());
    Data2.setText(QStringLiteral("姓名"), Text2->text());
    Data2.setValue(QStringLiteral("有效日期"), r.validUntil);
    Data2.setValue(QStringLiteral("交纳日期"), r.paid);
    Data2.setText(QStringLiteral("租金"), r.rentText);
    Data2.setText(QStringLiteral("罚金"), r.fineText);
    Data2.setValue(QStringLiteral("合计"), amounts.total);
    Data2.setText(QStringLiteral("标记"), Text13->text());
    Data2.setText(QStringLiteral("折旧"), amounts.depreciation);
    Data2.setText(QStringLiteral("管理"), amounts.management);
    // The row is written whole or not at all.
    if (!Data2.unconverted().isEmpty() || !Data2.update(JournalAction::PaymentRecorded)) {
        Data2.cancelUpdate();
        // A store that cannot write is no fault of the input.
        if (Data2.failure().ofTheStore())
            ShowStoreFailure(Data2.failure(), StoreAccess::Write, QStringLiteral("收费"), this);
        else
            ShowMessage(QStringLiteral("交费没有保存，请核对各项内容后再点击“确认交纳”。"), QStringLiteral("收费"));
        return;
    }

    ShowMessage(QStringLiteral("   交费成功!  "), QStringLiteral("收费"));
    const PaymentMode recorded = mode();
    Text1->setFocus();
    Text1->clear();
    Text2->clear();
    Text3->clear();
    Text4->clear();
    if (recorded == PaymentMode::Today)
        Text5->setText(QStringLiteral("270"));
    Text7->clear();
    Text10->clear();
    Command1->setEnabled(false);
    if (recorded == PaymentMode::BackPayment)
        Text13->setText(QStringLiteral("1"));
}

void jf_jfdj::queryClicked()
{
    Navigation& nav = Navigation::instance();
    nav.close(WindowId::Payment);
    nav.hide(WindowId::Dashboard);
    nav.show(WindowId::Query);
}
