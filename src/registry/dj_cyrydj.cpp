#include "dj_cyrydj.h"

#include <QCloseEvent>
#include <QComboBox>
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
#include "FieldRules.h"
#include "IdNumber.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "PictureBox.h"
#include "RegistryForm.h"
#include "StoreMessage.h"

namespace {

QString textOf(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return line->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(field))
        return box->toPlainText();
    return {};
}

void setTextOf(QWidget* field, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setText(text);
    else if (auto* box = qobject_cast<QPlainTextEdit*>(field))
        box->setPlainText(text);
}

using namespace ui;
using enum ui::Style;

// Frame1 holds the fields in two columns, rows 480 twips apart, the wide
// fields under the photo; Frame2 holds the buttons.
constexpr Control kControls[] = {
    {kind::Frame, into<&dj_cyrydj::Frame1>, "", "从业人员登记", 120, 60, 8460, 4500, Field},
    {kind::Frame, into<&dj_cyrydj::Frame2>, "", "操  作", 120, 4620, 8460, 1200, Field},
    // The licence box leaves room for its province picker.
    {kind::Line, into<&dj_cyrydj::Text1>, "Frame1", "", 1200, 360, 1740, 330, Field},
    {kind::Province, into<&dj_cyrydj::Command5>, "Frame1", "省", 2980, 360, 330, 330, Plain, "Text1"},
    {kind::Line, into<&dj_cyrydj::Text2>, "Frame1", "", 4440, 360, 2100, 330, Field},
    {kind::Line, into<&dj_cyrydj::Text3>, "Frame1", "", 1200, 840, 2100, 330, Field},
    {kind::Combo, into<&dj_cyrydj::Combo1>, "Frame1", "", 4440, 840, 2100, 330, Field},
    {kind::Line, into<&dj_cyrydj::Text8>, "Frame1", "", 1200, 1320, 2100, 330, Field},
    {kind::Line, into<&dj_cyrydj::Text4>, "Frame1", "", 4440, 1320, 2100, 330, Field},
    {kind::Line, into<&dj_cyrydj::Text9>, "Frame1", "", 1200, 1800, 2100, 330, Field},
    {kind::Line, into<&dj_cyrydj::Text10>, "Frame1", "", 4440, 1800, 2100, 330, Field},
    {kind::Line, into<&dj_cyrydj::Text5>, "Frame1", "", 1200, 2280, 7080, 330, Field},
    {kind::Line, into<&dj_cyrydj::Text6>, "Frame1", "", 1200, 2760, 7080, 330, Field},
    {kind::Memo, into<&dj_cyrydj::Text7>, "Frame1", "", 1200, 3240, 7080, 1020, Field},
    {kind::Label, "Label1", "Frame1", "牌 证 号:", 180, 360, 960, 330, Field | RightAligned, "Text1"},
    {kind::Label, "Label2", "Frame1", "姓    名:", 3420, 360, 960, 330, Field | RightAligned, "Text2"},
    {kind::Label, "Label3", "Frame1", "登记日期:", 180, 840, 960, 330, Field | RightAligned, "Text3"},
    {kind::Label, "Label4", "Frame1", "性    别:", 3420, 840, 960, 330, Field | RightAligned, "Combo1"},
    {kind::Label, "Label5", "Frame1", "出生年月:", 180, 1320, 960, 330, Field | RightAligned, "Text8"},
    {kind::Label, "Label6", "Frame1", "户 籍 地:", 3420, 1320, 960, 330, Field | RightAligned, "Text4"},
    {kind::Label, "Label7", "Frame1", "联系电话:", 180, 1800, 960, 330, Field | RightAligned, "Text9"},
    {kind::Label, "Label8", "Frame1", "社    区:", 3420, 1800, 960, 330, Field | RightAligned, "Text10"},
    {kind::Label, "Label9", "Frame1", "身 份 证:", 180, 2280, 960, 330, Field | RightAligned, "Text5"},
    {kind::Label, "Label10", "Frame1", "家庭住址:", 180, 2760, 960, 330, Field | RightAligned, "Text6"},
    {kind::Label, "Label12", "Frame1", "备    注:", 180, 3240, 960, 330, Field | RightAligned, "Text7"},
    {kind::Picture, into<&dj_cyrydj::Image1>, "Frame1", "", 6780, 300, 1500, 1860, Field},
    {kind::Label, into<&dj_cyrydj::Label11>, "Image1", "照             片", 0, 0, 1500, 1860,
     Field | Centred | MouseThrough},
    {kind::Button, into<&dj_cyrydj::Command1>, "Frame2", "清   空", 480, 420, 1560, 480, Field | CommandButton},
    {kind::Button, into<&dj_cyrydj::Command2>, "Frame2", "添    加", 2460, 420, 1560, 480, Field | NotAutoDefault},
    {kind::Button, into<&dj_cyrydj::Command3>, "Frame2", "交    费", 4440, 420, 1560, 480, Field | CommandButton},
    {kind::Button, into<&dj_cyrydj::Command4>, "Frame2", "关   闭", 6420, 420, 1560, 480, Field | CommandButton},
};

} // namespace

dj_cyrydj::dj_cyrydj(QWidget* parent)
    : ChildForm(WindowId::Register, parent)
{
    setObjectName(QStringLiteral("dj_cyrydj"));
    setWindowTitle(QStringLiteral("登记     [从业人员基本情况]"));
    setFont(RegistryFont());
    setFormSize(8700, 5940);

    Build(this, kControls);

    Combo1->addItem(QStringLiteral("男"));
    Combo1->addItem(QStringLiteral("女"));
    Combo1->setCurrentIndex(0);
    Text7->setTabChangesFocus(true);

    // Each field takes what its column holds; dates and telephone take plain
    // ASCII, the licence any printable character and the identity number
    // digits and X, all with the input method off.
    const QList<QPair<QLineEdit*, QString>> texts = {
        {Text1, Columns::kLicence}, {Text2, Columns::kName},       {Text4, Columns::kDomicile},
        {Text9, Columns::kPhone}, {Text10, Columns::kCommunity},    {Text5, Columns::kIdNumber},
        {Text6, Columns::kAddress},
    };
    for (const auto& [field, name] : texts)
        LimitLength(field, kTextColumnChars, name);
    Text7->setLimit(kRemarksChars, Columns::kRemark);
    SetFieldChars(Text1, FieldChars::Licence, Columns::kLicence);
    SetFieldChars(Text5, FieldChars::IdentityNumber, Columns::kIdNumber);
    SetLatinOnly(Text3, true, Columns::kRegistered);
    SetLatinOnly(Text8, true, Columns::kBorn);
    SetLatinOnly(Text9, true, Columns::kPhone);

    // Opening texts of the fields.
    for (QLineEdit* e : {Text4, Text9, Text10, Text6})
        e->setText(QStringLiteral(" "));
    Text7->setPlainText(QStringLiteral(" \n"));

    // The Enter chain, in the order of work.
    const QList<ChainStep> chain = {
        {Text1, true, &dj_cyrydj::stampRegistrationDate, Text2},
        {Text2, true, &dj_cyrydj::disableAdd, Text8},
        {Text8, true, &dj_cyrydj::buildBirthDate, Text4},
        {Text4, false, nullptr, Text9},
        {Text9, false, nullptr, Text10},
        {Text10, false, nullptr, Text5},
        {Text5, true, &dj_cyrydj::checkIdNumber, Text6},
        {Text6, false, nullptr, Text7},
        {Text7, false, &dj_cyrydj::enableAdd, Command2},
    };
    for (const ChainStep& step : chain)
        OnEnter(step.field, [this, step] { enterInField(step); });
    // Enter on "添    加" moves on to "交    费"; the other buttons are pressed by it.
    OnEnter(Command2, [this] { Command3->setFocus(); });
    // The button that Enter would act on shows plainly.
    for (QPushButton* b : {Command1, Command2, Command3, Command4})
        ShowFocusAsDefault(b);

    // A sex the operator picks stays, whatever the identity number says.
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_settingSex)
            SexChosen = true;
    });
    connect(Image1, &PictureBox::clicked, this, &dj_cyrydj::Image1_Click);
    connect(Command1, &QPushButton::clicked, this, &dj_cyrydj::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &dj_cyrydj::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &dj_cyrydj::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &dj_cyrydj::Command4_Click);
}

void dj_cyrydj::load()
{
    Data1.setDatabase(DatabasePath());
    Data1.setSource(QStringLiteral("cyry"));
    CenterForm(this);
    Command2->setEnabled(false);
    Text1->setFocus();
}

bool dj_cyrydj::hasUnsavedDetails() const
{
    for (QLineEdit* e : {Text1, Text2, Text8, Text4, Text9, Text10, Text5, Text6})
        if (!e->text().trimmed().isEmpty())
            return true;
    return !Text7->toPlainText().trimmed().isEmpty() || !PhotoFile.isEmpty();
}

bool dj_cyrydj::confirmLeave()
{
    if (!hasUnsavedDetails())
        return true;
    const MsgResult answer = ShowMessage(
        QStringLiteral("登记的内容还没有保存（还没有点击“添    加”），离开本窗口后将丢失。\n确定要离开吗？"),
        QStringLiteral("登记"), MsgButtons::YesNo, MsgIcon::Question, this);
    return answer == MsgResult::Ok;
}

void dj_cyrydj::closeEvent(QCloseEvent* event)
{
    if (!confirmLeave()) {
        event->ignore();
        return;
    }
    ChildForm::closeEvent(event);
}

void dj_cyrydj::enterInField(const ChainStep& step)
{
    if (textOf(step.field).isEmpty()) {
        if (step.required) {
            ShowMessage(QStringLiteral("此项不能为空"), QStringLiteral("登记"), MsgButtons::Ok, MsgIcon::None, this);
            step.field->setFocus();
            return;
        }
        setTextOf(step.field, QStringLiteral("  "));
    }
    if (step.sideEffect && !(this->*step.sideEffect)())
        return;
    step.next->setFocus();
}

bool dj_cyrydj::stampRegistrationDate()
{
    Text3->setText(DateDisplayText(Today()));
    return true;
}

bool dj_cyrydj::disableAdd()
{
    Command2->setEnabled(false);
    return true;
}

bool dj_cyrydj::buildBirthDate()
{
    Command2->setEnabled(false);
    // Only eight digits that name a plausible birth date make a birth date.
    if (refuseTypedDate(Text8, Columns::kBorn, TypedDateForm::EightDigits, BirthDateRange(Today()))) {
        BirthDateText.clear();
        return false;
    }
    BirthDateText = DashedDate(Text8->text());
    return true;
}

bool dj_cyrydj::enableAdd()
{
    Command2->setEnabled(true);
    return true;
}

// An 18-character number is checked (a 15-digit old one is read for its birth
// date); a wrong one is kept only when the operator says so. A good number
// fills an empty birth date and a sex the operator has not picked.
bool dj_cyrydj::checkIdNumber()
{
    const IdNumberCheck check = CheckIdNumber(Text5->text(), Today());
    if (check.wrong() && check.number != KeptIdNumber) {
        const MsgResult answer = ShowMessage(IdNumberProblemText(check)
                                                 + QStringLiteral("\n请核对身份证号。仍要保留这个号码吗？"),
                                             QStringLiteral("牌证登记"), MsgButtons::YesNo, MsgIcon::Question, this);
        if (answer != MsgResult::Ok) {
            Text5->setFocus();
            return false;
        }
        KeptIdNumber = check.number;
    }
    if (check.ok()) {
        if (Text8->text().trimmed().isEmpty()) {
            Text8->setText(check.born.toString(QStringLiteral("yyyyMMdd")));
            BirthDateText = DashedDate(Text8->text());
        }
        if (!SexChosen) {
            m_settingSex = true;
            Combo1->setCurrentText(check.sex);
            m_settingSex = false;
        }
    }
    return true;
}

bool dj_cyrydj::refuseTypedDate(QLineEdit* field, const QString& fieldName, TypedDateForm form,
                                const DateRange& range)
{
    const TypedDate typed = ReadTypedDate(field->text(), form, range);
    if (typed.ok())
        return false;
    ShowMessage(TypedDateMessage(fieldName, field->text(), form, range, typed.problem), QStringLiteral("牌证登记"),
                MsgButtons::Ok, MsgIcon::None, this);
    field->setFocus();
    return true;
}

void dj_cyrydj::Image1_Click()
{
    PhotoFile = ChoosePhoto(this, Image1, Label11);
}

void dj_cyrydj::Command1_Click()
{
    for (QLineEdit* e : {Text1, Text2, Text3, Text4, Text5, Text6, Text9, Text10})
        e->clear();
    Text7->clear();
    KeptIdNumber.clear();
    Text1->setFocus();
}

void dj_cyrydj::Command2_Click()
{
    Data1.setDatabase(DatabasePath());
    Data1.setSource(QStringLiteral("cyry"));
    // The licence goes without the blanks around it; none at all is no licence.
    const QString licence = TypedLicence(Text1);
    if (licence.isEmpty() && hasUnsavedDetails()) {
        ShowMessage(QStringLiteral("牌证号不能为空，请输入牌证号后再点击“添    加”。"), QStringLiteral("牌证登记"),
                    MsgButtons::Ok, MsgIcon::None, this);
        Text1->setFocus();
        return;
    }
    const bool found = Data1.findFirst(Columns::kLicence, licence);
    if (!licence.isEmpty() && Data1.failed()) {
        // Not known to be new: nothing is stored, and what was typed stays.
        ShowStoreFailure(Data1.failure(), StoreAccess::Write, QStringLiteral("牌证登记"), this,
                         QStringLiteral("新牌证号发行失败："));
        Text1->setFocus();
        return;
    }
    if (!licence.isEmpty()) {
        if (found) {
            ShowMessage(QStringLiteral("此牌证号已存在!"), QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None, this);
            Text1->setFocus();
            Label11->show();
        } else {
            // Refusals that keep what was typed, so that only the one field
            // needs putting right: "0" marks payments to be deleted, and a
            // date the operator typed must be one that its field takes (an
            // empty date field stores no date, as before).
            if (licence == Columns::kDeletedLicence) {
                ShowMessage(QStringLiteral("牌证号不能是“0”：0在交费记录中表示待删除的记录。请输入其他牌证号。"),
                            QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None, this);
                Text1->setFocus();
                return;
            }
            // The identity number before the birth date: a good one fills an empty birth date.
            if (!Text5->text().trimmed().isEmpty() && !checkIdNumber())
                return;
            if (!Text3->text().isEmpty()
                && refuseTypedDate(Text3, Columns::kRegistered, TypedDateForm::DashedOrEightDigits,
                                   PaymentDateRange(Today())))
                return;
            // The birth date stored is the one Enter in Text8 built; a text
            // left there that Enter would refuse is refused here as well.
            if (!Text8->text().isEmpty()
                && refuseTypedDate(Text8, Columns::kBorn, TypedDateForm::EightDigits,
                                   BirthDateRange(Today())))
                return;
            Data1.addNew();
            Data1.setValue(Columns::kLicence, licence);
            Data1.setValue(Columns::kName, Text2->text());
            if (const auto registered = ReadTypedDate(Text3->text(), TypedDateForm::DashedOrEightDigits,
                                                      PaymentDateRange(Today()));
                registered.ok())
                Data1.setValue(Columns::kRegistered, registered.date);
            Data1.setValue(Columns::kSex, Combo1->currentText());
            Data1.setText(Columns::kBorn, BirthDateText);
            Data1.setValue(Columns::kDomicile, Text4->text());
            Data1.setValue(Columns::kPhone, Text9->text());
            Data1.setValue(Columns::kCommunity, Text10->text());
            Data1.setValue(Columns::kIdNumber, StoredIdNumber(Text5->text(), Today()));
            Data1.setValue(Columns::kAddress, Text6->text());
            Data1.setValue(Columns::kRemark, Text7->toPlainText());
            Data1.setValue(Columns::kPhoto, PhotoFile);
            const bool stored = Data1.update(JournalAction::PractitionerRegistered);
            if (!stored && Data1.failure().failure == StoreFailure::Duplicate) {
                // Another desk registered the same licence since the lookup.
                ShowMessage(QStringLiteral("此牌证号已存在!"), QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None,
                            this);
                Text1->setFocus();
                Label11->show();
            } else if (!stored) {
                // Nothing was stored: say so, and keep what was typed for another try.
                ShowStoreFailure(Data1.failure(), StoreAccess::Write, QStringLiteral("牌证登记"), this,
                                 QStringLiteral("新牌证号发行失败："));
                Text1->setFocus();
                return;
            } else {
                ShowMessage(QStringLiteral("新牌证号发行成功！"), QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None,
                            this);
            }
        }
    }
    emptyFields();
    Text1->setFocus();
    PhotoFile.clear();
    BirthDateText.clear();
}

void dj_cyrydj::emptyFields()
{
    for (QLineEdit* e : {Text1, Text2, Text3, Text4, Text5, Text6, Text8, Text9, Text10})
        e->clear();
    Text7->clear();
    KeptIdNumber.clear();
    SexChosen = false;
}

void dj_cyrydj::Command3_Click()
{
    if (!confirmLeave())
        return;
    // Nothing is handed over: the payment window asks for the licence again.
    Navigation& nav = Navigation::instance();
    nav.close(WindowId::Register);
    nav.show(WindowId::Payment);
}

void dj_cyrydj::Command4_Click()
{
    if (!confirmLeave())
        return;
    closeAndShowDashboard();
}
