#include "dj_cyryxg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "CenterForm.h"
#include "ConnString.h"
#include "DateText.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Photo.h"
#include "PictureBox.h"
#include "RegistryForm.h"

namespace {

// Layout in twips: two columns of labelled fields, the photo at the right.
constexpr int kLabelW = 960, kFieldH = 330, kRowStep = 480, kTop = 360;
constexpr int kLeftLabel = 180, kLeftField = 1200, kLeftFieldW = 2100;
constexpr int kRightLabel = 3420, kRightField = 4440, kRightFieldW = 2100;
constexpr int kWideW = 7080;
constexpr int rowTop(int row) { return kTop + row * kRowStep; }

const QString kCyry = QStringLiteral("cyry");
const QString kLicence = QStringLiteral("牌证号");

} // namespace

dj_cyryxg::dj_cyryxg(QWidget* parent)
    : ChildForm(WindowId::Amend, parent)
{
    setObjectName(QStringLiteral("dj_cyryxg"));
    setWindowTitle(QStringLiteral("修改   [从业人员基本情况]"));
    setFont(RegistryFont());
    setFormSize(8700, 5460);

    Frame1 = new QGroupBox(QStringLiteral("从业人员修改"), this);
    PlaceControl(Frame1, QStringLiteral("Frame1"), 120, 60, 8460, 4020);
    Frame2 = new QGroupBox(QStringLiteral("操  作"), this);
    PlaceControl(Frame2, QStringLiteral("Frame2"), 120, 4140, 8460, 1200);

    auto line = [this](const QString& name, int left, int top, int width) {
        auto* e = new QLineEdit(Frame1);
        PlaceControl(e, name, left, top, width, kFieldH);
        return e;
    };
    Text1 = line(QStringLiteral("Text1"), kLeftField, rowTop(0), kLeftFieldW);
    Text2 = line(QStringLiteral("Text2"), kRightField, rowTop(0), kRightFieldW);
    Text3 = line(QStringLiteral("Text3"), kLeftField, rowTop(1), kLeftFieldW);
    Text8 = line(QStringLiteral("Text8"), kRightField, rowTop(1), kRightFieldW);
    Text4 = line(QStringLiteral("Text4"), kLeftField, rowTop(2), kLeftFieldW);
    Text9 = line(QStringLiteral("Text9"), kRightField, rowTop(2), kRightFieldW);
    Text10 = line(QStringLiteral("Text10"), kLeftField, rowTop(3), kLeftFieldW);
    Text5 = line(QStringLiteral("Text5"), kRightField, rowTop(3), kRightFieldW);
    Text6 = line(QStringLiteral("Text6"), kLeftField, rowTop(4), kWideW);
    Text7 = new QPlainTextEdit(Frame1);
    PlaceControl(Text7, QStringLiteral("Text7"), kLeftField, rowTop(5), kWideW, 1020);
    Text7->setTabChangesFocus(true);

    MakeFieldLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("牌 证 号:"), Text1, kLeftLabel, rowTop(0), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("姓    名:"), Text2, kRightLabel, rowTop(0), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label3"), QStringLiteral("出生年月:"), Text3, kLeftLabel, rowTop(1), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label4"), QStringLiteral("性    别:"), Text8, kRightLabel, rowTop(1), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label5"), QStringLiteral("户 籍 地:"), Text4, kLeftLabel, rowTop(2), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label6"), QStringLiteral("联系电话:"), Text9, kRightLabel, rowTop(2), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label7"), QStringLiteral("社    区:"), Text10, kLeftLabel, rowTop(3), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label8"), QStringLiteral("身 份 证:"), Text5, kRightLabel, rowTop(3), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label9"), QStringLiteral("家庭住址:"), Text6, kLeftLabel, rowTop(4), kLabelW, kFieldH);
    MakeFieldLabel(Frame1, QStringLiteral("Label10"), QStringLiteral("备    注:"), Text7, kLeftLabel, rowTop(5), kLabelW, kFieldH);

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
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("修   改"), 2460);
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("删   除"), 4440);
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("关   闭"), 6420);

    // Enter in Text1 looks the number up; in the other fields of the chain it
    // only moves the focus on.
    OnEnter(Text1, [this] { lookup(); });
    const QList<QPair<QWidget*, QWidget*>> chain = {
        {Text2, Text4}, {Text4, Text9}, {Text9, Text10}, {Text10, Text5},
        {Text5, Text6}, {Text6, Text7}, {Text7, Command2},
    };
    for (const auto& [field, next] : chain)
        OnEnter(field, [next] { next->setFocus(); });

    QWidget* previous = Text1;
    for (QWidget* w : std::initializer_list<QWidget*>{Text2, Text3, Text8, Text4, Text9, Text10, Text5, Text6, Text7,
                                                      Command1, Command2, Command3, Command4}) {
        setTabOrder(previous, w);
        previous = w;
    }

    connect(Text1, &QLineEdit::textChanged, this, &dj_cyryxg::onText1Changed);
    connect(Image1, &PictureBox::clicked, this, &dj_cyryxg::onImage1Click);
    connect(Command1, &QPushButton::clicked, this, &dj_cyryxg::onCommand1Click);
    connect(Command2, &QPushButton::clicked, this, &dj_cyryxg::onCommand2Click);
    connect(Command3, &QPushButton::clicked, this, &dj_cyryxg::onCommand3Click);
    connect(Command4, &QPushButton::clicked, this, &dj_cyryxg::onCommand4Click);
    // Enter on "修   改" moves on to "删   除"; the other buttons are pressed by it.
    OnEnter(Command2, [this] { Command3->setFocus(); });
    PressOnEnter(Command1);
    PressOnEnter(Command3);
    PressOnEnter(Command4);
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
    const QString licence = Text1->text();
    if (licence.isEmpty()) {
        ShowMessage(QStringLiteral("请输入车牌号,以便查询!"), QStringLiteral("修改"), MsgButtons::Ok, MsgIcon::None, this);
        return;
    }
    Data1.setDatabase(DatabasePath());
    Data1.setSource(kCyry);
    if (!Data1.findFirst(kLicence, licence)) {
        // The earlier practitioner's details and the buttons stay as they were.
        Data1.clearCurrent();
        ShowMessage(QStringLiteral("此牌证号不存在!"), QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None, this);
        return;
    }
    Label11->hide();
    // A column that holds no value shows empty.
    auto text = [this](const char* column) { return Data1.field(QString::fromUtf8(column)).toString(); };
    Text2->setText(text("姓名"));
    Text8->setText(text("性别"));
    const QDate born = Data1.field(QStringLiteral("出生年月")).toDate();
    Text3->setText(born.isValid() ? DateDisplayText(born) : QString());
    Text9->setText(text("联系电话"));
    Text4->setText(text("户籍地"));
    Text10->setText(text("社区"));
    Text5->setText(text("身份证号"));
    Text6->setText(text("家庭住址"));
    Text7->setPlainText(text("备注"));
    // A photo that cannot be loaded clears the box: no earlier person's
    // picture stays beside these details.
    LoadPhoto(Image1, Label11, text("照片"));
    PhotoFile.clear();
    m_lookedUp = licence;
    Text2->setFocus();
    Command2->setEnabled(true);
    Command3->setEnabled(true);
}

void dj_cyryxg::onText1Changed(const QString& text)
{
    if (m_lookedUp && text != *m_lookedUp)
        forgetLookup();
}

void dj_cyryxg::forgetLookup()
{
    m_lookedUp.reset();
    Command2->setEnabled(false);
}

void dj_cyryxg::onImage1Click()
{
    PhotoFile = ChoosePhoto(this, Image1, Label11);
}

void dj_cyryxg::onCommand1Click()
{
    for (QLineEdit* e : {Text1, Text2, Text3, Text4, Text5, Text6, Text9, Text10})
        e->clear();
    Text7->clear();
    Text1->setFocus();
}

void dj_cyryxg::onCommand2Click()
{
    Command3->setEnabled(false);
    Data1.setDatabase(DatabasePath());
    Data1.setSource(kCyry);
    const QString licence = Text1->text();
    const bool found = Data1.findFirst(kLicence, licence);
    if (!licence.isEmpty()) {
        if (!found) {
            ShowMessage(QStringLiteral("此牌证号不存在!"), QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None, this);
        } else {
            Data1.edit();
            Data1.setValue(kLicence, licence);
            Data1.setValue(QStringLiteral("姓名"), Text2->text());
            Data1.setValue(QStringLiteral("性别"), Text8->text());
            // A text that names no day keeps the stored birth date.
            Data1.setText(QStringLiteral("出生年月"), Text3->text());
            Data1.setValue(QStringLiteral("联系电话"), Text9->text());
            Data1.setValue(QStringLiteral("户籍地"), Text4->text());
            Data1.setValue(QStringLiteral("社区"), Text10->text());
            Data1.setValue(QStringLiteral("身份证号"), Text5->text());
            Data1.setValue(QStringLiteral("家庭住址"), Text6->text());
            Data1.setValue(QStringLiteral("备注"), Text7->toPlainText());
            if (!PhotoFile.isEmpty())
                Data1.setValue(QStringLiteral("照片"), PhotoFile);
            if (!Data1.update()) {
                // Nothing was written: say so, and keep the details for another try.
                ShowMessage(QStringLiteral("信息修改失败：%1").arg(Data1.lastError()), QStringLiteral("牌证登记"),
                            MsgButtons::Ok, MsgIcon::Warning, this);
                Text2->setFocus();
                return;
            }
            ShowMessage(QStringLiteral("信息修改成功！"), QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None, this);
        }
    }
    emptyFields();
    // Until the next successful lookup there is no practitioner to amend.
    forgetLookup();
    Text1->setFocus();
}

void dj_cyryxg::onCommand3Click()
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
        if (Data1.hasCurrent() && Data1.field(kLicence).toString() == licence)
            Data1.deleteCurrent();
    }
    emptyFields();
    Text1->setFocus();
}

void dj_cyryxg::emptyFields()
{
    for (QLineEdit* e : {Text1, Text2, Text3, Text4, Text5, Text6, Text8, Text9, Text10})
        e->clear();
    Text7->clear();
}

void dj_cyryxg::onCommand4Click()
{
    closeAndShowDashboard();
}
