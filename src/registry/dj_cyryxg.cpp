#include "dj_cyryxg.h"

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
#include "Photo.h"
#include "PictureBox.h"
#include "RegistryForm.h"
#include "StoreMessage.h"

namespace {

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

    const RegistryFrames frames = MakeRegistryFrames(this, QStringLiteral("从业人员修改"), 4020);
    Frame1 = frames.fields;
    Frame2 = frames.operations;

    using enum GridColumn;
    Text1 = MakeGridLine(Frame1, QStringLiteral("Text1"), Left, 0);
    Text2 = MakeGridLine(Frame1, QStringLiteral("Text2"), Right, 0);
    Text3 = MakeGridLine(Frame1, QStringLiteral("Text3"), Left, 1);
    Text8 = MakeGridLine(Frame1, QStringLiteral("Text8"), Right, 1);
    Text4 = MakeGridLine(Frame1, QStringLiteral("Text4"), Left, 2);
    Text9 = MakeGridLine(Frame1, QStringLiteral("Text9"), Right, 2);
    Text10 = MakeGridLine(Frame1, QStringLiteral("Text10"), Left, 3);
    Text5 = MakeGridLine(Frame1, QStringLiteral("Text5"), Right, 3);
    Text6 = MakeGridLine(Frame1, QStringLiteral("Text6"), Wide, 4);
    Text7 = new LimitedTextEdit(Frame1);
    PlaceInGrid(Text7, QStringLiteral("Text7"), Wide, 5, 1020);
    Text7->setTabChangesFocus(true);

    MakeGridLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("牌 证 号:"), Text1, Left, 0);
    MakeGridLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("姓    名:"), Text2, Right, 0);
    MakeGridLabel(Frame1, QStringLiteral("Label3"), QStringLiteral("出生年月:"), Text3, Left, 1);
    MakeGridLabel(Frame1, QStringLiteral("Label4"), QStringLiteral("性    别:"), Text8, Right, 1);
    MakeGridLabel(Frame1, QStringLiteral("Label5"), QStringLiteral("户 籍 地:"), Text4, Left, 2);
    MakeGridLabel(Frame1, QStringLiteral("Label6"), QStringLiteral("联系电话:"), Text9, Right, 2);
    MakeGridLabel(Frame1, QStringLiteral("Label7"), QStringLiteral("社    区:"), Text10, Left, 3);
    MakeGridLabel(Frame1, QStringLiteral("Label8"), QStringLiteral("身 份 证:"), Text5, Right, 3);
    MakeGridLabel(Frame1, QStringLiteral("Label9"), QStringLiteral("家庭住址:"), Text6, Left, 4);
    MakeGridLabel(Frame1, QStringLiteral("Label10"), QStringLiteral("备    注:"), Text7, Left, 5);

    const PhotoBox photo = MakePhotoBox(Frame1);
    Image1 = photo.box;
    Label11 = photo.placeholder;

    // Enter on "修   改" moves on to "删   除"; the other buttons are pressed by it.
    const auto buttons = MakeOperationButtons(Frame2, {QStringLiteral("清   空"), QStringLiteral("修   改"),
                                                       QStringLiteral("删   除"), QStringLiteral("关   闭")});
    Command1 = buttons[0];
    Command2 = buttons[1];
    Command3 = buttons[2];
    Command4 = buttons[3];

    // Each field takes what its column holds; licence, birth date and
    // telephone take plain ASCII whatever input method is on.
    const QList<QPair<QLineEdit*, QString>> texts = {
        {Text1, QStringLiteral("牌证号")},   {Text2, QStringLiteral("姓名")},  {Text8, QStringLiteral("性别")},
        {Text9, QStringLiteral("联系电话")}, {Text4, QStringLiteral("户籍地")}, {Text10, QStringLiteral("社区")},
        {Text5, QStringLiteral("身份证号")}, {Text6, QStringLiteral("家庭住址")},
    };
    for (const auto& [field, name] : texts)
        LimitLength(field, kTextColumnChars, name);
    Text7->setLimit(kRemarksChars, QStringLiteral("备注"));
    SetLatinOnly(Text1, true, QStringLiteral("牌证号"));
    SetLatinOnly(Text3, true, QStringLiteral("出生年月"));
    SetLatinOnly(Text9, true, QStringLiteral("联系电话"));

    // Enter in Text1 looks the number up; in the other fields of the chain it
    // only moves the focus on.
    OnEnter(Text1, [this] { lookup(); });
    const QList<QPair<QWidget*, QWidget*>> chain = {
        {Text2, Text4}, {Text4, Text9}, {Text9, Text10}, {Text10, Text5},
        {Text5, Text6}, {Text6, Text7}, {Text7, Command2},
    };
    for (const auto& [field, next] : chain)
        OnEnter(field, [next] { next->setFocus(); });

    ChainTabOrder({Text1, Text2, Text3, Text8, Text4, Text9, Text10, Text5, Text6, Text7, Command1, Command2,
                   Command3, Command4});

    connect(Text1, &QLineEdit::textChanged, this, &dj_cyryxg::onText1Changed);
    connect(Image1, &PictureBox::clicked, this, &dj_cyryxg::onImage1Click);
    connect(Command1, &QPushButton::clicked, this, &dj_cyryxg::onCommand1Click);
    connect(Command2, &QPushButton::clicked, this, &dj_cyryxg::onCommand2Click);
    connect(Command3, &QPushButton::clicked, this, &dj_cyryxg::onCommand3Click);
    connect(Command4, &QPushButton::clicked, this, &dj_cyryxg::onCommand4Click);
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
        if (Data1.failed()) {
            ShowStoreFailure(Data1.failure(), StoreAccess::Read, QStringLiteral("牌证登记"), this);
            return;
        }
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
            const DateRange range = BirthDateRange(Today());
            const TypedDate born = ReadTypedDate(Text3->text(), TypedDateForm::DashedOrEightDigits, range);
            if (!Text3->text().isEmpty() && !born.ok()) {
                ShowMessage(TypedDateMessage(QStringLiteral("出生年月"), Text3->text(),
                                             TypedDateForm::DashedOrEightDigits, range, born.problem),
                            QStringLiteral("牌证登记"), MsgButtons::Ok, MsgIcon::None, this);
                Text3->setFocus();
                return;
            }
            const QDate keptBirth = Text3->text().isEmpty() ? Data1.field(QStringLiteral("出生年月")).toDate() : QDate();
            Data1.edit();
            Data1.setValue(kLicence, licence);
            Data1.setValue(QStringLiteral("姓名"), Text2->text());
            Data1.setValue(QStringLiteral("性别"), Text8->text());
            if (born.ok())
                Data1.setValue(QStringLiteral("出生年月"), born.date);
            Data1.setValue(QStringLiteral("联系电话"), Text9->text());
            Data1.setValue(QStringLiteral("户籍地"), Text4->text());
            Data1.setValue(QStringLiteral("社区"), Text10->text());
            Data1.setValue(QStringLiteral("身份证号"), Text5->text());
            Data1.setValue(QStringLiteral("家庭住址"), Text6->text());
            Data1.setValue(QStringLiteral("备注"), Text7->toPlainText());
            if (!PhotoFile.isEmpty())
                Data1.setValue(QStringLiteral("照片"), PhotoFile);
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
}

void dj_cyryxg::onCommand4Click()
{
    closeAndShowDashboard();
}
