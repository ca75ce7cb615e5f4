#include "frmlogon.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CenterForm.h"
#include "Columns.h"
#include "ConnString.h"
#include "FormBuilder.h"
#include "Journal.h"
#include "Keys.h"
#include "LoginLock.h"
#include "MessageBox.h"
#include "Password.h"
#include "ProgramEnd.h"
#include "SharedValues.h"
#include "StoreMessage.h"
#include "Twips.h"

namespace {
const QString kTitle = QStringLiteral("登陆");
using Columns::kOperatorCode;
using Columns::kOperatorPassword;
using Columns::kOperatorRights;

void say(const QString& text)
{
    ShowMessage(text, kTitle, MsgButtons::Ok, MsgIcon::None);
}

// A failed or refused attempt with an operator's code. It is refused whether
// or not its journal row can be written.
void journalFailure(JournalAction action, qint64 key, const QString& code)
{
    Journal::Record({action, QStringLiteral("gl"), key, QString(), Journal::ValuesText({{kOperatorCode, code}})},
                    nullptr);
}

// A code that is no operator's is never written as typed: it may be a
// password typed into the wrong box. The row says only how long it was.
void journalUnknownCode(const QString& typedCode)
{
    Journal::Record({JournalAction::LoginUnknownCode, QStringLiteral("gl"), -1, QString(),
                     Journal::ValuesText({{kOperatorCode, QStringLiteral("未知代码")},
                                          {QStringLiteral("代码长度"), qint64(typedCode.size())}})},
                    nullptr);
}

// The lockout said, with the time it ends.
void sayLocked(const QDateTime& until, bool thisDesk)
{
    say(thisDesk ? QStringLiteral("这台电脑上输入错误的操作员代码次数过多，暂停登录，请于 %1 以后再试。")
                       .arg(until.toString(QStringLiteral("HH:mm")))
                 : QStringLiteral("此操作员登录失败次数过多，已被锁定，请于 %1 以后再试。")
                       .arg(until.toString(QStringLiteral("HH:mm"))));
}
using namespace ui;
using enum ui::Style;

constexpr Control kControls[] = {
    {kind::Label, into<&frmlogon::Label3>, "", "", 240, 120, 2400, 300, Song15 | FitText},
    {kind::Label, into<&frmlogon::Label1>, "", "用户名：", 960, 720, 900, 210, Song105Bold, "Text1"},
    {kind::Label, into<&frmlogon::Label2>, "", "密  码：", 960, 1320, 915, 210, Song105Bold, "Text2"},
    {kind::Line, into<&frmlogon::Text1>, "", "", 2040, 720, 1695, 375},
    {kind::Line, into<&frmlogon::Text2>, "", "", 2040, 1200, 1695, 375, Password},
    {kind::Button, into<&frmlogon::Command1>, "", "确  定", 600, 2160, 1575, 375, EnterPresses},
    {kind::Button, into<&frmlogon::Command2>, "", "退  出", 2880, 2160, 1575, 375, EnterPresses},
};

} // namespace

frmlogon::frmlogon(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmlogon"));
    setWindowTitle(QStringLiteral("登陆"));
    setFixedSize(TwipsSize(5895, 2655));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    Build(this, kControls);
    // The title is the program's, known only at run time.
    Label3->setText(SystemTitle());
    Label3->adjustSize();

    connect(Command1, &QPushButton::clicked, this, &frmlogon::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmlogon::Command2_Click);
    OnEnter(Text1, [this] { Text1_Enter(); });
    OnEnter(Text2, [this] { Text2_Enter(); });
}

void frmlogon::load()
{
    Data1.setDatabase(DatabasePath());
    Data1.setSource(QStringLiteral("gl"));
    Data1.refresh();
    CenterForm(this);
    UserRole.clear();
    Text1->setFocus();
}

// Lookup: the code in Text1 among all operators; true when found.
bool frmlogon::lookUp()
{
    Data1.setSource(QStringLiteral("gl"));
    Data1.refresh();
    Data1.findFirst(kOperatorCode, Text1->text());
    if (Text1->text().isEmpty()) {
        say(QStringLiteral("请输入操作员代码"));
        Text1->setFocus();
        return false;
    }
    if (Data1.failed()) {
        // Not "no such operator": both fields stay for another try.
        ShowStoreFailure(Data1.failure(), StoreAccess::Read, kTitle, this);
        Text1->setFocus();
        return false;
    }
    // Codes guessed on this computer stop every login here for a while, so
    // that which codes exist cannot be tried out.
    const LoginLock::State desk = LoginLock::OfThisDesk();
    if (!desk.read || desk.locked()) {
        if (desk.locked())
            sayLocked(desk.until, true);
        else
            ShowStoreFailure(desk.error, StoreAccess::Read, kTitle, this);
        Text2->clear();
        Text1->setFocus();
        return false;
    }
    if (Data1.noMatch()) {
        journalUnknownCode(Text1->text());
        const LoginLock::State now = LoginLock::OfThisDesk();
        if (now.locked())
            sayLocked(now.until, true);
        else
            say(QStringLiteral("查无此操作员！"));
        Text1->clear();
        Text2->clear();
        Text1->setFocus();
        return false;
    }
    // A locked code is refused before its password is looked at.
    const LoginLock::State lock = LoginLock::OfOperator(Data1.currentId());
    if (!lock.read || lock.locked()) {
        if (lock.locked()) {
            journalFailure(JournalAction::LoginLocked, Data1.currentId(), Data1.field(kOperatorCode).toString());
            sayLocked(lock.until, false);
        } else {
            ShowStoreFailure(lock.error, StoreAccess::Read, kTitle, this);
        }
        Text2->clear();
        Text2->setFocus();
        return false;
    }
    return true;
}

// The typed password against the found row. Failed checks are counted in a
// row over the window's life (any operator); a matching check ends the row.
// The third failure in a row ends the program.
bool frmlogon::checkPassword()
{
    const PasswordCheck check = VerifyPassword(Data1.field(kOperatorPassword), Text2->text());
    if (!check.matches) {
        journalFailure(JournalAction::LoginWrongPassword, Data1.currentId(), Data1.field(kOperatorCode).toString());
        const LoginLock::State lock = LoginLock::OfOperator(Data1.currentId());
        if (lock.locked())
            sayLocked(lock.until, false);
        else
            say(QStringLiteral("密码错误,请重新输入密码!"));
        Text2->clear();
        Text2->setFocus();
        if (++m_failedPasswords >= kMaxFailedPasswords) {
            say(QStringLiteral("密码输入错误,请向系统管理员查询!"));
            EndProgram();
        }
        return false;
    }
    m_failedPasswords = 0;
    if (!check.upgraded.isEmpty()) {
        // A password still stored as typed, or hashed with a lower count than
        // today's, is replaced by a fresh hashed form; if that cannot be
        // stored, the next login tries again.
        Data1.edit();
        Data1.setValue(kOperatorPassword, check.upgraded);
        if (!Data1.update(JournalAction::PasswordRehashed))
            Data1.cancelUpdate();
    }
    return true;
}

// Permission "1" (administrator) or "2" (restricted) lets the operator in;
// any other value, or none, is refused without a word. The login is
// journalled under the operator's code, which every later journal row of
// this run carries; a login whose journal row cannot be written lets nobody in.
void frmlogon::admit(const QString& role)
{
    if (role != QLatin1String("1") && role != QLatin1String("2"))
        return;
    const QString code = Data1.field(kOperatorCode).toString();
    Journal::SetOperator(code);
    StoreError failure;
    if (!Journal::Record({JournalAction::LoggedIn, QStringLiteral("gl"), Data1.currentId(), QString(),
                          Journal::ValuesText({{kOperatorCode, code}, {kOperatorRights, role}})},
                         &failure)) {
        Journal::SetOperator(QString());
        // Both fields stay for another try.
        ShowStoreFailure(failure, StoreAccess::Read, kTitle, this, QStringLiteral("登录失败："));
        Text2->setFocus();
        return;
    }
    UserRole = role == QLatin1String("2") ? QStringLiteral("2") : QString();
    m_done = true;
    emit loggedIn();
    close();
}

void frmlogon::login()
{
    if (!lookUp())
        return;
    if (!checkPassword())
        return;
    admit(Data1.field(kOperatorRights).toString());
}

void frmlogon::Command1_Click()
{
    login();
}

void frmlogon::Text2_Enter()
{
    // The same steps as the button: an unknown permission is refused here too.
    login();
}

void frmlogon::Text1_Enter()
{
    if (lookUp())
        Text2->setFocus();
}

void frmlogon::Command2_Click()
{
    EndProgram();
}

void frmlogon::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!m_done && event->isAccepted()) {
        m_done = true;
        EndProgram();
    }
}
