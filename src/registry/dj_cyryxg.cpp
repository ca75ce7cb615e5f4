#include "dj_cyryxg.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "CenterForm.h"
#include "Clock.h"
#include "Columns.h"
#include "ConnString.h"
#include "DateText.h"
#include "IdNumber.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Photo.h"
#include "PictureBox.h"
#include "RegistryForm.h"
#include "StoreMessage.h"

namespace {

const QString kCyry = QStringLiteral("cyry");
using Columns::kLicence;

using namespace ui;
using enum ui::Style;

// Frame1 holds the fields in two columns, rows 480 twips apart, the wide
// fields under the photo; Frame2 holds the buttons.
constexpr Control kControls[] = {
    {kind::Frame, into<&dj_cyryxg::Frame1>, "", "从业人员修改", 120, 60, 8460, 4020, Field},
    {kind::Frame, into<&dj_cyryxg::Frame2>, "", "操  作", 120, 4140, 8460, 1200, Field},
    // The licence box leaves room for its province picker.
    {kind::Line, into<&dj_cyryxg::Text1>, "Frame1", "", 1200, 360, 1740, 330, Field},
    {kind::Province, into<&dj_cyryxg::Command5>, "Frame1", "省", 2980, 360, 330, 330, Plain, "Text1"},
    {kind::Line, into<&dj_cyryxg::Text2>, "Frame1", "", 4440, 360, 2100, 330, Field},
    {kind::Line, into<&dj_cyryxg::Text3>, "Frame1", "", 1200, 840, 2100, 330, Field},
    {kind::Line, into<&dj_cyryxg::Text8>, "Frame1", "", 4440, 840, 2100, 330, Field},
    {kind::Line, into<&dj_cyryxg::Text4>, "Frame1", "", 1200, 1320, 2100, 330, Field},
    {kind::Line, into<&dj_cyryxg::Text9>, "Frame1", "", 4440, 1320, 2100, 330, Field},
    {kind::Line, into<&dj_cyryxg::Text10>, "Frame1", "", 1200, 1800, 2100, 330, Field},
    {kind::Line, into<&dj_cyryxg::Text5>, "Frame1", "", 4440, 1800, 2100, 330, Field},
    {kind::Line, into<&dj_cyryxg::Text6>, "Frame1", "", 1200, 2280, 7080, 330, Field},
    {kind::Memo, into<&dj_cyryxg::Text7>, "Frame1", "", 1200, 2760, 7080, 1020, Field},
    {kind::Label, "Label1", "Frame1", "牌 证 号:", 180, 360, 960, 330, Field | RightAligned, "Text1"},
    {kind::Label, "Label2", "Frame1", "姓    名:", 3420, 360, 960, 330, Field | RightAligned, "Text2"},
    {kind::Label, "Label3", "Frame1", "出生年月:", 180, 840, 960, 330, Field | RightAligned, "Text3"},
    {kind::Label, "Label4", "Frame1", "性    别:", 3420, 840, 960, 330, Field | RightAligned, "Text8"},
    {kind::Label, "Label5", "Frame1", "户 籍 地:", 180, 1320, 960, 330, Field | RightAligned, "Text4"},
    {kind::Label, "Label6", "Frame1", "联系电话:", 3420, 1320, 960, 330, Field | RightAligned, "Text9"},
    {kind::Label, "Label7", "Frame1", "社    区:", 180, 1800, 960, 330, Field | RightAligned, "Text10"},
    {kind::Label, "Label8", "Frame1", "身 份 证:", 3420, 1800, 960, 330, Field | RightAligned, "Text5"},
    {kind::Label, "Label9", "Frame1", "家庭住址:", 180, 2280, 960, 330, Field | RightAligned, "Text6"},
    {kind::Label, "Label10", "Frame1", "备    注:", 180, 2760, 960, 330, Field | RightAligned, "Text7"},
    {kind::Picture, into<&dj_cyryxg::Image1>, "Frame1", "", 6780, 300, 1500, 1860, Field},
    {kind::Label, into<&dj_cyryxg::Label11>, "Image1", "照             片", 0, 0, 1500, 1860,
     Field | Centred | MouseThrough},
    {kind::Button, into<&dj_cyryxg::Command1>, "Frame2", "清   空", 480, 420, 1560, 480, Field | CommandButton},
    {kind::Button, into<&dj_cyryxg::Command2>, "Frame2", "修   改", 2460, 420, 1560, 480, Field | NotAutoDefault},
    {kind::Button, into<&dj_cyryxg::Command3>, "Frame2", "删   除", 4440, 420, 1560, 480, Field | CommandButton},
    {kind::Button, into<&dj_cyryxg::Command4>, "Frame2", "关   闭", 6420, 420, 1560, 480, Field | CommandButton},
};

} // namespace

dj_cyryxg::dj_cyryxg(QWidget* parent)
    : ChildForm(WindowId::Amend, parent)
{
    setObjectName(QStringLiteral("dj_cyryxg"));
    setWindowTitle(QStringLiteral("修改   [从业人员基本情况]"));
    setFont(RegistryFont());
    setFormSize(8700, 5460);

    Build(this, kControls);
    Text7->setTabChangesFocus(true);

    // Each field takes what its column holds; birth date and telephone take
    // plain ASCII, the licence any printable character and the identity
    // number digits and X, all with the input method off.
    const QList<QPair<QLineEdit*, QString>> texts = {
        {Text1, Columns::kLicence},   {Text2, Columns::kName},  {Text8, Columns::kSex},
        {Text9, Columns::kPhone}, {Text4, Columns::kDomicile}, {Text10, Columns::kCommunity},
        {Text5, Columns::kIdNumber}, {Text6, Columns::kAddress},
    };
    for (const auto& [field, name] : texts)
        LimitLength(field, kTextColumnChars, name);
    Text7->setLimit(kRemarksChars, Columns::kRemark);
    SetFieldChars(Text1, FieldChars::Licence, Columns::kLicence);
    SetFieldChars(Text5, FieldChars::IdentityNumber, Columns::kIdNumber);
    SetLatinOnly(Text3, true, Columns::kBorn);
    SetLatinOnly(Text9, true, Columns::kPhone);

    // Enter in Text1 looks the number up; in the other fields of the chain it
    // only moves the focus on.
    OnEnter(Text1, [this] { lookup(); });
    const QList<QPair<QWidget*, QWidget*>> chain = {
        {Text2, Text4}, {Text4, Text9}, {Text9, Text10}, {Text10, Text5},
        {Text5, Text6}, {Text6, Text7}, {Text7, Command2},
    };
    for (const auto& [field, next] : chain)
        OnEnter(field, [next] { next->setFocus(); });
    // Enter on "修   改" moves on to "删   除"; the other buttons are pressed by it.
    OnEnter(Command2, [this] { Command3->setFocus(); });
    // The button that Enter would act on shows plainly.
    for (QPushButton* b : {Command1, Command2, Command3, Command4})
        ShowFocusAsDefault(b);
    noteShownDetails();

    connect(Text1, &QLineEdit::textChanged, this, &dj_cyryxg::Text1_Change);
    connect(Image1, &PictureBox::clicked, this, &dj_cyryxg::Image1_Click);
    connect(Command1, &QPushButton::clicked, this, &dj_cyryxg::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &dj_cyryxg::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &dj_cyryxg::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &dj_cyryxg::Command4_Click);
}

void dj_cyryxg::load()
{
    Data1.setDatabase(DatabasePath());
    Data1.setSource(kCyry);
    CenterForm(this);
    show();
    Text1->setFocus();
    Command2->setEnabled(false);
    Command3->setEnabled(false);
}

void dj_cyryxg::lookup()
{
    const QString typed = Text1->text();
    QString licence = typed.trimmed();
    if (licence.isEmpty()) {
        ShowMessage(QStringLiteral("请输入车牌号,以便查询!"), QStringLiteral("修改"), MsgButtons::Ok, MsgIcon::None, this);
        return;
    }
    Data1.setDatabase(DatabasePath());
    Data1.setSource(kCyry);
    // The licence without the blanks around it; an old row stored with
    // blanks is still found when they are typed as stored.
    bool found = Data1.findFirst(kLicence, licence);
    if (!found && !Data1.failed() && licence != typed && Data1.findFirst(kLicence, typed)) {
        found = true;
        licence = typed;
    }
    if (found && licence != typed)
        Text1->setText(licence);
    if (!found) {
        if (Data1.failed()) {
            // Not "not found", and nothing to amend or remove on its
            // strength: no earlier practitioner's details stay beside the
            // licence, which stays for another Enter.
            ShowStoreFailure(Data1.failure(), StoreAccess::Read, QStringLiteral("牌证登记"), this);
            for (QLineEdit* e : {Text2, Text3, Text4, Text5, Text6, Text8, Text9, Text10})
                e->clear();
            Text7->clear();
            LoadPhoto(Image1, Label11, QString());
            PhotoFile.clear();
            forgetLookup();
            Text1->setFocus();
            return;
        }
        // The earlier practitioner's details and the buttons stay as they were.
        Data1.clearCurrent();
        ShowMessage(QStringLiteral("此牌证号不存在!"), QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None, this);
        return;
    }
    Label11->hide();
    // A column that holds no value shows empty.
    auto text = [this](const QString& column) { return Data1.field(column).toString(); };
    Text2->setText(text(Columns::kName));
    Text8->setText(text(Columns::kSex));
    const QDate born = Data1.field(Columns::kBorn).toDate();
    Text3->setText(born.isValid() ? DateDisplayText(born) : QString());
    Text9->setText(text(Columns::kPhone));
    Text4->setText(text(Columns::kDomicile));
    Text10->setText(text(Columns::kCommunity));
    Text5->setText(text(Columns::kIdNumber));
    m_storedId = Text5->text();
    m_keptId.clear();
    Text6->setText(text(Columns::kAddress));
    Text7->setPlainText(text(Columns::kRemark));
    // A photo that cannot be loaded clears the box: no earlier person's
    // picture stays beside these details.
    LoadPhoto(Image1, Label11, text(Columns::kPhoto));
    PhotoFile.clear();
    noteShownDetails();
    m_lookedUp = licence;
    Text2->setFocus();
    Command2->setEnabled(true);
    Command3->setEnabled(true);
}

void dj_cyryxg::Text1_Change(const QString& text)
{
    if (m_lookedUp && text != *m_lookedUp)
        forgetLookup();
}

void dj_cyryxg::forgetLookup()
{
    m_lookedUp.reset();
    Command2->setEnabled(false);
}

void dj_cyryxg::Image1_Click()
{
    PhotoFile = ChoosePhoto(this, Image1, Label11);
}

void dj_cyryxg::Command1_Click()
{
    for (QLineEdit* e : {Text1, Text2, Text3, Text4, Text5, Text6, Text9, Text10})
        e->clear();
    Text7->clear();
    noteShownDetails();
    Text1->setFocus();
}

void dj_cyryxg::Command2_Click()
{
    Command3->setEnabled(false);
    Data1.setDatabase(DatabasePath());
    Data1.setSource(kCyry);
    // The licence looked up (an old row's blanks and all), or the typed one without its blanks.
    const QString licence = m_lookedUp && *m_lookedUp == Text1->text() ? *m_lookedUp : TypedLicence(Text1);
    const bool found = Data1.findFirst(kLicence, licence);
    if (!licence.isEmpty() && Data1.failed()) {
        // Nothing was written: the details stay for another try.
        ShowStoreFailure(Data1.failure(), StoreAccess::Write, QStringLiteral("牌证登记"), this,
                         QStringLiteral("信息修改失败："));
        Text2->setFocus();
        return;
    }
    if (!licence.isEmpty()) {
        if (!found) {
            ShowMessage(QStringLiteral("此牌证号不存在!"), QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None, this);
        } else {
            // The birth date shown (2006-11-5) or typed as eight digits, a
            // plausible one; anything else is refused with nothing written,
            // and the details stay for the operator to put right. An empty
            // field keeps the stored birth date, and the message says so.
            // A changed identity number is checked first; a good one fills an empty birth date and sex.
            if (!checkIdNumber(true))
                return;
            const DateRange range = BirthDateRange(Today());
            const TypedDate born = ReadTypedDate(Text3->text(), TypedDateForm::DashedOrEightDigits, range);
            if (!Text3->text().isEmpty() && !born.ok()) {
                ShowMessage(TypedDateMessage(Columns::kBorn, Text3->text(),
                                             TypedDateForm::DashedOrEightDigits, range, born.problem),
                            QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None, this);
                Text3->setFocus();
                return;
            }
            const QDate keptBirth = Text3->text().isEmpty() ? Data1.field(Columns::kBorn).toDate() : QDate();
            Data1.edit();
            Data1.setValue(kLicence, licence);
            Data1.setValue(Columns::kName, Text2->text());
            Data1.setValue(Columns::kSex, Text8->text());
            if (born.ok())
                Data1.setValue(Columns::kBorn, born.date);
            Data1.setValue(Columns::kPhone, Text9->text());
            Data1.setValue(Columns::kDomicile, Text4->text());
            Data1.setValue(Columns::kCommunity, Text10->text());
            Data1.setValue(Columns::kIdNumber, StoredIdNumber(Text5->text(), Today()));
            Data1.setValue(Columns::kAddress, Text6->text());
            Data1.setValue(Columns::kRemark, Text7->toPlainText());
            if (!PhotoFile.isEmpty())
                Data1.setValue(Columns::kPhoto, PhotoFile);
            if (!Data1.update(JournalAction::PractitionerAmended)) {
                // Nothing was written: say so, and keep the details for another try.
                ShowStoreFailure(Data1.failure(), StoreAccess::Write, QStringLiteral("牌证登记"), this,
                                 QStringLiteral("信息修改失败："));
                Text2->setFocus();
                return;
            }
            QString done = QStringLiteral("信息修改成功！");
            if (keptBirth.isValid())
                done += QStringLiteral("出生年月没有填写，保留了原来的出生年月%1。").arg(DateDisplayText(keptBirth));
            ShowMessage(done, QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None, this);
        }
    }
    emptyFields();
    // Until the next successful lookup there is no practitioner to amend.
    forgetLookup();
    Text1->setFocus();
}

// An 18-character number is checked (a 15-digit old one is read for its birth
// date); a wrong one is kept only when the operator says so. With
// onlyWhenChanged the number the lookup showed is taken as it is: an old row's
// odd number does not stop every amendment. A good number fills an empty
// birth date and an empty sex, never what the fields hold.
bool dj_cyryxg::checkIdNumber(bool onlyWhenChanged)
{
    if (Text5->text().trimmed().isEmpty() || (onlyWhenChanged && Text5->text() == m_storedId))
        return true;
    const IdNumberCheck check = CheckIdNumber(Text5->text(), Today());
    if (check.wrong() && check.number != m_keptId) {
        const MsgResult answer = ShowMessage(IdNumberProblemText(check)
                                                 + QStringLiteral("\n请核对身份证号。仍要保留这个号码吗？"),
                                             QStringLiteral("牌证登记"), MsgButtons::YesNo, MsgIcon::Question, this);
        if (answer != MsgResult::Ok) {
            Text5->setFocus();
            return false;
        }
        m_keptId = check.number;
    }
    if (check.ok()) {
        if (Text3->text().trimmed().isEmpty())
            Text3->setText(DateDisplayText(check.born));
        if (Text8->text().trimmed().isEmpty())
            Text8->setText(check.sex);
    }
    return true;
}

void dj_cyryxg::Command3_Click()
{
    Command2->setEnabled(false);
    m_lookedUp.reset();
    const QString licence = Text1->text().trimmed();
    if (licence.isEmpty()) {
        ShowMessage(QStringLiteral("你还没有查找记录！"), QStringLiteral("警告"), MsgButtons::Ok, MsgIcon::None, this);
        return;
    }
    const MsgResult answer = ShowMessage(QStringLiteral("确定要删除 车牌号 为  ") + licence + QStringLiteral(" 的记录吗？"),
                                         QStringLiteral("警告"), MsgButtons::OkCancel, MsgIcon::Warning, this);
    if (answer == MsgResult::Ok) {
        // Only the row the question names; its payments in sf stay.
        const QString found = Data1.field(kLicence).toString();
        QString why;
        if (!Data1.hasCurrent()) {
            why = QStringLiteral("还没有查找到牌证号为 %1 的记录，请先在“牌 证 号”中按回车查找。").arg(licence);
        } else if (found != licence) {
            why = found.trimmed() == licence
                ? QStringLiteral("库中这条记录的牌证号是“%1”，前后带有空格，与“%2”不完全相同。").arg(found, licence)
                : QStringLiteral("查找到的是牌证号为 %1 的记录，不是 %2。").arg(found, licence);
        } else if (!Data1.deleteCurrent(JournalAction::PractitionerRemoved)) {
            if (Data1.failed()) {
                // The store refused: the details stay, and the row stays found for another try.
                ShowStoreFailure(Data1.failure(), StoreAccess::Delete, QStringLiteral("警告"), this);
                Text1->setFocus();
                return;
            }
            why = QStringLiteral("这条记录已不在库中。");
        }
        if (!why.isEmpty())
            ShowMessage(QStringLiteral("没有删除任何记录：") + why, QStringLiteral("警告"), MsgButtons::Ok,
                        MsgIcon::Warning, this);
    }
    emptyFields();
    Text1->setFocus();
}

void dj_cyryxg::emptyFields()
{
    for (QLineEdit* e : {Text1, Text2, Text3, Text4, Text5, Text6, Text8, Text9, Text10})
        e->clear();
    Text7->clear();
    PhotoFile.clear();
    m_storedId.clear();
    m_keptId.clear();
    noteShownDetails();
}

QStringList dj_cyryxg::detailTexts() const
{
    QStringList texts;
    for (QLineEdit* e : {Text2, Text3, Text8, Text9, Text4, Text10, Text5, Text6})
        texts << e->text();
    texts << Text7->toPlainText();
    return texts;
}

void dj_cyryxg::noteShownDetails()
{
    m_shown = detailTexts();
}

bool dj_cyryxg::hasUnsavedDetails() const
{
    return detailTexts() != m_shown || !PhotoFile.isEmpty();
}

bool dj_cyryxg::confirmLeave()
{
    if (!hasUnsavedDetails())
        return true;
    const MsgResult answer = ShowMessage(
        QStringLiteral("修改的内容还没有保存（还没有点击“修   改”），离开本窗口后将丢失。\n确定要离开吗？"),
        QStringLiteral("修改"), MsgButtons::YesNo, MsgIcon::Question, this);
    return answer == MsgResult::Ok;
}

void dj_cyryxg::closeEvent(QCloseEvent* event)
{
    if (!confirmLeave()) {
        event->ignore();
        return;
    }
    ChildForm::closeEvent(event);
}

void dj_cyryxg::Command4_Click()
{
    if (!confirmLeave())
        return;
    closeAndShowDashboard();
}
