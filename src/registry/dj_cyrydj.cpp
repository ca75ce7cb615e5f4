#include "dj_cyrydj.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "CenterForm.h"
#include "Clock.h"
#include "ConnString.h"
#include "DateText.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "PictureBox.h"
#include "RegistryForm.h"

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

// Layout in twips: two columns of labelled fields, the photo at the right.
constexpr int kLabelW = 960, kFieldH = 330, kRowStep = 480, kTop = 360;
constexpr int kLeftLabel = 180, kLeftField = 1200, kLeftFieldW = 2100;
constexpr int kRightLabel = 3420, kRightField = 4440, kRightFieldW = 2100;
constexpr int kWideW = 7080;   // a field that spans both columns under the photo
constexpr int rowTop(int row) { return kTop + row * kRowStep; }

} // namespace

dj_cyrydj::dj_cyrydj(QWidget* parent)
    : ChildForm(WindowId::Register, parent)
{
    setObjectName(QStringLiteral("dj_cyrydj"));
    setWindowTitle(QStringLiteral("登记     [从业人员基本情况]"));
    setFont(RegistryFont());
    setFormSize(8700, 5940);

    Frame1 = new QGroupBox(QStringLiteral("从业人员登记"), this);
    PlaceControl(Frame1, QStringLiteral("Frame1"), 120, 60, 8460, 4500);
    Frame2 = new QGroupBox(QStringLiteral("操  作"), this);
    PlaceControl(Frame2, QStringLiteral("Frame2"), 120, 4620, 8460, 1200);

    auto line = [this](const QString& name, int left, int top, int width) {
        auto* e = new QLineEdit(Frame1);
        PlaceControl(e, name, left, top, width, kFieldH);
        return e;
    };
    Text1 = line(QStringLiteral("Text1"), kLeftField, rowTop(0), kLeftFieldW);
    Text2 = line(QStringLiteral("Text2"), kRightField, rowTop(0), kRightFieldW);
    Text3 = line(QStringLiteral("Text3"), kLeftField, rowTop(1), kLeftFieldW);
    Combo1 = new QComboBox(Frame1);
    PlaceControl(Combo1, QStringLiteral("Combo1"), kRightField, rowTop(1), kRightFieldW, kFieldH);
    Combo1->addItem(QStringLiteral("男"));
    Combo1->addItem(QStringLiteral("女"));
    Combo1->setCurrentIndex(0);
    Text8 = line(QStringLiteral("Text8"), kLeftField, rowTop(2), kLeftFieldW);
    Text4 = line(QStringLiteral("Text4"), kRightField, rowTop(2), kRightFieldW);
    Text9 = line(QStringLiteral("Text9"), kLeftField, rowTop(3), kLeftFieldW);
    Text10 = line(QStringLiteral("Text10"), kRightField, rowTop(3), kRightFieldW);
    Text5 = line(QStringLiteral("Text5"), kLeftField, rowTop(4), kWideW);
    Text6 = line(QStringLiteral("Text6"), kLeftField, rowTop(5), kWideW);
    Text7 = new QPlainTextEdit(Frame1);
    PlaceControl(Text7, QStringLiteral("Text7"), kLeftField, rowTop(6), kWideW, 1020);
    Text7->setTabChangesFocus(true);

    MakeFieldLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("牌 证 号:"), Text1, kLeftLabel, rowTop(0), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("姓    名:"), Text2, kRightLabel, rowTop(0), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label3"), QStringLiteral("登记日期:"), Text3, kLeftLabel, rowTop(1), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label4"), QStringLiteral("性    别:"), Combo1, kRightLabel, rowTop(1), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label5"), QStringLiteral("出生年月:"), Text8, kLeftLabel, rowTop(2), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label6"), QStringLiteral("户 籍 地:"), Text4, kRightLabel, rowTop(2), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label7"), QStringLiteral("联系电话:"), Text9, kLeftLabel, rowTop(3), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label8"), QStringLiteral("社    区:"), Text10, kRightLabel, rowTop(3), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label9"), QStringLiteral("身 份 证:"), Text5, kLeftLabel, rowTop(4), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label10"), QStringLiteral("家庭住址:"), Text6, kLeftLabel, rowTop(5), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label12"), QStringLiteral("备    注:"), Text7, kLeftLabel, rowTop(6), kLabelW, kFieldH);

    Image1 = new PictureBox(Frame1);
    PlaceControl(Image1, QStringLiteral("Image1"), 6780, 300, 1500, 1860);
    Label11 = MakePhotoPlaceholder(Image1, QStringLiteral("Label11"));

    auto button = [this](const QString& name, const QString& caption, int left) {
        auto* b = new QPushButton(caption, Frame2);
        PlaceControl(b, name, left, 420, 1560, 480);
        b->setAutoDefault(false);
        return b;
    };
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("清   空"), 480);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("添    加"), 2460);
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("交    费"), 4440);
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("关   闭"), 6420);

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
        {Text5, true, nullptr, Text6},
        {Text6, false, nullptr, Text7},
        {Text7, false, &dj_cyrydj::enableAdd, Command2},
    };
    for (const ChainStep& step : chain)
        OnEnter(step.field, [this, step] { enterInField(step); });

    QWidget* previous = Text1;
    for (QWidget* w : std::initializer_list<QWidget*>{Text2, Text3, Combo1, Text8, Text4, Text9, Text10, Text5, Text6,
                                                      Text7, Command1, Command2, Command3, Command4}) {
        setTabOrder(previous, w);
        previous = w;
    }

    connect(Image1, &PictureBox::clicked, this, &dj_cyrydj::onImage1Click);
    connect(Command1, &QPushButton::clicked, this, &dj_cyrydj::onCommand1Click);
    connect(Command2, &QPushButton::clicked, this, &dj_cyrydj::onCommand2Click);
    connect(Command3, &QPushButton::clicked, this, &dj_cyrydj::onCommand3Click);
    connect(Command4, &QPushButton::clicked, this, &dj_cyrydj::onCommand4Click);
    // Enter on "添    加" moves on to "交    费"; the other buttons are pressed by it.
    OnEnter(Command2, [this] { Command3->setFocus(); });
    PressOnEnter(Command1);
    PressOnEnter(Command3);
    PressOnEnter(Command4);
}

void dj_cyrydj::load()
{
    Data1.setDatabase(DatabasePath());
    Data1.setSource(QStringLiteral("cyry"));
    CenterForm(this);
    Command2->setEnabled(false);
    Text1->setFocus();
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
    if (step.sideEffect)
        (this->*step.sideEffect)();
    step.next->setFocus();
}

void dj_cyrydj::stampRegistrationDate()
{
    Text3->setText(DateDisplayText(Today()));
}

void dj_cyrydj::disableAdd()
{
    Command2->setEnabled(false);
}

void dj_cyrydj::buildBirthDate()
{
    BirthDateText = DashedDate(Text8->text());
    Command2->setEnabled(false);
}

void dj_cyrydj::enableAdd()
{
    Command2->setEnabled(true);
}

void dj_cyrydj::onImage1Click()
{
    PhotoFile = ChoosePhoto(this, Image1, Label11);
}

void dj_cyrydj::onCommand1Click()
{
    for (QLineEdit* e : {Text1, Text2, Text3, Text4, Text5, Text6, Text9, Text10})
        e->clear();
    Text7->clear();
    Text1->setFocus();
}

void dj_cyrydj::onCommand2Click()
{
    Data1.setDatabase(DatabasePath());
    Data1.setSource(QStringLiteral("cyry"));
    const QString licence = Text1->text();
    const bool found = Data1.findFirst(QStringLiteral("牌证号"), licence);
    if (!licence.isEmpty()) {
        if (found) {
            ShowMessage(QStringLiteral("此牌证号已存在!"), QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None, this);
            Text1->setFocus();
            Label11->show();
        } else {
            Data1.addNew();
            Data1.setValue(QStringLiteral("牌证号"), licence);
            Data1.setValue(QStringLiteral("姓名"), Text2->text());
            // A text that names no day leaves the date column empty.
            Data1.setText(QStringLiteral("登记日期"), Text3->text());
            Data1.setValue(QStringLiteral("性别"), Combo1->currentText());
            Data1.setText(QStringLiteral("出生年月"), BirthDateText);
            Data1.setValue(QStringLiteral("户籍地"), Text4->text());
            Data1.setValue(QStringLiteral("联系电话"), Text9->text());
            Data1.setValue(QStringLiteral("社区"), Text10->text());
            Data1.setValue(QStringLiteral("身份证号"), Text5->text());
            Data1.setValue(QStringLiteral("家庭住址"), Text6->text());
            Data1.setValue(QStringLiteral("备注"), Text7->toPlainText());
            Data1.setValue(QStringLiteral("照片"), PhotoFile);
            if (!Data1.update()) {
                // Nothing was stored: say so, and keep what was typed for another try.
                ShowMessage(QStringLiteral("新牌证号发行失败：%1").arg(Data1.lastError()), QStringLiteral("牌证登记"),
                            MsgButtons::Ok, MsgIcon::Warning, this);
                Text1->setFocus();
                return;
            }
            ShowMessage(QStringLiteral("新牌证号发行成功！"), QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None, this);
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
}

void dj_cyrydj::onCommand3Click()
{
    // Nothing is handed over: the payment window asks for the licence again.
    Navigation& nav = Navigation::instance();
    nav.close(WindowId::Register);
    nav.show(WindowId::Payment);
}

void dj_cyrydj::onCommand4Click()
{
    closeAndShowDashboard();
}
