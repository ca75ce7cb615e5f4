#include "jf_jfdj.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "CenterForm.h"
#include "Clock.h"
#include "Columns.h"
#include "ConnString.h"
#include "DateText.h"
#include "FieldRules.h"
#include "FormBuilder.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "PaymentAmounts.h"
#include "PaymentCheck.h"
#include "Photo.h"
#include "RentTable.h"
#include "StoreMessage.h"
#include "StoreSql.h"
#include "TillReceipt.h"

namespace {

using namespace ui;
using enum ui::Style;

constexpr Control kControls[] = {
    {kind::Frame, into<&jf_jfdj::Frame1>, "", "", 120, 0, 7815, 3975},
    {kind::Frame, into<&jf_jfdj::Frame2>, "Frame1", "", 120, 120, 6015, 3735},
    {kind::Label, into<&jf_jfdj::Label4>, "Frame2", "牌 证 号：", 120, 240, 0, 0, FieldLabel, "Text1"},
    // The licence box leaves room for its province picker.
    {kind::Line, into<&jf_jfdj::Text1>, "Frame2", "", 1440, 240, 1125, 315, Field},
    {kind::Province, into<&jf_jfdj::Command5>, "Frame2", "省", 2595, 240, 300, 315, Plain, "Text1"},
    {kind::Label, into<&jf_jfdj::Label19>, "Frame2", "登记日期:", 3000, 360, 0, 0, FieldLabel, "Text14"},
    {kind::Line, into<&jf_jfdj::Text14>, "Frame2", "", 4200, 240, 1215, 315},
    {kind::Label, into<&jf_jfdj::Label1>, "Frame2", "姓    名：", 120, 720, 0, 0, FieldLabel, "Text2"},
    {kind::Line, into<&jf_jfdj::Text2>, "Frame2", "", 1440, 720, 1455, 315, Shown | Locked},
    {kind::Label, into<&jf_jfdj::Label2>, "Frame2", "性    别：", 3000, 720, 0, 0, FieldLabel, "Text3"},
    {kind::Line, into<&jf_jfdj::Text3>, "Frame2", "", 4200, 720, 1215, 315, Shown | Locked},
    {kind::Label, into<&jf_jfdj::Label3>, "Frame2", "身份证号：", 120, 1200, 0, 0, FieldLabel, "Text4"},
    {kind::Line, into<&jf_jfdj::Text4>, "Frame2", "", 1440, 1200, 4215, 315, Shown | Locked},
    {kind::Shape, into<&jf_jfdj::Line1>, "Frame2", "", 0, 1680, 6000, 15, HLine | Adjusted},
    {kind::Label, into<&jf_jfdj::Label5>, "Frame2", "交纳租金：", 120, 1920, 0, 0, FieldLabel, "Text5"},
    {kind::Line, into<&jf_jfdj::Text5>, "Frame2", "270", 1440, 1920, 735, 315, Field},
    {kind::Label, into<&jf_jfdj::Label6>, "Frame2", "罚   金：", 2280, 1920, 0, 0, FieldLabel, "Text6"},
    {kind::Line, into<&jf_jfdj::Text6>, "Frame2", "0", 3360, 1920, 615, 315, Field},
    {kind::Label, into<&jf_jfdj::Label18>, "Frame2", "交费种类:", 4320, 1920, 0, 0, FieldLabel, "Text13"},
    {kind::Line, into<&jf_jfdj::Text13>, "Frame2", "1", 5520, 1920, 375, 315},
    {kind::Label, into<&jf_jfdj::Label7>, "Frame2", "交纳日期：", 120, 2520, 0, 0, FieldLabel, "Text7"},
    {kind::Line, into<&jf_jfdj::Text7>, "Frame2", "", 1440, 2520, 1575, 315, Field},
    {kind::Label, into<&jf_jfdj::Label16>, "Frame2", "(格式:19810101)", 3000, 2640, 0, 0, FitText},
    {kind::Label, into<&jf_jfdj::Label8>, "Frame2", "有效日期：", 120, 3000, 0, 0, FieldLabel, "Text10"},
    {kind::Line, into<&jf_jfdj::Text10>, "Frame2", "", 1440, 3000, 1575, 315, Field},
    {kind::Label, into<&jf_jfdj::Label20>, "Frame2", "", 120, 3420, 0, 0, FitText},
    {kind::Frame, into<&jf_jfdj::Frame6>, "Frame2", "交费方式", 4440, 2280, 1455, 1335, BlueCaption},
    {kind::Option, into<&jf_jfdj::Option1>, "Frame6", "当日交费", 120, 360, 1215, 255},
    {kind::Option, into<&jf_jfdj::Option2>, "Frame6", "以往补交", 120, 840, 1215, 255},
    {kind::Frame, into<&jf_jfdj::Frame3>, "Frame1", "", 6240, 120, 1335, 1815},
    {kind::Label, into<&jf_jfdj::Image1>, "Frame3", "", 0, 120, 1335, 1695, Scaled},
    {kind::Shape, into<&jf_jfdj::Shape1>, "Frame3", "", 0, 120, 1335, 1695, Outline},
    {kind::Label, into<&jf_jfdj::Label9>, "Frame3", "照       片", 600, 600, 255, 735, Wrapped},
    {kind::Frame, into<&jf_jfdj::Frame5>, "Frame1", "状态", 6240, 2040, 1335, 1815},
    {kind::Label, into<&jf_jfdj::Label10>, "Frame5", "", 120, 240, 0, 0, FitText | RedText},
    {kind::Label, into<&jf_jfdj::Label13>, "Frame5", "", 120, 600, 0, 0, FitText},
    {kind::Label, into<&jf_jfdj::Label11>, "Frame5", "", 120, 960, 0, 0, FitText | RedText},
    {kind::Label, into<&jf_jfdj::Label14>, "Frame5", "", 120, 1320, 0, 0, FitText},
    {kind::Label, into<&jf_jfdj::Label12>, "Frame5", "", 120, 1560, 0, 0, FitText | RedText},
    {kind::Frame, into<&jf_jfdj::Frame4>, "", "", 120, 3960, 7815, 735},
    {kind::Button, into<&jf_jfdj::Command1>, "Frame4", "确认交纳", 960, 240, 1335, 375, CommandButton},
    {kind::Button, into<&jf_jfdj::Command3>, "Frame4", "查    询", 3120, 240, 1215, 375, NotAutoDefault},
    {kind::Button, into<&jf_jfdj::Command4>, "Frame4", "关    闭", 5400, 240, 1095, 375, CommandButton},
    {kind::Button, into<&jf_jfdj::Command6>, "Frame4", "打印收据", 6600, 240, 1095, 375, CommandButton},
    {kind::Check, into<&jf_jfdj::Check1>, "", "交费后直接用默认打印机打印收据", 240, 4740, 4200, 300},
};

} // namespace

jf_jfdj::jf_jfdj(QWidget* parent)
    : ChildForm(WindowId::Payment, parent)
{
    setObjectName(QStringLiteral("jf_jfdj"));
    setWindowTitle(QStringLiteral("交费租金交纳登记"));
    setFormSize(8010, 5100);

    Build(this, kControls);
    // This computer's choice: the receipt printed at once after each payment.
    // The receipt of the payment just stored, from its button or Ctrl+P.
    Command6->setEnabled(false);
    Command6->setToolTip(QStringLiteral("打印刚才这笔交费的收据（Ctrl+P）"));
    auto* receipt = new QAction(QStringLiteral("打印收据"), this);
    receipt->setObjectName(QStringLiteral("actionTillReceipt"));
    receipt->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    receipt->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(receipt);
    connect(receipt, &QAction::triggered, this, [this] {
        if (Command6->isEnabled())
            Command6_Click();
    });
    // The rule under the personal details is one pixel high at any resolution.
    Line1->resize(Line1->width(), 1);

    // What each box takes: the licence and the fee kind as much as their
    // columns hold; amounts, fee kind and dates in plain ASCII, the licence
    // any printable character, all with the input method off.
    LimitLength(Text1, kTextColumnChars, Columns::kLicence);
    LimitLength(Text13, kTextColumnChars, QStringLiteral("交费种类"));
    SetFieldChars(Text1, FieldChars::Licence, Columns::kLicence);
    SetLatinOnly(Text14, true, Columns::kRegistered);
    SetLatinOnly(Text5, true, QStringLiteral("交纳租金"));
    SetLatinOnly(Text6, true, Columns::kFine);
    SetLatinOnly(Text13, true, QStringLiteral("交费种类"));
    SetLatinOnly(Text7, true, Columns::kPaid);
    SetLatinOnly(Text10, true, Columns::kValidUntil);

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
    OnKeyPress(Text1, [this](QKeyEvent* e) { return Text1_KeyPress(e); });
    connect(Text1, &QLineEdit::textChanged, this, &jf_jfdj::Text1_Change);

    // The Enter chain: rent, fine, payment date, fee kind, confirm.
    OnEnter(Text5, [this] { rentCheck(); });
    OnEnter(Text6, [this] { fineCheck(); });
    OnKeyPress(Text7, [this](QKeyEvent* e) { return Text7_KeyPress(e); });
    OnEnter(Text13, [this] { Command1->setFocus(); });
    // A period computed for other rent or another date is no longer the
    // period of what the boxes say, however the text changed.
    connect(Text5, &QLineEdit::textChanged, this, [this] {
        ForgetPeriod(values);
        showMonths();
    });
    connect(Text7, &QLineEdit::textChanged, this, [this] {
        ForgetPeriod(values);
        showMonths();
    });
    connect(Text10, &QLineEdit::textChanged, this, [this] { showMonths(); });

    connect(Command1, &QPushButton::clicked, this, &jf_jfdj::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &jf_jfdj::Command3_Click);
    // Enter on 查询 opens the query window and leaves this one open.
    OnEnter(Command3, [] { Navigation::instance().show(WindowId::Query); });
    connect(Command4, &QPushButton::clicked, this, [this] { closeAndShowDashboard(); });
    connect(Command6, &QPushButton::clicked, this, &jf_jfdj::Command6_Click);
    connect(Check1, &QCheckBox::toggled, this, [](bool on) { SetPrintsReceiptAtOnce(on); });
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
    const QSignalBlocker quiet(Check1);
    Check1->setChecked(PrintsReceiptAtOnce());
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

void jf_jfdj::Text1_Change(const QString& text)
{
    setStatus(Label11, QString());
    setStatus(Label10, QString());
    setStatus(Label12, QString());
    // No payment for a licence that was not looked up.
    if (text != m_lookedUp)
        Command1->setEnabled(false);
}

bool jf_jfdj::Text1_KeyPress(QKeyEvent* event)
{
    if (!CountsAsKeyPress(event))
        return false;
    // Before the key takes effect: both views narrowed to the licence as it
    // stands (on Enter, exactly the typed licence). Their queries run at
    // Enter, where the lookup reads them: typing never waits for the file.
    bj.clear();
    // On Enter the licence goes without the blanks around it.
    const QString licence = IsEnter(event) ? TypedLicence(Text1) : Text1->text();
    Data1.setSource(QStringLiteral("cyry"), Columns::kLicence, licence);
    Data2.setSource(QStringLiteral("sf"), Columns::kLicence, licence);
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
    if (licence == Columns::kDeletedLicence) {
        // "0" marks a payment row that is to be deleted: a payment stored
        // under it would fall out of every list.
        ShowMessage(QStringLiteral("牌证号“0”不能交费：0在交费记录中表示待删除的记录，交了费也查不到。"
                                   "请核对牌证号。"),
                    QStringLiteral("交费登记"));
        Text1->clear();
        Text1->setFocus();
        return;
    }
    // The practitioner, the licence's latest payment and its latest one that
    // counts, in one statement: a payment recorded from this lookup is
    // stored only while the licence's latest row is still the one seen here
    // (another desk may pay the same licence), void or not; the licence's
    // payment appended last that is neither void nor deleted decides, not
    // the latest date, as on every page.
    qint64 latest = 0;
    Data1.findFirstWithLatest(Columns::kLicence, licence, Data2, StoreSql::paymentNotDeleted(), &latest);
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
    Text2->setText(Data1.field(Columns::kName).toString());
    Text3->setText(Data1.field(Columns::kSex).toString());
    Text4->setText(Data1.field(Columns::kIdNumber).toString());
    Text14->setText(DateDisplayText(Data1.field(Columns::kRegistered).toDate()));
    // A photo that cannot be loaded clears the box and shows the placeholder.
    LoadPhoto(Image1, Label9, Data1.field(Columns::kPhoto).toString());

    seenLast = latest;
    if (Data2.hasCurrent()) {
        const QDate validUntil = Data2.field(Columns::kValidUntil).toDate();
        const QDate paid = Data2.field(Columns::kPaid).toDate();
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
    // Not "not found": the licence stays for another Enter, nothing of an
    // earlier lookup or of this one stays shown, and no payment can be taken
    // until a lookup succeeds.
    ShowStoreFailure(error, StoreAccess::Read, QStringLiteral("交费登记"), this);
    forgetLookup();
    Text1->setFocus();
}

void jf_jfdj::forgetLookup()
{
    m_lookedUp.clear();
    seenLast = 0;
    bj.clear();
    Data1.clearCurrent();
    Data2.clearCurrent();
    for (QLineEdit* e : {Text2, Text3, Text4, Text14, Text10})
        e->clear();
    for (QLabel* lb : {Label10, Label11, Label12, Label13, Label14})
        setStatus(lb, QString());
    LoadPhoto(Image1, Label9, QString());
    ForgetComputation(values);
    Command1->setEnabled(false);
}

void jf_jfdj::rentCheck()
{
    // The one reading of the rent, as the period and the payment read it.
    const auto rent = ReadRent(Text5->text());
    if (!rent) {
        ShowMessage(PaymentMessages::rent(), QStringLiteral("交费"));
        Text5->clear();
        Text5->setFocus();
        return;
    }
    if (*rent != Text5->text())
        Text5->setText(*rent);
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

bool jf_jfdj::Text7_KeyPress(QKeyEvent* event)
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
            ShowMessage(TypedDateMessage(Columns::kPaid, Text7->text(), TypedDateForm::EightDigits, range,
                                         typed.problem),
                        QStringLiteral("交费"));
            Text7->setFocus();
            return true;
        }
    }
    computePeriod();
    return true;
}

void jf_jfdj::computePeriod()
{
    Text10->setText(ComputePeriod(values, mode(), Text5->text(), Text7->text(), Label12->text(), Today()));
    showMonths();
    Text13->setFocus();
}

bool jf_jfdj::shorteningConfirmed(const QDate& validUntil)
{
    const auto paidUpTo = ReadDateText(Label12->text());
    if (mode() != PaymentMode::Today || !paidUpTo || *paidUpTo <= validUntil)
        return true;
    const QString licence = Text1->text();
    const MsgResult answer = ShowMessage(
        QStringLiteral("牌证号 %1 已交费到 %2。按“当日交费”从今天算起，有效日期将是 %3，比原有效日期提前 %4 天，"
                       "已交的这些天不再计算。\n\n"
                       "选“是”：仍按当日交费保存，有效日期为 %3。\n"
                       "选“否”：不保存，改用“以往补交”，从原有效日期 %2 接着计算。")
            .arg(licence, DateDisplayText(*paidUpTo), DateDisplayText(validUntil))
            .arg(validUntil.daysTo(*paidUpTo)),
        QStringLiteral("收费"), MsgButtons::YesNo, MsgIcon::Question, this);
    if (answer == MsgResult::Ok)
        return true;
    switchToBackPayment(licence);
    return false;
}

void jf_jfdj::switchToBackPayment(const QString& licence)
{
    // The mode change empties the boxes: the licence is looked up again in
    // back-payment mode, and the period worked out from today's date, as if
    // its eight digits had been typed and Enter pressed.
    Option2->setChecked(true);
    Text1->setText(licence);
    Data1.setSource(QStringLiteral("cyry"), Columns::kLicence, licence);
    Data2.setSource(QStringLiteral("sf"), Columns::kLicence, licence);
    lookup();
    if (!Command1->isEnabled())
        return;
    Text7->setText(Today().toString(QStringLiteral("yyyyMMdd")));
    computePeriod();
}

void jf_jfdj::Command1_Click()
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

    if (!shorteningConfirmed(r.validUntil))
        return;

    const PaymentAmounts amounts = AmountsFor(r.rentText, r.fineText);
    Data2.addNew();
    Data2.setText(Columns::kLicence, Text1->text());
    Data2.setText(Columns::kName, Text2->text());
    Data2.setValue(Columns::kValidUntil, r.validUntil);
    Data2.setValue(Columns::kPaid, r.paid);
    Data2.setText(Columns::kRent, r.rentText);
    Data2.setText(Columns::kFine, r.fineText);
    Data2.setValue(Columns::kTotal, amounts.total);
    Data2.setText(Columns::kMark, Text13->text());
    Data2.setText(Columns::kDepreciation, amounts.depreciation);
    Data2.setText(Columns::kManagement, amounts.management);
    // The cash desk counts the money by when it was taken and by whom; the
    // receipt number comes with the row from the ledger's counter.
    Data2.setValue(Columns::kTakenAt, Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    Data2.setValue(Columns::kTakenBy, Journal::Operator());
    // The row is written whole or not at all.
    if (!Data2.unconverted().isEmpty()
        || !Data2.updateIfLatest(Columns::kLicence, Text1->text(), seenLast, JournalAction::PaymentRecorded)) {
        Data2.cancelUpdate();
        if (Data2.failure().failure == StoreFailure::Stale) {
            // What this desk showed is no longer the licence's state: the
            // payment waits for a new lookup.
            ShowMessage(QStringLiteral("此牌证号刚刚在另一处交过费，本次交费没有保存。\n请重新查询此牌证号后再交费。"),
                        QStringLiteral("收费"));
            Command1->setEnabled(false);
            Text1->setFocus();
            Text1->selectAll();
            return;
        }
        // A store that cannot write is no fault of the input.
        if (Data2.failure().ofTheStore())
            ShowStoreFailure(Data2.failure(), StoreAccess::Write, QStringLiteral("收费"), this, QString(),
                             QStringLiteral("交费"));
        else
            ShowMessage(QStringLiteral("交费没有保存，请核对各项内容后再点击“确认交纳”。"), QStringLiteral("收费"));
        if (Data2.failure().failure == StoreFailure::Uncertain) {
            // Whether it was stored is not known: only a new lookup can tell,
            // and a second payment must not be taken on this one's strength.
            forgetLookup();
            Text1->setFocus();
            Text1->selectAll();
        }
        return;
    }

    // The payment just stored, for its receipt.
    m_lastPayment = Data2.appendedKey();
    Command6->setEnabled(m_lastPayment >= 0);
    ShowMessage(QStringLiteral("   交费成功!  "), QStringLiteral("收费"));
    if (m_lastPayment >= 0 && Check1->isChecked())
        GiveTillReceipt(m_lastPayment, true);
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

void jf_jfdj::Command6_Click()
{
    GiveTillReceipt(m_lastPayment, false);
}

void jf_jfdj::showMonths()
{
    // As soon as the rent and the date are read: what the payment buys.
    // A period forgotten (other rent, another date) shows nothing.
    const QString& validUntil = mode() == PaymentMode::Today ? values.yx : values.yx1;
    const auto months = validUntil.isEmpty() || Text10->text().isEmpty() ? std::nullopt : MonthsForRent(Text5->text());
    Label20->setText(months ? QStringLiteral("共%1个月，有效期至 %2").arg(*months).arg(Text10->text()) : QString());
    Label20->adjustSize();
}

void jf_jfdj::Command3_Click()
{
    Navigation& nav = Navigation::instance();
    nav.close(WindowId::Payment);
    nav.hide(WindowId::Dashboard);
    nav.show(WindowId::Query);
}
