#include "Form1.h"

#include <QHeaderView>
#include <QLayout>
#include <QSqlRecord>
#include <QTableView>

#include "CenterForm.h"
#include "Clock.h"
#include "ConnString.h"
#include "DataGrid.h"
#include "DatePicker.h"
#include "DateText.h"
#include "FieldRules.h"
#include "Fonts.h"
#include "GridMenu.h"
#include "Journal.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Password.h"
#include "SharedValues.h"
#include "StoreMessage.h"
#include "Twips.h"
#include "ReportLayout.h"

namespace {

const QString kTitle = QStringLiteral("系统管理");
const QString kCode = QStringLiteral("管理代码");
const QString kPassword = QStringLiteral("管理密码");
const QString kPermission = QStringLiteral("管理权限");
const QString kAll = QStringLiteral("全部");

// The window's size in twips: the three pages of operators, and the journal.
constexpr int kWidth = 6000, kHeight = 3900;
constexpr int kJournalWidth = 13800, kJournalHeight = 6555;

QLabel* placeLabel(QWidget* parent, const char* name, const QString& text, QWidget* buddy, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(place);
    label->setBuddy(buddy);
    return label;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QWidget* buddy, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(TwipsRect(240, top, 1740, 315));
    label->setBuddy(buddy);
    return label;
}

template <typename W>
W* makeField(QWidget* parent, const char* name, int top)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(TwipsRect(2040, top, 2700, 315));
    return w;
}

QLineEdit* makePasswordField(QWidget* parent, const char* name, int top)
{
    QLineEdit* field = makeField<QLineEdit>(parent, name, top);
    field->setEchoMode(QLineEdit::Password);
    // Every typed character shows as "*", whatever the style would use.
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    return field;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int left, int top = 2460)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(TwipsRect(left, top, 1215, 420));
    b->setAutoDefault(false);
    PressOnEnter(b);
    return b;
}

QGroupBox* makePage(QTabWidget* tabs, const char* frameName, const QString& caption, int width = 5460,
                    int height = 3120)
{
    auto* page = new QWidget;
    auto* frame = new QGroupBox(page);
    frame->setObjectName(QLatin1String(frameName));
    frame->setGeometry(TwipsRect(90, 60, width, height));
    tabs->addTab(page, caption);
    return frame;
}

} // namespace

Form1::Form1(QWidget* parent)
    : ChildForm(WindowId::Operators, parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("操作员维护"));
    setFont(SongTi(9));
    setFormSize(kWidth, kHeight);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setGeometry(TwipsRect(120, 120, kWidth - 240, kHeight - 240));

    // Page 0: add an operator.
    czygl = makePage(SSTab1, "czygl", QStringLiteral("添加操作员"));
    Text1 = makeField<QLineEdit>(czygl, "Text1", 420);
    Text2 = makePasswordField(czygl, "Text2", 960);
    Combo1 = makeField<QComboBox>(czygl, "Combo1", 1500);
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    // The permission is the text as typed: completing "操作" to "操作员" would
    // store a permission the operator did not give.
    Combo1->setCompleter(nullptr);
    Label1 = makeLabel(czygl, "Label1", QStringLiteral("管理代码："), Text1, 420);
    Label2 = makeLabel(czygl, "Label2", QStringLiteral("管理密码："), Text2, 960);
    Label3 = makeLabel(czygl, "Label3", QStringLiteral("管理权限:"), Combo1, 1500);
    Command1 = makeButton(czygl, "Command1", QStringLiteral("确定添加"), 1140);
    Command2 = makeButton(czygl, "Command2", QStringLiteral("关  闭"), 3120);

    // Page 1: change a password.
    Frame1 = makePage(SSTab1, "Frame1", QStringLiteral("操作员维护"));
    Text3 = makeField<QLineEdit>(Frame1, "Text3", 420);
    Text4 = makePasswordField(Frame1, "Text4", 960);
    Text5 = makePasswordField(Frame1, "Text5", 1500);
    Label4 = makeLabel(Frame1, "Label4", QStringLiteral("操作员代码："), Text3, 420);
    Label5 = makeLabel(Frame1, "Label5", QStringLiteral("操作员旧口令："), Text4, 960);
    Label6 = makeLabel(Frame1, "Label6", QStringLiteral("操作员新口令："), Text5, 1500);
    Command3 = makeButton(Frame1, "Command3", QStringLiteral("确认修改"), 540);
    Command4 = makeButton(Frame1, "Command4", QStringLiteral("取  消"), 2130);
    Command5 = makeButton(Frame1, "Command5", QStringLiteral("关  闭"), 3720);

    // Page 2: delete an operator.
    Frame2 = makePage(SSTab1, "Frame2", QStringLiteral("删除操作员"));
    Text7 = makeField<QLineEdit>(Frame2, "Text7", 420);
    Text6 = makePasswordField(Frame2, "Text6", 960);
    Label7 = makeLabel(Frame2, "Label7", QStringLiteral("管理代码："), Text7, 420);
    Label8 = makeLabel(Frame2, "Label8", QStringLiteral("管理密码："), Text6, 960);
    Command7 = makeButton(Frame2, "Command7", QStringLiteral("确定删除"), 1140);
    Command6 = makeButton(Frame2, "Command6", QStringLiteral("关  闭"), 3120);

    // Page 3: the journal, newest first.
    Frame3 = makePage(SSTab1, "Frame3", QStringLiteral("操作日志"), kJournalWidth - 420, kJournalHeight - 780);
    DTPicker1 = new QDateEdit(Frame3);
    DTPicker2 = new QDateEdit(Frame3);
    for (QDateEdit* d : {DTPicker1, DTPicker2}) {
        d->setCalendarPopup(true);
        TypeDatesYearFirst(d);
    }
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setGeometry(TwipsRect(1320, 300, 1575, 315));
    DTPicker2->setObjectName(QStringLiteral("DTPicker2"));
    DTPicker2->setGeometry(TwipsRect(4200, 300, 1575, 315));
    Combo2 = new QComboBox(Frame3);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setGeometry(TwipsRect(1320, 780, 1575, 315));
    Combo2->setEditable(true);
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    // A code is looked for exactly as typed: no completion to a longer one.
    Combo2->setCompleter(nullptr);
    Combo3 = new QComboBox(Frame3);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Combo3->setGeometry(TwipsRect(4200, 780, 2535, 315));
    Combo3->addItem(kAll);
    for (JournalAction a : JournalActions())
        Combo3->addItem(JournalActionText(a));
    Label9 = placeLabel(Frame3, "Label9", QStringLiteral("起始日期："), DTPicker1, TwipsRect(120, 300, 1140, 315));
    Label10 = placeLabel(Frame3, "Label10", QStringLiteral("截止日期："), DTPicker2, TwipsRect(3000, 300, 1140, 315));
    Label11 = placeLabel(Frame3, "Label11", QStringLiteral("操作员："), Combo2, TwipsRect(120, 780, 1140, 315));
    Label12 = placeLabel(Frame3, "Label12", QStringLiteral("操作："), Combo3, TwipsRect(3000, 780, 1140, 315));
    Command8 = makeButton(Frame3, "Command8", QStringLiteral("查  询"), 7080, 720);
    Command9 = makeButton(Frame3, "Command9", QStringLiteral("关  闭"), 8520, 720);
    DataGrid1 = new DataGrid(Frame3);
    DataGrid1->setObjectName(QStringLiteral("DataGrid1"));
    DataGrid1->setGeometry(TwipsRect(120, 1320, kJournalWidth - 660, kJournalHeight - 2280));
    DataGrid1->setColumns({{QStringLiteral("时间"), QStringLiteral("时间")},
                           {QStringLiteral("操作员"), QStringLiteral("操作员")},
                           {QStringLiteral("计算机"), QStringLiteral("计算机")},
                           {QStringLiteral("操作"), QStringLiteral("操作")},
                           {QStringLiteral("数据表"), QStringLiteral("数据表")},
                           {QStringLiteral("记录号"), QStringLiteral("记录号")},
                           {QStringLiteral("修改前"), QStringLiteral("修改前")},
                           {QStringLiteral("修改后"), QStringLiteral("修改后")}});
    DataGrid1->setCaption(QStringLiteral("操作日志"));
    {
        QHeaderView* header = DataGrid1->view()->horizontalHeader();
        const int widths[] = {1800, 800, 800, 1900, 600, 700, 3300};
        for (int i = 0; i < int(std::size(widths)); ++i)
            header->resizeSection(i, TwipsToPx(widths[i]));
        // The values after a change take the rest; a cell's whole text shows as its tooltip.
        header->setStretchLastSection(true);
    }
    InstallGridMenu(DataGrid1, [this] {
        GridSheetInfo info;
        const QString span = DateDisplayText(m_listedFrom) + QStringLiteral("至") + DateDisplayText(m_listedTo);
        info.name = QStringLiteral("操作日志 ") + span;
        info.head << report::SheetLine{{QStringLiteral("操作日志  ") + span + QStringLiteral("  操作员：")
                                        + m_listedOperator + QStringLiteral("  操作：") + m_listedAction},
                                       {},
                                       true};
        info.foot << report::SheetLine{{DataGrid1->caption()}, {}, false};
        info.fileName = report::FileNameOf(info.name, QStringLiteral("xlsx"));
        return info;
    });

    SSTab1->setCurrentIndex(1);

    LimitLength(Text1, kTextColumnChars, QStringLiteral("管理代码"));

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(Command7, &QPushButton::clicked, this, &Form1::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &Form1::Command8_Click);
    for (QPushButton* close : {Command2, Command5, Command6, Command9})
        connect(close, &QPushButton::clicked, this, &ChildForm::closeAndShowDashboard);
    connect(SSTab1, &QTabWidget::currentChanged, this, &Form1::SSTab1_Change);
}

QVariant Form1::PermissionFor(const QString& comboText)
{
    if (comboText == QStringLiteral("操作员"))
        return QStringLiteral("2");
    if (comboText == QStringLiteral("管理员"))
        return QStringLiteral("1");
    return QVariant();
}

void Form1::load()
{
    for (RecordView* view : {&Data1, &Data2, &Data3})
        view->setDatabase(DatabasePath());
    CenterForm(this);

    // An editable combo selects its first entry when it is added: the window
    // opens showing "操作员", the second entry.
    Combo1->clear();
    Combo1->addItem(QStringLiteral("管理员"));
    Combo1->addItem(QStringLiteral("操作员"));
    Combo1->setCurrentIndex(1);

    const bool restricted = UserRole == QStringLiteral("2");
    SSTab1->setTabEnabled(0, !restricted);
    SSTab1->setTabEnabled(2, !restricted);
    SSTab1->setTabEnabled(kJournalPage, !restricted);
    SSTab1->setCurrentIndex(1);
    Text3->setFocus();

    Adodc1.setConnection(ConnString());
    DTPicker1->setDate(Today());
    DTPicker2->setDate(Today());
    fillOperatorCodes();
    Combo3->setCurrentIndex(0);
}

// "全部" and the codes of the operators now in gl; a code no longer there
// (a deleted operator, a code typed at a failed login) can be typed.
void Form1::fillOperatorCodes()
{
    const QString typed = Combo2->currentText();
    Combo2->clear();
    Combo2->addItem(kAll);
    QueryControl codes;
    codes.setConnection(ConnString());
    codes.setQuery(Select{QStringLiteral("gl"), {kCode}, QString(), {}});
    if (codes.refresh())
        codes.forEach({kCode}, [this](const QSqlRecord& r) { Combo2->addItem(r.value(0).toString()); });
    Combo2->setCurrentText(typed.isEmpty() ? kAll : typed);
}

void Form1::SSTab1_Change(int page)
{
    const bool journal = page == kJournalPage;
    const int width = journal ? kJournalWidth : kWidth;
    const int height = journal ? kJournalHeight : kHeight;
    if (size() == TwipsSize(width, height))
        return;
    setFormSize(width, height);
    SSTab1->setGeometry(TwipsRect(120, 120, width - 240, height - 240));
    // The frame around a child window has a fixed size of its own.
    if (QWidget* frame = frameWindow(); frame != this) {
        if (frame->layout())
            frame->layout()->activate();
        frame->setFixedSize(frame->sizeHint());
    }
    CenterForm(this);
    if (journal)
        fillOperatorCodes();
}

// The journal rows of the span of days, of one operator and one action or
// of all, newest first.
void Form1::Command8_Click()
{
    const QDate from = DTPicker1->date();
    const QDate to = DTPicker2->date();
    if (to < from) {
        ShowMessage(QStringLiteral("日期选择错误！"), kTitle);
        DTPicker2->setFocus();
        return;
    }
    QString code = Combo2->currentText();
    if (code.isEmpty())
        Combo2->setCurrentText(code = kAll);
    const QString action = Combo3->currentText();
    const Select select = Journal::RowsOf(from, to, code == kAll ? QString() : code,
                                          action == kAll ? QString() : action);
    Adodc1.setQuery(select);
    if (!Adodc1.refresh()) {
        ShowStoreFailure(Adodc1.failure(), StoreAccess::Read, kTitle, this, QStringLiteral("查询失败："));
        return;
    }
    m_listedFrom = from;
    m_listedTo = to;
    m_listedOperator = code;
    m_listedAction = action;
    DataGrid1->bind(Adodc1);
    DataGrid1->setCaption(QStringLiteral("查询结果： 共查到") + QString::number(Adodc1.rowCount())
                          + QStringLiteral(" 条记录"));
}

void Form1::Command1_Click()
{
    const QString code = Text1->text();
    Data1.setSource(QStringLiteral("gl"), kCode, code);
    Data1.refresh();
    if (!code.isEmpty()) {
        if (Data1.failed()) {
            // Not known to be new: nothing is stored.
            ShowStoreFailure(Data1.failure(), StoreAccess::Write, kTitle, this, QStringLiteral("操作员设置失败："));
        } else if (Data1.hasCurrent()) {
            ShowMessage(QStringLiteral("此操作代码已存在！"), kTitle);
        } else if (PermissionFor(Combo1->currentText()).isNull()) {
            // An operator with neither permission could never log in. The
            // code and password stay for another try.
            ShowMessage(QStringLiteral("管理权限只能是“管理员”或“操作员”，请在下拉列表中选择。操作员没有添加。"), kTitle);
            Combo1->setFocus();
            return;
        } else {
            Data1.addNew();
            Data1.setValue(kCode, code);
            Data1.setValue(kPassword, HashPassword(Text2->text()));
            Data1.setValue(kPermission, PermissionFor(Combo1->currentText()));
            if (Data1.update(JournalAction::OperatorAdded))
                ShowMessage(QStringLiteral("操作员设置成功！"), kTitle);
            else
                ShowStoreFailure(Data1.failure(), StoreAccess::Write, kTitle, this, QStringLiteral("操作员设置失败："));
        }
    }
    Text1->clear();
    Text2->clear();
    Text1->setFocus();
}

void Form1::Command3_Click()
{
    const QString code = Text3->text();
    Data2.setSource(QStringLiteral("gl"), kCode, code);
    Data2.refresh();
    if (Data2.failed()) {
        // Not "no such operator": the fields stay for another try.
        ShowStoreFailure(Data2.failure(), StoreAccess::Write, kTitle, this, QStringLiteral("操作员密码更改失败："));
        Text3->setFocus();
        return;
    }
    if (!Data2.hasCurrent() || Data2.field(kCode).toString() != code) {
        ShowMessage(QStringLiteral("此操作员不存在！"), kTitle);
        Text3->setFocus();
        return;
    }
    if (Text4->text().isEmpty()) {
        ShowMessage(QStringLiteral("请输入旧口令！"), kTitle);
        return;
    }
    const PasswordCheck check = VerifyPassword(Data2.field(kPassword), Text4->text());
    if (!check.matches) {
        ShowMessage(QStringLiteral("旧口令有误，请重新输入！"), kTitle);
        Text4->setFocus();
        Text4->clear();
        Text5->clear();
        return;
    }
    if (Text5->text().isEmpty()) {
        if (!check.upgraded.isEmpty()) {
            // A stored password that matched but is plain, or hashed with a
            // lower count than today's, is replaced by a fresh hashed form
            // (a new password is stored in today's form anyway).
            Data2.edit();
            Data2.setValue(kPassword, check.upgraded);
            Data2.update(JournalAction::PasswordRehashed);
        }
        return;
    }
    Data2.edit();
    Data2.setValue(kPassword, HashPassword(Text5->text()));
    if (!Data2.update(JournalAction::PasswordChanged)) {
        ShowStoreFailure(Data2.failure(), StoreAccess::Write, kTitle, this, QStringLiteral("操作员密码更改失败："));
        return;
    }
    ShowMessage(QStringLiteral("操作员密码更改成功！"), kTitle);
    Text3->clear();
    Text4->clear();
    Text5->clear();
}

void Form1::Command4_Click()
{
    Text3->clear();
    Text4->clear();
    Text5->clear();
}

void Form1::Command7_Click()
{
    const QString code = Text7->text();
    Data3.setSource(QStringLiteral("gl"), kCode, code);
    Data3.refresh();
    if (!code.isEmpty()) {
        if (Data3.failed()) {
            ShowStoreFailure(Data3.failure(), StoreAccess::Delete, kTitle, this, QStringLiteral("删除操作员失败："));
        } else if (!Data3.hasCurrent()) {
            ShowMessage(QStringLiteral("此操作不存在！"), kTitle);
        } else if (!VerifyPassword(Data3.field(kPassword), Text6->text()).matches) {
            ShowMessage(QStringLiteral("密码错误"), kTitle);
        } else if (Data3.deleteCurrent(JournalAction::OperatorRemoved)) {
            ShowMessage(QStringLiteral("删除操作员成功！"), kTitle);
        } else if (Data3.failed()) {
            ShowStoreFailure(Data3.failure(), StoreAccess::Delete, kTitle, this, QStringLiteral("删除操作员失败："));
        } else {
            ShowMessage(QStringLiteral("删除操作员失败：这个操作员已不在库中。"), kTitle);
        }
    }
    Text7->clear();
    Text6->clear();
    Text7->setFocus();
}
