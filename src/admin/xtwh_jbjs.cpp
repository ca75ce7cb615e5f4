/*
 * Runs the settlement window around one snapshot, m_settlement. Command1_Click reads it for the
 * chosen day and operator and fills the list; a change of day or operator triggers the same read.
 * Typing cash only compares the amount with the snapshot's total, and printing builds the sheet
 * from the snapshot without reading again. Closing a day goes to the store and then reads afresh,
 * so that the window shows the new state.
 */
#include "xtwh_jbjs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>

#include "CenterForm.h"
#include "Clock.h"
#include "FormBuilder.h"
#include "Journal.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "ReportPreview.h"
#include "SettlementReport.h"
#include "SharedValues.h"
#include "StoreMessage.h"

namespace {

using namespace ui;
using enum ui::Style;
using CashDesk::CentsText;

const QString kTitle = QStringLiteral("交班结算");
const QString kEveryone = QStringLiteral("全部");

constexpr Control kControls[] = {
    {kind::Label, into<&xtwh_jbjs::Label1>, "", "结算日期：", 120, 240, 1140, 315, RightAligned, "DTPicker1"},
    {kind::Date, into<&xtwh_jbjs::DTPicker1>, "", "", 1320, 240, 1575, 315, Calendar},
    {kind::Label, into<&xtwh_jbjs::Label2>, "", "收 款 员：", 3000, 240, 1140, 315, RightAligned, "Combo1"},
    {kind::Combo, into<&xtwh_jbjs::Combo1>, "", "", 4200, 240, 1800, 315},
    {kind::Button, into<&xtwh_jbjs::Command1>, "", "统  计", 6300, 180, 1215, 420, CommandButton},
    {kind::List, into<&xtwh_jbjs::List1>, "", "", 120, 840, 8760, 3600},
    {kind::Label, into<&xtwh_jbjs::Label3>, "", "实收现金：", 120, 4620, 1140, 315, RightAligned, "Text1"},
    {kind::Line, into<&xtwh_jbjs::Text1>, "", "", 1320, 4620, 1575, 315},
    {kind::Label, into<&xtwh_jbjs::Label4>, "", "", 3120, 4680, 0, 0, FitText},
    {kind::Label, into<&xtwh_jbjs::Label5>, "", "", 240, 5160, 0, 0, FitText},
    {kind::Button, into<&xtwh_jbjs::Command2>, "", "打  印", 1200, 5700, 1215, 420, CommandButton},
    {kind::Button, into<&xtwh_jbjs::Command3>, "", "结  账", 3600, 5700, 1215, 420, CommandButton},
    {kind::Button, into<&xtwh_jbjs::Command4>, "", "关  闭", 6000, 5700, 1215, 420, CommandButton},
};

// Every role but "2" counts as an administrator, which decides whether Combo1 starts with 全部.
bool Administrator()
{
    return UserRole != QLatin1String("2");
}

void SetRed(QLabel* label, bool red)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, red ? QColor(Qt::red) : QColor(Qt::black));
    label->setPalette(p);
}

} // namespace

xtwh_jbjs::xtwh_jbjs(QWidget* parent)
    : ChildForm(WindowId::Settlement, parent)
{
    setObjectName(QStringLiteral("xtwh_jbjs"));
    setWindowTitle(kTitle);
    setFormSize(9000, 6360);
    // Build fills the control members, which have no initial value, so it must run before any of
    // them is used.
    Build(this, kControls);
    Text1->setPlaceholderText(QStringLiteral("点清的现金"));
    connect(Command1, &QPushButton::clicked, this, &xtwh_jbjs::Command1_Click);
    connect(Text1, &QLineEdit::textChanged, this, &xtwh_jbjs::Text1_Change);
    connect(Command2, &QPushButton::clicked, this, &xtwh_jbjs::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &xtwh_jbjs::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, [this] { closeAndShowDashboard(); });
    connect(DTPicker1, &QDateEdit::dateChanged, this, [this] { Command1_Click(); });
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { Command1_Click(); });
}

void xtwh_jbjs::load()
{
    CenterForm(this);
    // Setting the date and filling the combo would fire reads through the constructor's
    // connections. The blockers hold to the end of load, and the call to Command1_Click reads
    // once.
    const QSignalBlocker quietDate(DTPicker1);
    const QSignalBlocker quietCombo(Combo1);
    DTPicker1->setDate(Today());
    Combo1->clear();
    const QString me = Journal::Operator();
    if (Administrator()) {
        // An administrator sees every operator's day, or all of them at once.
        QStringList codes;
        StoreError error;
        if (!CashDesk::OperatorCodes(&codes, &error))
            ShowStoreFailure(error, StoreAccess::Read, kTitle, this);
        Combo1->addItem(kEveryone);
        // An administrator whose code is not listed is put first, so that findText finds it;
        // without a code the choice falls to 全部 at index 0.
        if (!me.isEmpty() && !codes.contains(me))
            codes.prepend(me);
        Combo1->addItems(codes);
        Combo1->setCurrentIndex(me.isEmpty() ? 0 : int(Combo1->findText(me)));
    } else {
        Combo1->addItem(me);
        Combo1->setCurrentIndex(0);
    }
    Command1_Click();
    Text1->setFocus();
}

QString xtwh_jbjs::chosenOperator() const
{
    // Index 0 is 全部 only in an administrator's list; for others it is their own code.
    if (Administrator() && Combo1->currentIndex() == 0)
        return QString();
    return Combo1->currentText();
}

void xtwh_jbjs::Command1_Click()
{
    // The read goes to a local first: m_settlement changes only on success, and m_read bars
    // printing after a failure.
    CashDesk::Settlement s;
    StoreError error;
    if (!CashDesk::ReadSettlement(DTPicker1->date(), chosenOperator(), &s, &error)) {
        m_read = false;
        List1->clear();
        ShowStoreFailure(error, StoreAccess::Read, kTitle, this);
        return;
    }
    m_settlement = s;
    m_read = true;
    List1->clear();
    for (const CashDesk::KindSum& k : s.kinds)
        List1->addItem(QStringLiteral("交费种类 %1：%2 笔    租金 ￥%3    罚金 ￥%4    合计 ￥%5")
                           .arg(k.kind)
                           .arg(k.count)
                           .arg(CentsText(k.rent), CentsText(k.fine), CentsText(k.total)));
    List1->addItem(QStringLiteral("合    计：%1 笔    租金 ￥%2    罚金 ￥%3    合计 ￥%4")
                       .arg(s.count)
                       .arg(CentsText(s.rent), CentsText(s.fine), CentsText(s.total)));
    // Unreadable cash gives no value, so the list says 未填 and wrong is not needed here;
    // Text1_Change below shows the hint. Later typing alters Label4, not the list.
    bool wrong = false;
    for (const QString& line : SettlementLines(s, cashCounted(&wrong)))
        List1->addItem(line);
    Label5->setText(s.operatorCode.isEmpty()
                        ? QStringLiteral("全部收款员：结账须逐个收款员进行")
                        : (s.closing.closed ? QStringLiteral("已结账（结账人 %1，%2）").arg(s.closing.by, s.closing.at)
                                            : QStringLiteral("未结账")));
    Label5->adjustSize();
    // The total may have changed while the typed cash did not, so no textChanged would renew
    // Label4.
    Text1_Change();
}

// Blank text gives no value and no error; text that ReadCash cannot read gives no value and sets
// typedWrong; an amount gives cents, so 1130.50 is 113050.
std::optional<qint64> xtwh_jbjs::cashCounted(bool* typedWrong) const
{
    *typedWrong = false;
    if (Text1->text().trimmed().isEmpty())
        return std::nullopt;
    const auto cash = CashDesk::ReadCash(Text1->text());
    *typedWrong = !cash;
    return cash;
}

void xtwh_jbjs::Text1_Change()
{
    bool wrong = false;
    const auto cash = cashCounted(&wrong);
    if (wrong) {
        Label4->setText(QStringLiteral("实收现金请填金额，如 1130 或 1130.50"));
        SetRed(Label4, true);
    } else if (!cash) {
        Label4->setText(QStringLiteral("应收现金 ￥%1").arg(CentsText(m_settlement.total)));
        SetRed(Label4, false);
    } else {
        // Above zero is a surplus, below zero a shortage: 112900 counted against 113000 gives -100
        // and shows red.
        const qint64 difference = *cash - m_settlement.total;
        Label4->setText(difference == 0 ? QStringLiteral("差额 ￥0.00（相符）")
                                        : QStringLiteral("差额 ￥%1").arg(CentsText(difference)));
        SetRed(Label4, difference != 0);
    }
    Label4->adjustSize();
}

void xtwh_jbjs::Command2_Click()
{
    if (!m_read)
        return;
    bool wrong = false;
    const auto cash = cashCounted(&wrong);
    // Unreadable cash stops the printing, but an empty box does not: the sheet then says the cash
    // was not filled in.
    if (wrong) {
        ShowMessage(QStringLiteral("实收现金不是金额，请填写如 1130 或 1130.50。"), kTitle);
        Text1->setFocus();
        Text1->selectAll();
        return;
    }
    // A copy, because the closures below outlive this call and m_settlement may be replaced while
    // the preview is open.
    const CashDesk::Settlement s = m_settlement;
    const SettlementReport sheet(s, cash, {Today(), QLocale()});
    // The QPointer turns null once the preview is destroyed; a living window is reused with new
    // pages and title.
    if (m_preview) {
        m_preview->setPages(sheet.pages());
        m_preview->setWindowTitle(sheet.caption());
    } else {
        m_preview = new ReportPreview(sheet.pages(), sheet.caption());
        m_preview->setObjectName(QStringLiteral("SettlementPreview"));
        Navigation::instance().addSideWindow(m_preview);
    }
    // Set anew on each print, else a reused window would still export the earlier sheet. The
    // report is rebuilt from the copies because sheet ends with this method.
    m_preview->setWorkbookWriter([s, cash](const QString& fileName, const ProgressFn& progress) {
        const SettlementReport again(s, cash, {Today(), QLocale()});
        return report::WriteReportWorkbook(fileName, again.definition(), again.data(), {Today(), QLocale()},
                                           progress);
    });
    // Each sheet handed out is journalled first.
    QPointer<ReportPreview> window = m_preview;
    // Captures the copies and a QPointer to the window rather than this, so it does not need the
    // form. When the journal row cannot be written, it returns false and says that nothing was
    // printed.
    m_preview->setOutputGuard([window, s, cash](const ReportPreview::Output& output) {
        // Cash not filled in is recorded as a null value, and the target goes under 文件 for a PDF,
        // otherwise under 打印机.
        QList<std::pair<QString, QVariant>> values{
            {QStringLiteral("日期"), s.day.toString(Qt::ISODate)},
            {QStringLiteral("收款员"), SettlementWho(s)},
            {QStringLiteral("笔数"), s.count},
            {QStringLiteral("合计"), CentsText(s.total)},
            {QStringLiteral("实收现金"), cash ? QVariant(CentsText(*cash)) : QVariant()},
            {output.pdf ? QStringLiteral("文件") : QStringLiteral("打印机"), output.target}};
        StoreError error;
        if (!Journal::Record({JournalAction::SettlementPrinted, QString(), -1, QString(), Journal::ValuesText(values)},
                             &error)) {
            ShowStoreFailure(error, StoreAccess::Write, kTitle, window, QStringLiteral("结算单没有打印："));
            return false;
        }
        return true;
    });
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
}

void xtwh_jbjs::Command3_Click()
{
    const QString code = chosenOperator();
    if (code.isEmpty()) {
        ShowMessage(QStringLiteral("请先选择一位收款员，再为他结账。"), kTitle);
        Combo1->setFocus();
        return;
    }
    // Code and day are taken before the question, so what is closed is what was confirmed. Yes
    // arrives as MsgResult::Ok.
    const QDate day = DTPicker1->date();
    if (ShowMessage(QStringLiteral("为收款员 %1 结 %2 的账？\n结账后这一天他收的款不能再删除，只能由管理员作废。")
                        .arg(code, day.toString(QStringLiteral("yyyy-M-d"))),
                    kTitle, MsgButtons::YesNo, MsgIcon::Question, this)
        != MsgResult::Ok)
        return;
    bool already = false;
    StoreError error;
    // CloseDay returns false both for a day already closed and for a store failure; already tells
    // them apart. Either way the window reads again, which brings up a closing made elsewhere.
    if (!CashDesk::CloseDay(code, day, &already, &error)) {
        if (already)
            ShowMessage(QStringLiteral("收款员 %1 这一天已经结过账了。").arg(code), kTitle);
        else
            ShowStoreFailure(error, StoreAccess::Write, kTitle, this, QStringLiteral("没有结账："));
        Command1_Click();
        return;
    }
    ShowMessage(QStringLiteral("已结账。"), kTitle);
    // Reads the closing back, so that Label5 and the next sheet show it; an open preview keeps its
    // earlier copy.
    Command1_Click();
}
