// The operator maintenance window over a real clgl.mdb: adding, changing a
// password and deleting, with the pages a restricted operator may use, and
// the journal page.
#include <QSqlQuery>
#include <QtTest>

#include "AdminWindows.h"
#include "DataGrid.h"
#include "Database.h"
#include "FileHold.h"
#include "Form1.h"
#include "Journal.h"
#include "JournalCells.h"
#include "PagedQueryModel.h"
#include "QueryControl.h"
#include "Navigation.h"
#include "Password.h"
#include "RecordView.h"
#include "SharedValues.h"
#include "TestFixture.h"
#include "frmlogon.h"

namespace {

// Column names of gl, kept in one place because they are also the keys of the row maps that
// fx.rows("gl") hands back.
const QString kCode = QStringLiteral("管理代码");
const QString kPassword = QStringLiteral("管理密码");
const QString kPermission = QStringLiteral("管理权限");

// The operators every case starts from: two hashed, one stored plain.
void seedOperators(TestFixture& fx)
{
    // Role "1" is what the window stores for "管理员" and "2" for "操作员", so the seed holds one
    // administrator and two operators. The row counts in the cases below start from these three.
    fx.addOperator("admin", "a1", "1");
    fx.addOperator("zhang", "z1", "2");
    // The mixed case of "Li9" lets a case try "li9" against the plain stored password and expect a
    // refusal.
    fx.addOperator("li", "Li9", "2", /*plain=*/true);
}

// The code is compared in C++ and so case by case: "zhang" does not find "ZHANG". A list is
// returned so that a caller can tell no row, one row and a duplicate apart.
QList<QVariantMap> operatorRows(TestFixture& fx, const QString& code)
{
    QList<QVariantMap> out;
    for (const QVariantMap& r : fx.rows("gl"))
        if (r.value(kCode).toString() == code)
            out << r;
    return out;
}

// The main window and the window factories must be in place before show() is asked for the
// operator window. The result is null when show() gives anything but a Form1, so the cases check
// it before using it.
Form1* openForm(TestFixture& fx)
{
    fx.mdi();
    RegisterAdminWindows();
    // A bare ChildForm stands for the dashboard, enough for the close buttons to have a window to
    // go back to.
    Navigation::instance().registerWindow(WindowId::Dashboard, [] { return new ChildForm(WindowId::Dashboard); });
    return qobject_cast<Form1*>(Navigation::instance().show(WindowId::Operators));
}

// Replaces a field's text the way a user would, through events, so that completers and key
// handlers get their say. A failed check in here returns from this helper alone; the calling case
// runs on, already marked as failed.
void typeInto(QWidget* field, const QString& text)
{
    // A combo box is no QLineEdit; the keys have to go to the editor inside it.
    if (auto* combo = qobject_cast<QComboBox*>(field))
        field = combo->lineEdit();
    auto* edit = qobject_cast<QLineEdit*>(field);
    QVERIFY(edit);
    // Text may already be there: Combo1 opens on "操作员", and typing without clearing would add to
    // it.
    edit->clear();
    // Latin text is typed key by key; Chinese arrives through the input method.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(edit, QString(c));
        } else {
            // One commit event for each character, without preedit text before it.
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(edit, &commit);
        }
    }
    // Catches a field that altered the text on the way in, for example by completing or refusing a
    // character. Without it a case would go on with other input than its data row names.
    QCOMPARE(edit->text(), text);
}

// The full text the add page answers with when the permission is neither of the two entries. The
// case below with raw key presses and two rows of operators_data() expect it word for word.
const QString kNoSuchPermission = QStringLiteral("管理权限只能是“管理员”或“操作员”，请在下拉列表中选择。操作员没有添加。");

// Takes combo boxes and line edits, the two kinds of field the page lists hold.
QString textOf(QWidget* field)
{
    if (auto* combo = qobject_cast<QComboBox*>(field))
        return combo->currentText();
    return qobject_cast<QLineEdit*>(field)->text();
}

} // namespace

// To QtTest each private slot is a case, and a slot ending in _data supplies the rows of the slot
// it is named after. Each case builds a TestFixture of its own, so what one case stores or deletes
// is not there for the next.
class OperatorsTest : public QObject {
    Q_OBJECT

private slots:
    void aTypedPermissionIsNotCompletedToAnEntry()
    {
        // Keys that spell the beginning of "操作员" must not become "操作员":
        // any text but the two entries is refused.
        TestFixture fx;
        Form1* w = openForm(fx);
        QVERIFY(w);
        w->SSTab1->setCurrentIndex(0);
        typeInto(w->Text1, "qian");
        typeInto(w->Text2, "q");
        // Combo1 starts with "操作员" in it; emptied first, so that the full entry found later could
        // only come from a completion.
        w->Combo1->lineEdit()->clear();
        // The window is made active and the combo focused before the keys are sent, the state it
        // is in when a user types.
        QApplication::setActiveWindow(w->window());
        w->Combo1->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        // Keys that carry their text, as some input methods deliver them.
        for (const QChar c : QString("操作")) {
            // typeInto() would deliver these characters as input method commits. Here they come as
            // key presses with an unknown key and the character as text, which is another way into
            // the line edit and the one this case is about.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w->Combo1->lineEdit(), &press);
        }
        QCOMPARE(w->Combo1->currentText(), QString("操作"));
        // The click must refuse "操作" as it stands: the message appears, no row "qian" is stored,
        // and the text is still "操作" afterwards, not silently turned into the entry it begins.
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx.messages.texts(), QStringList{kNoSuchPermission});
        QCOMPARE(operatorRows(fx, "qian").size(), 0);
        QCOMPARE(w->Combo1->currentText(), QString("操作"));
    }

    void opening_data()
    {
        // Two roles go through the same steps: a null role, for which all four pages are open, and
        // "2", for which page 1 alone is.
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("restricted");
        QTest::newRow("administrator") << QString() << false;
        QTest::newRow("restricted operator") << QString("2") << true;
    }

    void opening()
    {
        QFETCH(QString, role);
        QFETCH(bool, restricted);
        TestFixture fx;
        seedOperators(fx);
        // The role is shared state outside the form, so it is set before the form opens and
        // decides what to enable.
        UserRole = role;
        Form1* w = openForm(fx);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("操作员维护"));

        QCOMPARE(w->SSTab1->count(), 4);
        QCOMPARE(w->SSTab1->tabText(0), QString("添加操作员"));
        QCOMPARE(w->SSTab1->tabText(1), QString("操作员维护"));
        QCOMPARE(w->SSTab1->tabText(2), QString("删除操作员"));
        QCOMPARE(w->SSTab1->tabText(3), QString("操作日志"));
        // The window opens on page 1, the one page both roles may use, with the focus in its first
        // field.
        QCOMPARE(w->SSTab1->currentIndex(), 1);
        QCOMPARE(w->focusWidget(), w->Text3);

        // Pages 0, 2 and the journal stay on view, greyed, and a click on them opens nothing.
        QCOMPARE(w->SSTab1->isTabEnabled(0), !restricted);
        QCOMPARE(w->SSTab1->isTabEnabled(1), true);
        QCOMPARE(w->SSTab1->isTabEnabled(2), !restricted);
        QCOMPARE(w->SSTab1->isTabEnabled(3), !restricted);
        // The contents of the three pages are checked apart from their tabs: a greyed tab over
        // live controls, or the reverse, would fail here.
        QCOMPARE(w->czygl->isEnabled(), !restricted);
        QCOMPARE(w->Frame2->isEnabled(), !restricted);
        QCOMPARE(w->Frame3->isEnabled(), !restricted);
        QTabBar* bar = w->SSTab1->tabBar();
        // Page 1 is gone back to after each try, so each click starts from the same place. For the
        // restricted role a click on 0, 2 or 3 must leave the index at 1; otherwise the index
        // becomes the page clicked.
        for (int page : {0, 2, 3}) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
            QCOMPARE(w->SSTab1->currentIndex(), restricted ? 1 : page);
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
            QCOMPARE(w->SSTab1->currentIndex(), 1);
        }

        // Combo1 shows "操作员", the second of its two entries.
        QCOMPARE(w->Combo1->currentText(), QString("操作员"));
        QCOMPARE(w->Combo1->currentIndex(), 1);
        QCOMPARE(w->Combo1->count(), 2);
        QCOMPARE(w->Combo1->itemText(0), QString("管理员"));
        QCOMPARE(w->Combo1->itemText(1), QString("操作员"));

        // Passwords show as "*".
        for (QLineEdit* field : {w->Text2, w->Text4, w->Text5, w->Text6}) {
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            field->setText("ab1");
            QCOMPARE(field->displayText(), QString("***"));
            field->clear();
        }

        // Anyone who knows the old password may change it, the restricted operator too.
        typeInto(w->Text3, "admin");
        typeInto(w->Text4, "a1");
        typeInto(w->Text5, "a2");
        QTest::mouseClick(w->Command3, Qt::LeftButton);
        QCOMPARE(fx.messages.texts(), QStringList{"操作员密码更改成功！"});
        // The message alone could be wrong; the stored value has to verify against the new
        // password.
        QVERIFY(VerifyPassword(operatorRows(fx, "admin").value(0).value(kPassword), "a2").matches);
    }

    // An operator's password tried on the change and the delete page counts
    // as a login attempt for that code: each failure is journalled (the
    // code, never the password typed), and the fifth locks the code on the
    // pages and at the login alike, the right password too.
    void pagesCountAsLoginAttempts_data()
    {
        // The same steps run on both pages. The pages differ in the fields and button used and in
        // the message for a wrong password.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("wrong");
        QTest::newRow("操作员维护") << 1 << "旧口令有误，请重新输入！";
        QTest::newRow("删除操作员") << 2 << "密码错误";
    }
    void pagesCountAsLoginAttempts()
    {
        QFETCH(int, page);
        QFETCH(QString, wrong);
        TestFixture fx;
        // The journal's times and "now" come from one clock: the server's on a server.
        fx.setToday(QDate::currentDate());
        seedOperators(fx);
        // The key is read before any attempt; the failure rows in the journal must point to this
        // record.
        const qint64 zhang = operatorRows(fx, "zhang").value(0).value("id").toLongLong();
        Form1* w = openForm(fx);
        QVERIFY(w);
        w->SSTab1->setCurrentIndex(page);
        // Fills in the whole page for each attempt, because a failure empties the password fields,
        // and on the delete page the code as well. Old messages are cleared first, so a check
        // afterwards sees this attempt's message alone. "z2" is always given as the new password,
        // so an attempt cannot fail for want of one.
        auto attempt = [&](const QString& password) {
            fx.messages.clear();
            if (page == 1) {
                typeInto(w->Text3, "zhang");
                typeInto(w->Text4, password);
                typeInto(w->Text5, "z2");
                QTest::mouseClick(w->Command3, Qt::LeftButton);
            } else {
                typeInto(w->Text7, "zhang");
                typeInto(w->Text6, password);
                QTest::mouseClick(w->Command7, Qt::LeftButton);
            }
        };
        // Five attempts, "guess0" to "guess4". The fifth still gets the ordinary message for a
        // wrong password; that the code is locked shows from the sixth attempt on.
        for (int i = 0; i < 5; ++i) {
            attempt("guess" + QString::number(i));
            QCOMPARE(fx.messages.texts(), QStringList{wrong});
        }
        QList<QVariantMap> failures;
        for (const QVariantMap& row : fx.journal())
            if (row.value("操作").toString() == "旧密码错误")
                failures << row;
        QCOMPARE(failures.size(), 5);
        // Each row names the table, the key and the code tried. "guess" is the part all five wrong
        // passwords share, so one search proves that none of them was written down.
        for (const QVariantMap& row : std::as_const(failures)) {
            QCOMPARE(row.value("数据表").toString(), QString("gl"));
            QCOMPARE(row.value("记录号").toLongLong(), zhang);
            QVERIFY2(row.value("修改后").toString().contains("\"zhang\""), qPrintable(row.value("修改后").toString()));
            QVERIFY(!row.value("修改后").toString().contains("guess"));
        }
        // The lock ends 15 minutes after the fifth failure and is told to the minute: a failure at
        // 10:50:30 gives "11:05". The time comes from the journal row, not from a clock read here,
        // which could already be in the next minute. left(19) keeps "yyyy-MM-dd HH:mm:ss" and
        // drops whatever follows the seconds.
        const QString until = QDateTime::fromString(failures.last().value("时间").toString().left(19), "yyyy-MM-dd HH:mm:ss")
                                  .addSecs(15 * 60)
                                  .toString("HH:mm");

        // The right password is now refused too. On the change page "z1" must still verify
        // afterwards, and on the delete page the row must still be there; both are checked
        // whichever page was used.
        attempt("z1");
        QCOMPARE(fx.messages.texts(),
                 QStringList{QString("此操作员的密码核对失败次数过多，已被锁定，请于 %1 以后再试。").arg(until)});
        QCOMPARE(operatorRows(fx, "zhang").size(), 1);
        QVERIFY(VerifyPassword(operatorRows(fx, "zhang").value(0).value(kPassword), "z1").matches);

        fx.messages.clear();
        // The login form has to refuse the same code until the same minute, though none of the
        // failures happened there. Its message differs from that of the pages by its wording.
        frmlogon login;
        login.load();
        login.Text1->setText("zhang");
        login.Text2->setText("z1");
        login.Command1->click();
        QCOMPARE(fx.messages.texts(),
                 QStringList{QString("此操作员登录失败次数过多，已被锁定，请于 %1 以后再试。").arg(until)});
        // Another operator is not held up.
        w->SSTab1->setCurrentIndex(1);
        // The lock belongs to the code, not to the window or the desk: the administrator's
        // password can be changed while "zhang" is locked.
        typeInto(w->Text3, "admin");
        typeInto(w->Text4, "a1");
        typeInto(w->Text5, "a2");
        fx.messages.clear();
        QTest::mouseClick(w->Command3, Qt::LeftButton);
        QCOMPARE(fx.messages.texts(), QStringList{"操作员密码更改成功！"});
    }

    // Copied cells that a spreadsheet would take for a formula are pasted
    // as text (a ' before them); the grid shows them as they are, and a
    // plain number stays a number.
    void copiedCellsAreNoFormulas()
    {
        TestFixture fx;
        // The two lists pair up by position. "+1", "-5" and "+2.5" begin with a sign but are
        // numbers and stay bare; "a=b" stays because its "=" is not in front; "-1+2" and a lone
        // "-" begin with a sign without being numbers and get the quote.
        const QStringList codes{"=1+1", "+1", "-1+2", "@SUM(A1)", "-5", "+2.5", "a=b", "-"};
        const QStringList copied{"'=1+1", "+1", "'-1+2", "'@SUM(A1)", "-5", "+2.5", "a=b", "'-"};
        for (const QString& code : codes) {
            // The journal stores the operator's code as text, so setting it to each sample puts
            // that sample into a cell of the grid.
            Journal::SetOperator(code);
            QVERIFY(Journal::Record({JournalAction::LoggedIn, "gl", 1, QString(), QString()}, nullptr));
        }
        // The journal's operator is not part of this case's fixture, so it is emptied again before
        // the case goes on.
        Journal::SetOperator(QString());
        Form1* w = openForm(fx);
        QVERIFY(w);
        // Turning to the journal page lists today's rows without a search, and the eight rows were
        // recorded just now.
        w->SSTab1->setCurrentIndex(Form1::kJournalPage);
        PagedQueryModel* m = w->DataGrid1->model();
        QCOMPARE(m->rowCount(), codes.size());
        // The column is looked up by its field name, so a change in the order of the grid's
        // columns does not break the case; -1 stands for not found.
        int column = -1;
        for (int c = 0; c < m->columns().size(); ++c)
            if (m->columns().at(c).field == "操作员")
                column = c;
        QVERIFY(column >= 0);
        QStringList shown, pasted;
        for (int row = 0; row < m->rowCount(); ++row) {
            shown << m->data(m->index(row, column)).toString();
            // Cells are copied one at a time: without the clearing, Select would add to the cells
            // chosen in earlier rounds. A single cell comes without a line of headings, and
            // chopped(1) takes off the character that closes it.
            w->DataGrid1->view()->clearSelection();
            w->DataGrid1->view()->selectionModel()->select(m->index(row, column), QItemSelectionModel::Select);
            pasted << w->DataGrid1->selectedText().chopped(1);
        }
        // Newest first.
        QStringList newestFirst = codes, copiedNewestFirst = copied;
        // The samples were recorded in list order, so the last one heads the grid and both
        // expectations are turned round.
        std::reverse(newestFirst.begin(), newestFirst.end());
        std::reverse(copiedNewestFirst.begin(), copiedNewestFirst.end());
        QCOMPARE(shown, newestFirst);
        QCOMPARE(pasted, copiedNewestFirst);
    }

    void closeButtonsShowTheDashboard()
    {
        TestFixture fx;
        // The click unloads the form, so each button gets a newly opened one.
        for (const char* name : {"Command2", "Command5", "Command6"}) {
            Form1* w = openForm(fx);
            QVERIFY(w);
            // Hidden first, so that finding the dashboard shown afterwards is the button's doing.
            Navigation::instance().hide(WindowId::Dashboard);
            auto* button = w->findChild<QPushButton*>(name);
            QVERIFY(button);
            QCOMPARE(button->text(), QString("关  闭"));
            button->click();
            QVERIFY2(!Navigation::instance().isLoaded(WindowId::Operators), name);
            QVERIFY2(Navigation::instance().isShown(WindowId::Dashboard), name);
            // A window given to deleteLater() lives until its event is handled. Handling it here
            // keeps the closed form from still being around when the next round opens another.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void cancelEmptiesTheChangePage()
    {
        TestFixture fx;
        Form1* w = openForm(fx);
        QVERIFY(w);
        typeInto(w->Text3, "zhang");
        typeInto(w->Text4, "z1");
        typeInto(w->Text5, "z2");
        QTest::mouseClick(w->Command4, Qt::LeftButton);
        // The three texts joined are empty only if each of them is.
        QCOMPARE(w->Text3->text() + w->Text4->text() + w->Text5->text(), QString());
        QCOMPARE(fx.messages.count(), 0);
    }

    void operators_data()
    {
        // Each row is one filling-in of a page, one click, and what must then hold of the
        // messages, the fields, the focus and gl. operators() holds the steps; a new situation
        // needs no more than a row here.
        QTest::addColumn<int>("page");            // 0 add, 1 change, 2 delete
        QTest::addColumn<QStringList>("typed");   // the page's fields in order
        QTest::addColumn<QString>("message");     // the one message, or none
        QTest::addColumn<QStringList>("after");   // the page's fields afterwards
        QTest::addColumn<QString>("focus");       // the field with the focus, if given
        QTest::addColumn<bool>("unchanged");      // gl exactly as seeded
        QTest::addColumn<QString>("code");        // the row to look at afterwards
        QTest::addColumn<bool>("exists");
        // This column and the two passwords after it describe the row named by the code. They are
        // not read when that row should be absent, so such rows carry none and empty texts.
        QTest::addColumn<QVariant>("role");
        QTest::addColumn<QString>("good");        // verifies against the stored form
        QTest::addColumn<QString>("bad");         // does not
        // The whole of gl after the click: 3 as seeded or after a refusal, 4 after an addition, 2
        // after a deletion.
        QTest::addColumn<int>("rows");

        const QVariant none;
        const QVariant one("1"), two("2");
        const QStringList empty2{"", ""}, empty3{"", "", ""};

        // Adding.
        QTest::newRow("add operator") << 0 << QStringList{"wang", "w1", "操作员"} << "操作员设置成功！"
                                      << QStringList{"", "", "操作员"} << "Text1" << false << "wang" << true
                                      << two << "w1" << "W1" << 4;
        // "管理员" is stored as "1". After a success the code and password are emptied and the
        // permission stays, ready for the next operator of the same kind.
        QTest::newRow("add administrator") << 0 << QStringList{"chen", "c1", "管理员"} << "操作员设置成功！"
                                           << QStringList{"", "", "管理员"} << "Text1" << false << "chen" << true
                                           << one << "c1" << "c2" << 4;
        // A permission that is neither entry would make an operator who can
        // never log in: refused, with code and password kept for another try.
        QTest::newRow("add other permission text") << 0 << QStringList{"zhao", "q", "超级用户"} << kNoSuchPermission
                                                   << QStringList{"zhao", "q", "超级用户"} << "Combo1" << true
                                                   << "zhao" << false << none << "" << "" << 3;
        // The text is compared as typed, without trimming: one space after "管理员" is enough for a
        // refusal.
        QTest::newRow("add entry with a trailing space") << 0 << QStringList{"zhao", "q", "管理员 "}
                                                         << kNoSuchPermission << QStringList{"zhao", "q", "管理员 "}
                                                         << "Combo1" << true << "zhao" << false << none << "" << ""
                                                         << 3;
        // An empty password is allowed and is stored in hashed form like any other; it then
        // verifies against "" and not against a single space.
        QTest::newRow("add empty password") << 0 << QStringList{"sun", "", "操作员"} << "操作员设置成功！"
                                            << QStringList{"", "", "操作员"} << "Text1" << false << "sun" << true
                                            << two << "" << " " << 4;
        // The code decides, whatever the other fields say: "zhang" keeps permission "2" and
        // password "z1", although "管理员" and "x" were typed.
        QTest::newRow("add existing code") << 0 << QStringList{"zhang", "x", "管理员"} << "此操作代码已存在！"
                                           << QStringList{"", "", "管理员"} << "Text1" << true << "zhang" << true
                                           << two << "z1" << "x" << 3;
        // Codes that differ in case are different operators, so "ZHANG" is a fourth row next to
        // "zhang", with a password of its own.
        QTest::newRow("add code in another case") << 0 << QStringList{"ZHANG", "x", "操作员"} << "操作员设置成功！"
                                                  << QStringList{"", "", "操作员"} << "Text1" << false << "ZHANG"
                                                  << true << two << "x" << "z1" << 4;
        // Without a code the click stores nothing and says nothing, but it still empties the
        // password and puts the focus back on the code.
        QTest::newRow("add empty code") << 0 << QStringList{"", "x", "操作员"} << ""
                                        << QStringList{"", "", "操作员"} << "Text1" << true << "" << false
                                        << none << "" << "" << 3;

        // Changing a password.
        QTest::newRow("change unknown code") << 1 << QStringList{"nobody", "z1", "n"} << "此操作员不存在！"
                                             << QStringList{"nobody", "z1", "n"} << "Text3" << true << "zhang"
                                             << true << two << "z1" << "n" << 3;
        // The change page tells the case of a code apart just as the add page does. "ZHANG" is not
        // seeded, so it is unknown, and what was typed is left for correcting.
        QTest::newRow("change code in another case") << 1 << QStringList{"ZHANG", "z1", "n"} << "此操作员不存在！"
                                                     << QStringList{"ZHANG", "z1", "n"} << "Text3" << true
                                                     << "zhang" << true << two << "z1" << "n" << 3;
        // A missing old password is asked for before anything is checked against the store; the
        // fields keep their text.
        QTest::newRow("change empty old") << 1 << QStringList{"zhang", "", "n"} << "请输入旧口令！"
                                          << QStringList{"zhang", "", "n"} << "" << true << "zhang" << true << two
                                          << "z1" << "n" << 3;
        // After a wrong old password both password fields are emptied and the code is kept, with
        // the focus where the next try begins.
        QTest::newRow("change wrong old") << 1 << QStringList{"zhang", "z2", "n"} << "旧口令有误，请重新输入！"
                                          << QStringList{"zhang", "", ""} << "Text4" << true << "zhang" << true
                                          << two << "z1" << "n" << 3;
        // A password stored plain is compared with regard to case as well: "li9" is not "Li9". A
        // failed try leaves the plain form as it was.
        QTest::newRow("change plain old in another case") << 1 << QStringList{"li", "li9", "n"}
                                                          << "旧口令有误，请重新输入！" << QStringList{"li", "", ""}
                                                          << "Text4" << true << "li" << true << two << "Li9"
                                                          << "n" << 3;
        // The old password was accepted: its low-count form is made again with today's count.
        QTest::newRow("change empty new, low count upgraded") << 1 << QStringList{"zhang", "z1", ""} << ""
                                                              << QStringList{"zhang", "z1", ""} << "" << false
                                                              << "zhang" << true << two << "z1" << "" << 3;
        // After a success all three fields are empty, "z2" verifies and "z1" no longer does.
        QTest::newRow("change") << 1 << QStringList{"zhang", "z1", "z2"} << "操作员密码更改成功！" << empty3 << ""
                                << false << "zhang" << true << two << "z2" << "z1" << 3;
        // The right old password is enough to replace a plain stored one by its hashed form, even
        // when no new password is given. The password itself stays "Li9", and no message appears.
        QTest::newRow("change plain stored, empty new upgrades it") << 1 << QStringList{"li", "Li9", ""} << ""
                                                                    << QStringList{"li", "Li9", ""} << "" << false
                                                                    << "li" << true << two << "Li9" << "li9" << 3;
        QTest::newRow("change plain stored") << 1 << QStringList{"li", "Li9", "L2"} << "操作员密码更改成功！"
                                             << empty3 << "" << false << "li" << true << two << "L2" << "Li9" << 3;

        // Deleting.
        QTest::newRow("delete unknown code") << 2 << QStringList{"nobody", "x"} << "此操作不存在！" << empty2
                                             << "Text7" << true << "nobody" << false << none << "" << "" << 3;
        // Unlike the change page, the delete page empties the code too after a wrong password.
        QTest::newRow("delete wrong password") << 2 << QStringList{"zhang", "z2"} << "密码错误" << empty2 << "Text7"
                                               << true << "zhang" << true << two << "z1" << "z2" << 3;
        QTest::newRow("delete") << 2 << QStringList{"zhang", "z1"} << "删除操作员成功！" << empty2 << "Text7"
                                << false << "zhang" << false << none << "" << "" << 2;
        QTest::newRow("delete plain stored") << 2 << QStringList{"li", "Li9"} << "删除操作员成功！" << empty2
                                             << "Text7" << false << "li" << false << none << "" << "" << 2;
        // The seed's one administrator can be deleted with its own password, which leaves the two
        // rows of role "2".
        QTest::newRow("delete the logged-in administrator") << 2 << QStringList{"admin", "a1"}
                                                            << "删除操作员成功！" << empty2 << "Text7" << false
                                                            << "admin" << false << none << "" << "" << 2;
        // An empty code ends without a message and without a deletion, but the fields are emptied
        // as after the other outcomes of this page.
        QTest::newRow("delete empty code") << 2 << QStringList{"", "x"} << "" << empty2 << "Text7" << true << ""
                                           << false << none << "" << "" << 3;
    }

    void operators()
    {
        QFETCH(int, page);
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        QFETCH(QString, focus);
        QFETCH(bool, unchanged);
        QFETCH(QString, code);
        QFETCH(bool, exists);
        QFETCH(QVariant, role);
        QFETCH(QString, good);
        QFETCH(QString, bad);
        QFETCH(int, rows);

        TestFixture fx;
        seedOperators(fx);
        // Taken before the window opens, so that anything the window writes, be it on opening or
        // on the click, shows up in the comparison below.
        const QList<QVariantMap> seeded = fx.rows("gl");
        Form1* w = openForm(fx);
        QVERIFY(w);
        w->SSTab1->setCurrentIndex(page);

        // The order in each list is the order of the typed and after columns. On the delete page
        // the code is Text7 and the password Text6, so the numbers run backwards there.
        const QList<QList<QWidget*>> fields{{w->Text1, w->Text2, w->Combo1},
                                            {w->Text3, w->Text4, w->Text5},
                                            {w->Text7, w->Text6}};
        const QList<QPushButton*> actions{w->Command1, w->Command3, w->Command7};
        const QList<QWidget*>& pageFields = fields.at(page);
        // Guards the data: a row with too few or too many texts for its page (3, 3 and 2 fields)
        // fails here and not with an index out of range.
        QCOMPARE(typed.size(), pageFields.size());
        for (int i = 0; i < typed.size(); ++i)
            typeInto(pageFields.at(i), typed.at(i));
        QTest::mouseClick(actions.at(page), Qt::LeftButton);

        // The list must be exact, so a second message fails the case as surely as a missing one;
        // an empty message column means complete silence.
        QCOMPARE(fx.messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        for (const MessageRequest& m : fx.messages.messages())
            QCOMPARE(m.title, QString("系统管理"));
        QStringList now;
        for (QWidget* f : pageFields)
            now << textOf(f);
        QCOMPARE(now, after);
        // An empty focus column means that the row makes no claim about the focus.
        if (!focus.isEmpty())
            QCOMPARE(w->focusWidget() ? w->focusWidget()->objectName() : QString(), focus);

        // Whole rows are compared, stored passwords included. A password silently hashed again
        // would be found here although it still verifies.
        if (unchanged)
            QCOMPARE(fx.rows("gl"), seeded);
        QCOMPARE(fx.count("gl"), rows);
        const QList<QVariantMap> found = operatorRows(fx, code);
        QCOMPARE(found.size(), exists ? 1 : 0);
        if (!exists)
            return;
        const QVariantMap row = found.first();
        if (role.isNull())
            QVERIFY2(row.value(kPermission).isNull(), qPrintable(row.value(kPermission).toString()));
        else
            QCOMPARE(row.value(kPermission).toString(), role.toString());
        const QVariant stored = row.value(kPassword);
        // Three situations for the stored form. If the click wrote to gl, the row must carry the
        // current iteration count; if it did not, the seeded rows other than "li" must still be in
        // hashed form; "li" is then still plain, and only the two checks below apply to it.
        if (!unchanged)   // what the window writes carries today's count
            QCOMPARE(HashedFormIterations(stored.toString()), kPasswordIterations);
        else if (code != "li")
            QVERIFY2(stored.toString().startsWith("pbkdf2-sha256$"), qPrintable(stored.toString()));
        QVERIFY(VerifyPassword(stored, good).matches);
        // A check that accepted any password would pass the line above; the password that must
        // fail rules that out.
        QVERIFY(!VerifyPassword(stored, bad).matches);
    }

    // Each change of an operator leaves one journal row with the operator
    // logged in, the row's key and its values; a password only as "已设置",
    // "已更改", never the password or its stored form.
    void eachChangeIsJournalled_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("code");     // the row concerned
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Compared with the journal as text, so the order of the keys counts as well as their
        // values.
        const QString zhang = R"({"管理代码":"zhang","管理密码":"已设置","管理权限":"2"})";
        QTest::newRow("add") << 0 << QStringList{"wang", "w1", "管理员"} << "wang" << "添加操作员" << ""
                             << R"({"管理代码":"wang","管理密码":"已设置","管理权限":"1"})";
        // The stored form of a low count is not first stored anew: one row.
        QTest::newRow("change a password") << 1 << QStringList{"zhang", "z1", "z2"} << "zhang" << "修改密码" << zhang
                                           << R"({"管理代码":"zhang","管理密码":"已更改","管理权限":"2"})";
        // The old password is right and no new one is given, so what is journalled is the new
        // storing, under an action of its own. "已更改" here marks the stored form as changed; the
        // password is the same.
        QTest::newRow("stored anew, no new password") << 1 << QStringList{"li", "Li9", ""} << "li" << "密码重新加密"
                                                      << R"({"管理代码":"li","管理密码":"已设置","管理权限":"2"})"
                                                      << R"({"管理代码":"li","管理密码":"已更改","管理权限":"2"})";
        // A deletion has values before and none after, the reverse of an addition.
        QTest::newRow("delete") << 2 << QStringList{"zhang", "z1"} << "zhang" << "删除操作员" << zhang << "";
    }
    void eachChangeIsJournalled()
    {
        QFETCH(int, page);
        QFETCH(QStringList, typed);
        QFETCH(QString, code);
        QFETCH(QString, action);
        QFETCH(QString, before);
        QFETCH(QString, after);
        TestFixture fx;
        seedOperators(fx);
        // Kept because a deleted operator can no longer be found in gl when its key is looked up
        // below.
        const QList<QVariantMap> seeded = fx.rows("gl");
        Journal::SetOperator("admin");
        Form1* w = openForm(fx);
        QVERIFY(w);
        w->SSTab1->setCurrentIndex(page);
        const QList<QList<QWidget*>> fields{{w->Text1, w->Text2, w->Combo1},
                                            {w->Text3, w->Text4, w->Text5},
                                            {w->Text7, w->Text6}};
        for (int i = 0; i < typed.size(); ++i)
            typeInto(fields.at(page).at(i), typed.at(i));
        const QList<QPushButton*> actions{w->Command1, w->Command3, w->Command7};
        QTest::mouseClick(actions.at(page), Qt::LeftButton);

        // Both the seeded rows and the present ones are searched: "wang" is in gl only after the
        // click, and the deleted "zhang" only in the seeded list.
        qint64 key = -1;
        for (const QVariantMap& r : seeded + fx.rows("gl"))
            if (r.value(kCode).toString() == code)
                key = r.value("id").toLongLong();
        const QList<QVariantMap> journal = fx.journal();
        QCOMPARE(journal.size(), 1);
        const QVariantMap row = journal.first();
        QCOMPARE(row["操作员"].toString(), QString("admin"));
        QCOMPARE(row["计算机"].toString(), Journal::Desk());
        // The day by the journal's clock (the server's on a server).
        QCOMPARE(row["时间"].toString().left(10), Journal::StoreToday().toString(Qt::ISODate));
        QCOMPARE(row["操作"].toString(), action);
        QCOMPARE(row["数据表"].toString(), QString("gl"));
        QCOMPARE(row["记录号"].toLongLong(), key);
        QCOMPARE(row["修改前"].toString(), before);
        // A NULL also reads as an empty text, so the comparison above cannot tell the two. Where
        // there are no values the column must be NULL, and this checks it.
        QCOMPARE(row["修改前"].isNull(), before.isEmpty());
        QCOMPARE(row["修改后"].toString(), after);
        QCOMPARE(row["修改后"].isNull(), after.isEmpty());
        // Emptied again so that the cases after this one do not record under "admin".
        Journal::SetOperator(QString());
    }

    // The journal page: a span of days (the last one whole), one operator
    // code or all, one action or all; newest first, with a count.
    void journalPageFilters_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<qint64>>("keys");   // 记录号 of the rows listed, in order
        const QDate d8(2006, 11, 8), d9(2006, 11, 9), d10(2006, 11, 10);
        QTest::newRow("today, all") << d10 << d10 << "全部" << "全部" << QList<qint64>{6, 5, 4};
        // The six rows carry the keys 1 to 6 in order of time, so newest first reads 6 down to 1.
        // Row 7 lies at midnight after the last day and must appear in none of the lists.
        QTest::newRow("three days, all") << d8 << d10 << "全部" << "全部" << QList<qint64>{6, 5, 4, 3, 2, 1};
        // Both ends of a day count: key 2 is at 00:00:00 and key 3 at 23:59:59 of the ninth, while
        // key 1, a second before, and key 4, a second after, stay out.
        QTest::newRow("the ninth to its last second") << d9 << d9 << "全部" << "全部" << QList<qint64>{3, 2};
        QTest::newRow("one operator") << d8 << d10 << "zhang" << "全部" << QList<qint64>{5, 3, 1};
        // "ghost" has a journal row but no row in gl. Such a code is not among those offered and
        // has to work when typed in.
        QTest::newRow("a code no operator has") << d8 << d10 << "ghost" << "全部" << QList<qint64>{6};
        // The action must match whole: key 5, "删除交费记录", contains "交费" and is not listed.
        QTest::newRow("one action") << d8 << d10 << "全部" << "交费" << QList<qint64>{4, 3};
        QTest::newRow("operator and action") << d8 << d10 << "zhang" << "交费" << QList<qint64>{3};
        QTest::newRow("empty code means all") << d10 << d10 << "" << "全部" << QList<qint64>{6, 5, 4};
        // The one row of the eighth belongs to "zhang", so asking for "li" on that day lists none
        // of the six.
        QTest::newRow("nothing") << d8 << d8 << "li" << "全部" << QList<qint64>{};
    }
    void journalPageFilters()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, code);
        QFETCH(QString, action);
        QFETCH(QList<qint64>, keys);
        TestFixture fx;
        seedOperators(fx);
        const QList<QStringList> journal{{"2006-11-08 23:59:59", "zhang", "登录"},
                                         {"2006-11-09 00:00:00", "admin", "登录"},
                                         {"2006-11-09 23:59:59", "zhang", "交费"},
                                         {"2006-11-10 00:00:00", "admin", "交费"},
                                         {"2006-11-10 08:00:00", "zhang", "删除交费记录"},
                                         {"2006-11-10 09:00:00", "ghost", "登录失败：无此操作员"}};
        // The key is i + 1, so the place of a row in the list above can be read off the expected
        // keys.
        for (int i = 0; i < journal.size(); ++i)
            fx.insert("rz", {{"时间", journal[i][0]}, {"操作员", journal[i][1]}, {"操作", journal[i][2]},
                             {"记录号", i + 1}});
        fx.insert("rz", {{"时间", "2006-11-11 00:00:00"}, {"操作员", "zhang"}, {"操作", "登录"}, {"记录号", 7}});
        Form1* w = openForm(fx);
        QVERIFY(w);
        w->SSTab1->setCurrentIndex(Form1::kJournalPage);
        // The journal's today (the server's clock on a server).
        QCOMPARE(w->DTPicker1->date(), Journal::StoreToday());
        QCOMPARE(w->DTPicker2->date(), Journal::StoreToday());
        QCOMPARE(w->Combo2->currentText(), QString("全部"));
        QCOMPARE(w->Combo3->currentText(), QString("全部"));
        // The codes of the operators in gl are offered; others can be typed.
        QVERIFY(w->Combo2->findText("zhang") > 0);
        // findText() gives -1 for a missing text, and index 0 would be the first entry; greater
        // than 0 rules out both.
        QCOMPARE(w->Combo3->findText("交费") > 0, true);

        w->DTPicker1->setDate(from);
        w->DTPicker2->setDate(to);
        // The code is set as text because it need not be in the list; the action is chosen by its
        // index, since it has to be one of the entries.
        w->Combo2->setCurrentText(code);
        w->Combo3->setCurrentIndex(w->Combo3->findText(action));
        QTest::mouseClick(w->Command8, Qt::LeftButton);
        QCOMPARE(fx.messages.count(), 0);
        QList<qint64> listed;
        int seeds = 0;   // the store's rows of the fixture's own seeds (operators added outside the program)
        PagedQueryModel* m = w->DataGrid1->model();
        for (int row = 0; row < m->rowCount(); ++row) {
            // The operators seeded above leave journal rows of their own, marked "程序外添加". They are
            // kept out of the comparison of keys but counted, because the caption counts them too.
            if (m->rawValue(row, "操作").toString() == "程序外添加")
                ++seeds;
            else
                listed << m->rawValue(row, "记录号").toLongLong();
        }
        QCOMPARE(listed, keys);
        QCOMPARE(w->DataGrid1->caption(), QString("查询结果： 共查到%1 条记录").arg(keys.size() + seeds));
    }

    // A long span: its first rows (the newest) are on show before the count
    // ends, the days reached are told as they grow, and a stop keeps the
    // rows found so far. Rows before and after the span stay out, and the
    // grid's pages are the span's rows, newest first.
    void aLongJournalSpanShowsItsFirstRows_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("to the end") << false;
        QTest::newRow("stopped") << true;
    }
    void aLongJournalSpanShowsItsFirstRows()
    {
        QFETCH(bool, stop);
        TestFixture fx;
        const QDate first(2006, 3, 1);
        QList<qint64> inSpan;   // 记录号 of the span's rows, newest first
        // One transaction round the 1200 inserts spares a commit for each of them.
        QVERIFY(fx.exec("BEGIN"));
        for (int i = 0; i < 1200; ++i) {
            // Ten days before the span, forty in it, ten after.
            const QDate day = first.addDays(i / 20 - 10);
            // Twenty rows a day over sixty days: i = 0 falls on 2006-02-19, i = 200 on the first
            // day of the span and i = 999 on its last, 2006-04-09. The hours run from 08 to 17
            // twice within a day, so the order expected later follows the order of insertion, not
            // the clock time.
            fx.insert("rz", {{"时间", day.toString(Qt::ISODate) + QString(" %1:00:00").arg(8 + i % 10)},
                             {"操作员", "zhang"}, {"操作", "交费"}, {"记录号", i}});
            // Takes in i = 200 to 999, 800 rows; prepending leaves 999 in front, the order in
            // which the grid must show them.
            if (day >= first && day <= first.addDays(39))
                inSpan.prepend(i);
        }
        QVERIFY(fx.exec("COMMIT"));
        Form1* w = openForm(fx);
        QVERIFY(w);
        w->SSTab1->setCurrentIndex(Form1::kJournalPage);
        w->DTPicker1->setDate(first);
        w->DTPicker2->setDate(first.addDays(39));
        SetFirstScreenAfterForTests(0);
        SetPassStretchForTests(100);
        PagedQueryModel* m = w->DataGrid1->model();
        // At each binding of the grid: whether the count was done.
        QList<bool> countedAtBind;
        // The model is reset each time a result is bound to the grid, and whether the count had
        // finished can be asked only at that moment. Connected after the page was opened, so that
        // the page's own first listing is not noted.
        connect(m, &QAbstractItemModel::modelReset, this, [&] {
            countedAtBind << (m->result() && m->result()->counted());
        });
        fx.progress.clear();
        // Asks for the stop in advance, since the click below returns only when the search is
        // over.
        if (stop)
            fx.progress.cancelNextAt(0);
        QTest::mouseClick(w->Command8, Qt::LeftButton);
        // Both settings reach beyond this case. They are put back before the first check, because
        // a failing check returns at once and would leave them to the cases that follow.
        SetFirstScreenAfterForTests(-1);
        SetPassStretchForTests(0);
        QCOMPARE(fx.messages.count(), 0);
        QCOMPARE(fx.progress.count(), 1);
        const ProgressTask& task = fx.progress.tasks().first();
        QVERIFY(task.finished);
        QCOMPARE(task.cancelled, stop);
        // The first screen, before the count, then (not stopped) the list.
        QCOMPARE(countedAtBind, stop ? QList<bool>({false}) : QList<bool>({false, true}));
        if (stop) {
            // The newest rows of the span.
            QCOMPARE(m->rowCount(), 256);
            // With 256 rows on show the keys run from 999 down to 744, which is inSpan.at(255).
            QCOMPARE(m->rawValue(0, "记录号").toLongLong(), inSpan.first());
            QCOMPARE(m->rawValue(255, "记录号").toLongLong(), inSpan.at(255));
            QCOMPARE(w->DataGrid1->caption(), QString("查询结果： 统计未完成，已列出前256 条记录"));
            return;
        }
        // Progress is told in days, not rows: the span has 40 of them, and the last report must
        // have reached them all.
        QCOMPARE(task.total, qint64(40));
        QVERIFY(!task.done.isEmpty());
        QCOMPARE(task.done.last(), qint64(40));
        // Reports may repeat a number but must not fall back.
        for (int i = 1; i < task.done.size(); ++i)
            QVERIFY2(task.done[i] >= task.done[i - 1], qPrintable(QString("reports %1").arg(task.done.size())));
        QCOMPARE(w->DataGrid1->caption(), QString("查询结果： 共查到%1 条记录").arg(inSpan.size()));
        // Fetches until the model has no more to give, so that all 800 rows are compared in order.
        while (m->canFetchMore({}))
            m->fetchMore({});
        QList<qint64> listed;
        for (int row = 0; row < m->rowCount(); ++row)
            listed << m->rawValue(row, "记录号").toLongLong();
        QCOMPARE(listed, inSpan);
    }

    // Opened, the journal page lists today's rows at once (today at both
    // ends, by the program's clock), newest first, the tables by their
    // Chinese names and the values as text to read; the cells keep the
    // stored JSON for the tooltip and the copy.
    void journalPageOpensOnTodayReadably()
    {
        TestFixture fx(QDate(2006, 11, 12));
        fx.addPractitioner("B2", "李四", {{"出生年月", QDate(1981, 1, 1)}});
        const qint64 old = fx.addPayment("B2", QDate(2006, 8, 12), QDate(2006, 11, 12), 270);
        // Today is the journal's (the server's on a server): rows of the
        // day before and the day after it.
        const QDate today = Journal::StoreToday();
        // These two rows lie one second before today and exactly at its end. A page opened on
        // today must show neither.
        fx.insert("rz", {{"时间", today.addDays(-1).toString(Qt::ISODate) + " 23:59:59"}, {"操作员", "admin"}, {"操作", "登录"}});
        fx.insert("rz", {{"时间", today.addDays(1).toString(Qt::ISODate) + " 00:00:00"}, {"操作员", "admin"}, {"操作", "登录"}});
        Journal::SetOperator("admin");
        // Three changes made through the program: a name amended, a payment added, an older
        // payment deleted. Their order matters, since the expected texts below list them newest
        // first.
        RecordView v;
        v.setSource("cyry");
        QVERIFY(v.findFirst("牌证号", "B2"));
        v.edit();
        v.setValue("姓名", "李五");
        QVERIFY2(v.update(JournalAction::PractitionerAmended), qPrintable(v.lastError()));
        v.setSource("sf");
        v.addNew();
        v.setText("牌证号", "B2");
        v.setValue("姓名", "李五");
        v.setValue("交纳日期", QDate(2006, 11, 12));
        v.setValue("有效日期", QDate(2007, 2, 12));
        v.setText("租金", "270");
        v.setText("罚金", "0");
        v.setValue("合计", 270.0);
        v.setText("标记", "1");
        QVERIFY2(v.update(JournalAction::PaymentRecorded), qPrintable(v.lastError()));
        // The view stands on the payment just added; the one to delete is found by the key kept
        // from the seeding.
        QVERIFY(v.moveToKey(old));
        QVERIFY2(v.deleteCurrent(JournalAction::PaymentDeleted), qPrintable(v.lastError()));
        Journal::SetOperator(QString());

        Form1* w = openForm(fx);
        QVERIFY(w);
        // A date that is not today, so that finding today after the page opens proves that opening
        // sets it.
        w->DTPicker1->setDate(QDate(2006, 1, 1));   // left from before; opening sets today
        w->SSTab1->setCurrentIndex(Form1::kJournalPage);
        QCOMPARE(w->DTPicker1->date(), today);
        QCOMPARE(w->DTPicker2->date(), today);
        QCOMPARE(fx.messages.count(), 0);
        // The program's three rows, then the store's two of the fixture's
        // seeds (a practitioner and a payment added outside the program).
        QCOMPARE(w->DataGrid1->caption(), QString("查询结果： 共查到5 条记录"));

        PagedQueryModel* m = w->DataGrid1->model();
        // The readable text comes from the delegate, not from the model, so the two are asked
        // separately below.
        auto* cells = qobject_cast<JournalCellDelegate*>(w->DataGrid1->view()->itemDelegate());
        QVERIFY(cells);
        auto column = [m](const QString& field) {
            for (int c = 0; c < m->columns().size(); ++c)
                if (m->columns().at(c).field == field)
                    return c;
            return -1;
        };
        const int table = column("数据表"), before = column("修改前"), after = column("修改后");
        // An added or deleted record is shown with all its values, an amended one with its full
        // state before and, after, just the change as "李四 → 李五". Dates lose their leading zeros,
        // and a side without values is empty.
        const QList<QStringList> shown{
            {"删除交费记录", "交费记录",
             "牌证号：B2；交纳日期：2006-8-12；有效日期：2006-11-12；租金：270；罚金：0；合计：270；标记：1；折旧：180；"
             "管理：90；收据号：1",
             ""},
            {"交费", "交费记录", "",
             "牌证号：B2；姓名：李五；交纳日期：2006-11-12；有效日期：2007-2-12；租金：270；罚金：0；合计：270；标记：1；收据号：2"},
            {"修改从业人员", "从业人员", "牌证号：B2；姓名：李四；出生年月：1981-1-1", "姓名：李四 → 李五"}};
        QCOMPARE(m->rowCount(), shown.size() + 2);
        QCOMPARE(m->rawValue(shown.size(), "操作").toString(), QString("程序外添加"));
        const QList<QVariantMap> stored = fx.journal();
        for (int row = 0; row < shown.size(); ++row) {
            // fx.journal() lists oldest first and the grid newest first: grid row 0 is the last
            // stored row and grid row 2 the third from the end.
            const QVariantMap& r = stored.at(stored.size() - 1 - row);
            QCOMPARE(m->rawValue(row, "操作").toString(), shown[row][0]);
            QCOMPARE(cells->shownText(m->index(row, table)), shown[row][1]);
            QCOMPARE(cells->shownText(m->index(row, before)), shown[row][2]);
            QCOMPARE(cells->shownText(m->index(row, after)), shown[row][3]);
            // The stored JSON stays in the model: the tooltip, the copy, the export.
            QCOMPARE(m->data(m->index(row, table), Qt::ToolTipRole).toString(), r["数据表"].toString());
            QCOMPARE(m->data(m->index(row, before), Qt::ToolTipRole).toString(), r["修改前"].toString());
            QCOMPARE(m->data(m->index(row, after), Qt::ToolTipRole).toString(), r["修改后"].toString());
        }
        QVERIFY(stored.last()["修改前"].toString().startsWith("{\"牌证号\":\"B2\""));
        w->DataGrid1->view()->selectRow(2);
        const QStringList copied = w->DataGrid1->selectedText().split('\n');
        QCOMPARE(copied.value(1).section('\t', after, after), stored.at(stored.size() - 3)["修改后"].toString());
        QCOMPARE(copied.value(1).section('\t', table, table), QString("cyry"));

        // Back on the page, the operator's own span stays.
        w->DTPicker1->setDate(today.addDays(-1));
        // The span now begins a day earlier, which adds the row at 23:59:59 yesterday to the five;
        // the row at midnight tomorrow stays out.
        QTest::mouseClick(w->Command8, Qt::LeftButton);
        QCOMPARE(w->DataGrid1->caption(), QString("查询结果： 共查到6 条记录"));
        // Leaving the page and coming back must not set today again: the date chosen and the six
        // rows remain.
        w->SSTab1->setCurrentIndex(1);
        w->SSTab1->setCurrentIndex(Form1::kJournalPage);
        QCOMPARE(w->DTPicker1->date(), today.addDays(-1));
        QCOMPARE(w->DataGrid1->caption(), QString("查询结果： 共查到6 条记录"));
    }

    // "校验" walks the journal's chain and says so; the page shows the last
    // row's hash. A row changed behind the guard's back is named.
    void journalPageChecksTheChain()
    {
        TestFixture fx;
        Journal::SetOperator("admin");
        // Three rows are the least in which one can be changed in the middle, with a row on either
        // side.
        for (int i = 0; i < 3; ++i)
            QVERIFY(Journal::Record({JournalAction::LoggedIn, "gl", i, {}, {}}, nullptr));
        Journal::SetOperator(QString());
        const QList<QVariantMap> rows = fx.rows("rz");
        // fx.rows gives the rows in the order they were recorded, so the hash of the last one is
        // the end of the chain, the value the page and the message must show.
        const QString last = rows.last()["哈希"].toString();
        QCOMPARE(last.size(), 64);
        Form1* w = openForm(fx);
        QVERIFY(w);
        w->SSTab1->setCurrentIndex(Form1::kJournalPage);
        QVERIFY2(w->Label13->text().endsWith(last), qPrintable(w->Label13->text()));
        QCOMPARE(w->Command10->text(), QString("校验"));
        QTest::mouseClick(w->Command10, Qt::LeftButton);
        QCOMPARE(fx.messages.count(), 1);
        // The message for an intact chain has to give the outcome, the number of rows walked and
        // the closing hash.
        QVERIFY2(fx.messages.last().text.contains("校验通过") && fx.messages.last().text.contains("共 3 行")
                     && fx.messages.last().text.contains(last),
                 qPrintable(fx.messages.last().text));

        // The second row changed by whoever can lift the guard, and the guard put back.
        const qint64 second = rows.at(1)["id"].toLongLong();
        // A trigger on rz refuses updates, so it has to be out of the way for the change. The
        // server can switch it off and on. SQLite has no such switch: the trigger's own text is
        // read, the trigger dropped, and the same text run again to put it back.
        if (TestFixture::onServer()) {
            QVERIFY(fx.exec("ALTER TABLE rz DISABLE TRIGGER rz_no_update"));
            QVERIFY(fx.exec(QString("UPDATE rz SET \"操作员\" = 'zhang' WHERE id = %1").arg(second)));
            QVERIFY(fx.exec("ALTER TABLE rz ENABLE TRIGGER rz_no_update"));
        } else {
            QSqlQuery q(Database::shared());
            QVERIFY(q.exec("SELECT sql FROM sqlite_master WHERE name = 'rz_no_update'") && q.next());
            const QString guard = q.value(0).toString();
            // Ends the read of sqlite_master; SQLite refuses to drop a trigger while a statement
            // is still open on the connection.
            q.finish();
            QVERIFY(fx.exec("DROP TRIGGER rz_no_update"));
            QVERIFY(fx.exec(QString("UPDATE rz SET \"操作员\" = 'zhang' WHERE id = %1").arg(second)));
            QVERIFY(fx.exec(guard));
        }
        fx.messages.clear();
        QTest::mouseClick(w->Command10, Qt::LeftButton);
        QCOMPARE(fx.messages.count(), 1);
        // It is not enough that the check fails: it has to name the changed row by its id, though
        // the rows before and after it are untouched.
        QVERIFY2(fx.messages.last().text.contains("校验未通过")
                     && fx.messages.last().text.contains(QString("第 %1 号记录").arg(second)),
                 qPrintable(fx.messages.last().text));
    }

    // A year of a busy desk pages like the other grids: the grid tells
    // every row at once but reads the newest page only, and the rest come
    // in order as they are scrolled to.
    // The days reversed are refused.
    void journalPagePagesNewestFirst()
    {
        TestFixture fx;
        // Three full pages and seven rows more, so that the last page is a short one.
        const int n = PagedQueryModel::kPageSize * 3 + 7;
        // The journal's today (the server's clock on a server).
        const QDate today = Journal::StoreToday();
        const QString day = today.toString(Qt::ISODate);
        fx.exec("BEGIN");
        // Row i is recorded i seconds after midnight with key i, so time and key rise together and
        // key n is the newest.
        for (int i = 1; i <= n; ++i)
            fx.insert("rz", {{"时间", QString("%1 %2").arg(day, QTime(0, 0).addSecs(i).toString("HH:mm:ss"))},
                             {"操作员", "admin"}, {"操作", "登录"}, {"记录号", i}});
        fx.exec("COMMIT");
        Form1* w = openForm(fx);
        QVERIFY(w);
        w->SSTab1->setCurrentIndex(Form1::kJournalPage);
        QTest::mouseClick(w->Command8, Qt::LeftButton);
        PagedQueryModel* m = w->DataGrid1->model();
        QCOMPARE(w->DataGrid1->caption(), QString("查询结果： 共查到%1 条记录").arg(n));
        QCOMPARE(m->rowCount(), n);
        QCOMPARE(m->rawValue(0, "记录号").toLongLong(), qint64(n));
        // rowCount() already tells all n rows, while the rows in memory are no more than one page.
        QVERIFY(m->heldRows() <= PagedQueryModel::kPageSize);
        while (m->canFetchMore({}))
            m->fetchMore({});
        QCOMPARE(m->rowCount(), n);
        // Grid row r must hold key n - r. A step of 97 looks into all the pages without reading
        // each row; the last row is checked by itself because the steps may miss it.
        for (int row = 0; row < n; row += 97)
            QCOMPARE(m->rawValue(row, "记录号").toLongLong(), qint64(n - row));
        QCOMPARE(m->rawValue(n - 1, "记录号").toLongLong(), qint64(1));

        // The grid's menu: export and copy, as the query window's grids.
        const QList<QAction*> entries = w->DataGrid1->view()->actions();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0)->text(), QString("导出Excel…"));
        QCOMPARE(entries.at(1)->text(), QString("复制"));
        QTemporaryDir out;
        const QString book = QDir(out.path()).filePath("journal.xlsx");
        // The answer is laid ready before the export starts, since the export asks for the file
        // name while trigger() is still running.
        fx.dialogs.answerNext(book);
        entries.at(0)->trigger();
        QCOMPARE(fx.messages.texts(), QStringList {"Excel文件已导出到：\n" + QDir::toNativeSeparators(book)});
        fx.messages.clear();
        // The name proposed is made from the span listed; both ends are today, so the same day
        // fills both places.
        QCOMPARE(QFileInfo(fx.dialogs.requests().value(0).directory).fileName(), QString("操作日志 %1至%1.xlsx").arg(day));
        QVERIFY(QFileInfo(book).size() > 0);
        w->DataGrid1->view()->selectRow(0);
        const QStringList lines = w->DataGrid1->selectedText().split('\n');
        QCOMPARE(lines.value(0).section('\t', 0, 3), QString("时间\t操作员\t计算机\t操作"));
        const QString newest = QTime(0, 0).addSecs(n).toString("HH:mm:ss");
        // The two tabs in a row are the empty "计算机" cell: the rows inserted above gave no
        // computer.
        QVERIFY2(lines.value(1).startsWith(day + " " + newest + "\tadmin\t\t登录\t"), qPrintable(lines.value(1)));

        // From tomorrow to today is a span the wrong way round. It is refused with a message, and
        // the list already on show keeps its n rows.
        w->DTPicker1->setDate(today.addDays(1));
        QTest::mouseClick(w->Command8, Qt::LeftButton);
        QCOMPARE(fx.messages.texts(), QStringList{"日期选择错误！"});
        QCOMPARE(w->DataGrid1->model()->totalRows(), qint64(n));
    }

    void aFileHeldByAnotherProgramChangesNothing_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("typed");
        // The beginning of the message, which differs by page; the reason given by the store
        // follows it.
        QTest::addColumn<QString>("lead");
        QTest::newRow("add") << 0 << QStringList{"wang", "w1", "操作员"} << "操作员设置失败：";
        QTest::newRow("change a password") << 1 << QStringList{"zhang", "z1", "z2"} << "操作员密码更改失败：";
        QTest::newRow("delete") << 2 << QStringList{"zhang", "z1"} << "删除操作员失败：";
    }
    void aFileHeldByAnotherProgramChangesNothing()
    {
        QFETCH(int, page);
        QFETCH(QStringList, typed);
        QFETCH(QString, lead);
        TestFixture fx;
        seedOperators(fx);
        const QList<QVariantMap> seeded = fx.rows("gl");
        Form1* w = openForm(fx);
        QVERIFY(w);
        w->SSTab1->setCurrentIndex(page);
        const QList<QList<QWidget*>> fields{{w->Text1, w->Text2, w->Combo1},
                                            {w->Text3, w->Text4, w->Text5},
                                            {w->Text7, w->Text6}};
        const QList<QPushButton*> actions{w->Command1, w->Command3, w->Command7};
        for (int i = 0; i < typed.size(); ++i)
            typeInto(fields.at(page).at(i), typed.at(i));
        ShortStoreWait shortWait;
        {
            FileHold hold(fx.dbPath());
            // Without a hold the click would succeed and the case would prove nothing about a held
            // file.
            QVERIFY(hold.isHeld());
            QTest::mouseClick(actions.at(page), Qt::LeftButton);
        }
        // The store's reason, never "此操作员不存在！" or "此操作不存在！".
        QCOMPARE(fx.messages.count(), 1);
        const QString text = fx.messages.last().text;
        // The page's own words must be followed directly by the store's reason, so an operator can
        // tell a busy file from a wrong entry.
        QVERIFY2(text.startsWith(lead + TestFixture::inUseReason()), qPrintable(text));
        QCOMPARE(fx.messages.last().title, QString("系统管理"));
        // The hold ended with its block, so the file can be read again here. None of the three
        // actions may have left anything behind.
        QCOMPARE(fx.rows("gl"), seeded);
    }
};

QTEST_MAIN(OperatorsTest)
#include "tst_operators.moc"
