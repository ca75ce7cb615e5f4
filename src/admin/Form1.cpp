#include "Form1.h"

#include <QHeaderView>
#include <QLayout>
#include <QSqlRecord>
#include <QTableView>

#include "CenterForm.h"
#include "Clock.h"
#include "Columns.h"
#include "ConnString.h"
#include "DataGrid.h"
#include "DatePicker.h"
#include "DateText.h"
#include "FieldRules.h"
#include "FirstScreen.h"
#include "Fonts.h"
#include "FormBuilder.h"
#include "GridMenu.h"
#include "Journal.h"
#include "JournalCells.h"
#include "Database.h"
#include "JournalChain.h"
#include "Keys.h"
#include "LoginLock.h"
#include "MessageBox.h"
#include "ProgressBox.h"
#include "Password.h"
#include "SharedValues.h"
#include "StoreMessage.h"
#include "Twips.h"
#include "ReportLayout.h"

namespace {

const QString kTitle = QStringLiteral("系统管理");

// An operator's password tried on one of the pages counts as a login
// attempt for that code (LoginLock.h): a locked code is not checked at all,
// and a failed check is journalled. True when the check may go on.
bool passwordMayBeTried(qint64 key, QWidget* parent)
{
    const LoginLock::State lock = LoginLock::OfOperator(key);
    if (lock.locked())
        ShowMessage(QStringLiteral("此操作员的密码核对失败次数过多，已被锁定，请于 %1 以后再试。")
                        .arg(lock.until.toString(QStringLiteral("HH:mm"))),
                    kTitle);
    else if (!lock.read)
        ShowStoreFailure(lock.error, StoreAccess::Read, kTitle, parent);
    return lock.read && !lock.locked();
}

void journalWrongPassword(qint64 key, const QString& code, const QString& page)
{
    Journal::Record({JournalAction::OldPasswordWrong, QStringLiteral("gl"), key, QString(),
                     Journal::ValuesText({{Columns::kOperatorCode, code}, {QStringLiteral("页面"), page}})},
                    nullptr);
}
using Columns::kOperatorCode;
using Columns::kOperatorPassword;
using Columns::kOperatorRights;
const QString kAll = QStringLiteral("全部");

// The window's size in twips: the three pages of operators, and the journal.
constexpr int kWidth = 6000, kHeight = 3900;
constexpr int kJournalWidth = 13800, kJournalHeight = 6555;

using namespace ui;
using enum ui::Style;

// Four pages: add an operator, change a password, delete an operator, and the
// journal (newest first), whose page is as large as the window is then.
constexpr Control kControls[] = {
    {kind::Tabs, into<&Form1::SSTab1>, "", "", 120, 120, kWidth - 240, kHeight - 240},
    {kind::Page, "Page0", "SSTab1", "添加操作员", 0, 0, 0, 0},
    {kind::Frame, into<&Form1::czygl>, "Page0", "", 90, 60, 5460, 3120},
    {kind::Line, into<&Form1::Text1>, "czygl", "", 2040, 420, 2700, 315},
    {kind::Line, into<&Form1::Text2>, "czygl", "", 2040, 960, 2700, 315, Password},
    {kind::Combo, into<&Form1::Combo1>, "czygl", "", 2040, 1500, 2700, 315},
    {kind::Label, into<&Form1::Label1>, "czygl", "管理代码：", 240, 420, 1740, 315, RightAligned, "Text1"},
    {kind::Label, into<&Form1::Label2>, "czygl", "管理密码：", 240, 960, 1740, 315, RightAligned, "Text2"},
    {kind::Label, into<&Form1::Label3>, "czygl", "管理权限:", 240, 1500, 1740, 315, RightAligned, "Combo1"},
    {kind::Button, into<&Form1::Command1>, "czygl", "确定添加", 1140, 2460, 1215, 420, CommandButton},
    {kind::Button, into<&Form1::Command2>, "czygl", "关  闭", 3120, 2460, 1215, 420, CommandButton},
    {kind::Page, "Page1", "SSTab1", "操作员维护", 0, 0, 0, 0},
    {kind::Frame, into<&Form1::Frame1>, "Page1", "", 90, 60, 5460, 3120},
    {kind::Line, into<&Form1::Text3>, "Frame1", "", 2040, 420, 2700, 315},
    {kind::Line, into<&Form1::Text4>, "Frame1", "", 2040, 960, 2700, 315, Password},
    {kind::Line, into<&Form1::Text5>, "Frame1", "", 2040, 1500, 2700, 315, Password},
    {kind::Label, into<&Form1::Label4>, "Frame1", "操作员代码：", 240, 420, 1740, 315, RightAligned, "Text3"},
    {kind::Label, into<&Form1::Label5>, "Frame1", "操作员旧口令：", 240, 960, 1740, 315, RightAligned, "Text4"},
    {kind::Label, into<&Form1::Label6>, "Frame1", "操作员新口令：", 240, 1500, 1740, 315, RightAligned, "Text5"},
    {kind::Button, into<&Form1::Command3>, "Frame1", "确认修改", 540, 2460, 1215, 420, CommandButton},
    {kind::Button, into<&Form1::Command4>, "Frame1", "取  消", 2130, 2460, 1215, 420, CommandButton},
    {kind::Button, into<&Form1::Command5>, "Frame1", "关  闭", 3720, 2460, 1215, 420, CommandButton},
    {kind::Page, "Page2", "SSTab1", "删除操作员", 0, 0, 0, 0},
    {kind::Frame, into<&Form1::Frame2>, "Page2", "", 90, 60, 5460, 3120},
    {kind::Line, into<&Form1::Text7>, "Frame2", "", 2040, 420, 2700, 315},
    {kind::Line, into<&Form1::Text6>, "Frame2", "", 2040, 960, 2700, 315, Password},
    {kind::Label, into<&Form1::Label7>, "Frame2", "管理代码：", 240, 420, 1740, 315, RightAligned, "Text7"},
    {kind::Label, into<&Form1::Label8>, "Frame2", "管理密码：", 240, 960, 1740, 315, RightAligned, "Text6"},
    {kind::Button, into<&Form1::Command7>, "Frame2", "确定删除", 1140, 2460, 1215, 420, CommandButton},
    {kind::Button, into<&Form1::Command6>, "Frame2", "关  闭", 3120, 2460, 1215, 420, CommandButton},
    {kind::Page, "Page3", "SSTab1", "操作日志", 0, 0, 0, 0},
    {kind::Frame, into<&Form1::Frame3>, "Page3", "", 90, 60, kJournalWidth - 420, kJournalHeight - 780},
    {kind::Date, into<&Form1::DTPicker1>, "Frame3", "", 1320, 300, 1575, 315, Calendar},
    {kind::Date, into<&Form1::DTPicker2>, "Frame3", "", 4200, 300, 1575, 315, Calendar},
    {kind::Combo, into<&Form1::Combo2>, "Frame3", "", 1320, 780, 1575, 315},
    {kind::Combo, into<&Form1::Combo3>, "Frame3", "", 4200, 780, 2535, 315},
    {kind::Label, into<&Form1::Label9>, "Frame3", "起始日期：", 120, 300, 1140, 315, RightAligned, "DTPicker1"},
    {kind::Label, into<&Form1::Label10>, "Frame3", "截止日期：", 3000, 300, 1140, 315, RightAligned, "DTPicker2"},
    {kind::Label, into<&Form1::Label11>, "Frame3", "操作员：", 120, 780, 1140, 315, RightAligned, "Combo2"},
    {kind::Label, into<&Form1::Label12>, "Frame3", "操作：", 3000, 780, 1140, 315, RightAligned, "Combo3"},
    {kind::Button, into<&Form1::Command8>, "Frame3", "查  询", 7080, 720, 1215, 420, CommandButton},
    {kind::Button, into<&Form1::Command9>, "Frame3", "关  闭", 8520, 720, 1215, 420, CommandButton},
    {kind::Button, into<&Form1::Command10>, "Frame3", "校验", 9960, 720, 1215, 420, CommandButton},
    {kind::Label, into<&Form1::Label13>, "Frame3", "", 7080, 60, 6180, 630},
    {kind::Grid, into<&Form1::DataGrid1>, "Frame3", "操作日志", 120, 1320, kJournalWidth - 660, kJournalHeight - 2280},
};

} // namespace

Form1::Form1(QWidget* parent)
    : ChildForm(WindowId::Operators, parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("操作员维护"));
    setFont(SongTi(9));
    setFormSize(kWidth, kHeight);

    Build(this, kControls);

    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    // The permission is the text as typed: completing "操作" to "操作员" would
    // store a permission the operator did not give.
    Combo1->setCompleter(nullptr);
    Combo2->setEditable(true);
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    // A code is looked for exactly as typed: no completion to a longer one.
    Combo2->setCompleter(nullptr);
    Combo3->addItem(kAll);
    for (JournalAction a : JournalActions())
        Combo3->addItem(JournalActionText(a));
    DataGrid1->setColumns({{QStringLiteral("时间"), Columns::kTime},
                           {QStringLiteral("操作员"), Columns::kOperator},
                           {QStringLiteral("计算机"), Columns::kComputer},
                           {QStringLiteral("操作"), Columns::kAction},
                           {QStringLiteral("数据表"), Columns::kTable},
                           {QStringLiteral("记录号"), Columns::kRowKey},
                           {QStringLiteral("修改前"), Columns::kBefore},
                           {QStringLiteral("修改后"), Columns::kAfter}});
    // Tables by their Chinese names, the values before and after as text
    // to read; the cells keep the stored JSON for the tooltip, copy and export.
    DataGrid1->view()->setItemDelegate(new JournalCellDelegate(DataGrid1->view()));
    {
        QHeaderView* header = DataGrid1->view()->horizontalHeader();
        const int widths[] = {1800, 800, 800, 1900, 900, 700, 3300};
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

    LimitLength(Text1, kTextColumnChars, Columns::kOperatorCode);

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(Command7, &QPushButton::clicked, this, &Form1::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &Form1::Command8_Click);
    connect(Command10, &QPushButton::clicked, this, &Form1::Command10_Click);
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
    m_journalListed = false;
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
    codes.setQuery(Select{QStringLiteral("gl"), {kOperatorCode}, QString(), {}});
    if (codes.refresh())
        codes.forEach({kOperatorCode}, [this](const QSqlRecord& r) { Combo2->addItem(r.value(0).toString()); });
    Combo2->setCurrentText(typed.isEmpty() ? kAll : typed);
}

void Form1::SSTab1_Change(int page)
{
    const bool journal = page == kJournalPage;
    const int width = journal ? kJournalWidth : kWidth;
    const int height = journal ? kJournalHeight : kHeight;
    if (size() != TwipsSize(width, height)) {
        setFormSize(width, height);
        SSTab1->setGeometry(TwipsRect(120, 120, width - 240, height - 240));
        // The frame around a child window has a fixed size of its own.
        if (QWidget* frame = frameWindow(); frame != this) {
            if (frame->layout())
                frame->layout()->activate();
            frame->setFixedSize(frame->sizeHint());
        }
        CenterForm(this);
    }
    if (!journal)
        return;
    fillOperatorCodes();
    // The first time after the window opens, the page lists today's rows
    // (today by the program's clock at both ends) without waiting for
    // "查  询"; afterwards it keeps what the operator chose.
    if (!m_journalListed) {
        m_journalListed = true;
        // The journal's own day: on a server its clock writes the times.
        const QDate today = Journal::StoreToday();
        DTPicker1->setDate(today);
        DTPicker2->setDate(today);
        Command8_Click();
    }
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
    // One pass through the span's rows keeps their keys: the grid's pages
    // are fetched by key (a span long ago is never looked for again among
    // every later row), and a long span shows its first rows at once and
    // its progress (the days reached) until it is counted.
    ProgressBox box(this, QStringLiteral("正在查询操作日志……"), 0, true);
    Adodc1.setProgress({box.callback(), QStringLiteral("时间"), from, to});
    bool ok = false;
    bool kept = false;
    {
        FirstScreen early(Adodc1, DataGrid1);
        ok = Adodc1.refreshColumn(QStringLiteral("id"), [](const QVariant&) {});
        kept = !ok && early.keptAfterFailure();
    }
    Adodc1.setProgress({});
    box.finish();
    // What the grid lists (its printed heading names it).
    if (ok || kept) {
        m_listedFrom = from;
        m_listedTo = to;
        m_listedOperator = code;
        m_listedAction = action;
    }
    if (!ok) {
        // Stopped by the operator: the page keeps what it showed, or the
        // first rows it found.
        if (!Adodc1.cancelled())
            ShowStoreFailure(Adodc1.failure(), StoreAccess::Read, kTitle, this, QStringLiteral("查询失败："));
        return;
    }
    DataGrid1->bind(Adodc1);
    DataGrid1->setCaption(QStringLiteral("查询结果： 共查到") + QString::number(Adodc1.rowCount())
                          + QStringLiteral(" 条记录"));
    showLastHash();
}

// The hash of the journal's last row, to compare with one written down.
void Form1::showLastHash()
{
    QString hash;
    StoreError error;
    if (!LastJournalHash(Database::shared(), &hash, &error))
        Label13->setText(QStringLiteral("最后一行的哈希：（无法读取）"));
    else
        // The hash on a line of its own: the whole of it fits, to be read
        // against one written down (and it can be selected and copied).
        Label13->setText(QStringLiteral("最后一行的哈希：\n") + (hash.isEmpty() ? QStringLiteral("（操作日志是空的）") : hash));
    Label13->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = Label13->font();
    small.setPointSizeF(8);
    Label13->setFont(small);
    Label13->setToolTip(hash);
}

// Walks the journal's chain from its first row: every row follows the one
// before it, or the first that does not is named.
void Form1::Command10_Click()
{
    const JournalCheck check = CheckJournalChain(Database::shared());
    showLastHash();
    ShowMessage(check.text(), kTitle, MsgButtons::Ok,
                check.state == JournalCheck::Follows ? MsgIcon::Information : MsgIcon::Critical);
}

void Form1::Command1_Click()
{
    const QString code = Text1->text();
    Data1.setSource(QStringLiteral("gl"), kOperatorCode, code);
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
            Data1.setValue(kOperatorCode, code);
            Data1.setValue(kOperatorPassword, HashPassword(Text2->text()));
            Data1.setValue(kOperatorRights, PermissionFor(Combo1->currentText()));
            if (Data1.update(JournalAction::OperatorAdded))
                ShowMessage(QStringLiteral("操作员设置成功！"), kTitle);
            else if (Data1.failure().failure == StoreFailure::Duplicate)
                ShowMessage(QStringLiteral("此操作代码已存在！"), kTitle);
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
    Data2.setSource(QStringLiteral("gl"), kOperatorCode, code);
    Data2.refresh();
    if (Data2.failed()) {
        // Not "no such operator": the fields stay for another try.
        ShowStoreFailure(Data2.failure(), StoreAccess::Write, kTitle, this, QStringLiteral("操作员密码更改失败："));
        Text3->setFocus();
        return;
    }
    if (!Data2.hasCurrent() || Data2.field(kOperatorCode).toString() != code) {
        ShowMessage(QStringLiteral("此操作员不存在！"), kTitle);
        Text3->setFocus();
        return;
    }
    if (Text4->text().isEmpty()) {
        ShowMessage(QStringLiteral("请输入旧口令！"), kTitle);
        return;
    }
    if (!passwordMayBeTried(Data2.currentId(), this)) {
        Text4->clear();
        Text5->clear();
        Text3->setFocus();
        return;
    }
    const PasswordCheck check = VerifyPassword(Data2.field(kOperatorPassword), Text4->text());
    if (!check.matches) {
        journalWrongPassword(Data2.currentId(), code, QStringLiteral("操作员维护"));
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
            Data2.setValue(kOperatorPassword, check.upgraded);
            Data2.update(JournalAction::PasswordRehashed);
        }
        return;
    }
    Data2.edit();
    Data2.setValue(kOperatorPassword, HashPassword(Text5->text()));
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
    Data3.setSource(QStringLiteral("gl"), kOperatorCode, code);
    Data3.refresh();
    if (!code.isEmpty()) {
        if (Data3.failed()) {
            ShowStoreFailure(Data3.failure(), StoreAccess::Delete, kTitle, this, QStringLiteral("删除操作员失败："));
        } else if (!Data3.hasCurrent()) {
            ShowMessage(QStringLiteral("此操作不存在！"), kTitle);
        } else if (!passwordMayBeTried(Data3.currentId(), this)) {
            // Said already.
        } else if (!VerifyPassword(Data3.field(kOperatorPassword), Text6->text()).matches) {
            journalWrongPassword(Data3.currentId(), Data3.field(kOperatorCode).toString(),
                                 QStringLiteral("删除操作员"));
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
