// The operator maintenance window over a real clgl.mdb: adding, changing a
// password and deleting, with the pages a restricted operator may use.
#include <QtTest>

#include "AdminWindows.h"
#include "FileHold.h"
#include "Form1.h"
#include "Navigation.h"
#include "Password.h"
#include "SharedValues.h"
#include "TestFixture.h"

namespace {

const QString kCode = QStringLiteral("管理代码");
const QString kPassword = QStringLiteral("管理密码");
const QString kPermission = QStringLiteral("管理权限");

// The operators every case starts from: two hashed, one stored plain.
void seedOperators(TestFixture& fx)
{
    fx.addOperator("admin", "a1", "1");
    fx.addOperator("zhang", "z1", "2");
    fx.addOperator("li", "Li9", "2", /*plain=*/true);
}

QList<QVariantMap> operatorRows(TestFixture& fx, const QString& code)
{
    QList<QVariantMap> out;
    for (const QVariantMap& r : fx.rows("gl"))
        if (r.value(kCode).toString() == code)
            out << r;
    return out;
}

Form1* openForm(TestFixture& fx)
{
    fx.mdi();
    RegisterAdminWindows();
    Navigation::instance().registerWindow(WindowId::Dashboard, [] { return new ChildForm(WindowId::Dashboard); });
    return qobject_cast<Form1*>(Navigation::instance().show(WindowId::Operators));
}

void typeInto(QWidget* field, const QString& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(field))
        field = combo->lineEdit();
    auto* edit = qobject_cast<QLineEdit*>(field);
    QVERIFY(edit);
    edit->clear();
    // Latin text is typed key by key; Chinese arrives through the input method.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(edit, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(edit, &commit);
        }
    }
    QCOMPARE(edit->text(), text);
}

const QString kNoSuchPermission = QStringLiteral("管理权限只能是“管理员”或“操作员”，请在下拉列表中选择。操作员没有添加。");

QString textOf(QWidget* field)
{
    if (auto* combo = qobject_cast<QComboBox*>(field))
        return combo->currentText();
    return qobject_cast<QLineEdit*>(field)->text();
}

} // namespace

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
        w->Combo1->lineEdit()->clear();
        QApplication::setActiveWindow(w->window());
        w->Combo1->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        // Keys that carry their text, as some input methods deliver them.
        for (const QChar c : QString("操作")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w->Combo1->lineEdit(), &press);
        }
        QCOMPARE(w->Combo1->currentText(), QString("操作"));
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx.messages.texts(), QStringList{kNoSuchPermission});
        QCOMPARE(operatorRows(fx, "qian").size(), 0);
        QCOMPARE(w->Combo1->currentText(), QString("操作"));
    }

    void opening_data()
    {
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
        UserRole = role;
        Form1* w = openForm(fx);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("操作员维护"));

        QCOMPARE(w->SSTab1->count(), 3);
        QCOMPARE(w->SSTab1->tabText(0), QString("添加操作员"));
        QCOMPARE(w->SSTab1->tabText(1), QString("操作员维护"));
        QCOMPARE(w->SSTab1->tabText(2), QString("删除操作员"));
        QCOMPARE(w->SSTab1->currentIndex(), 1);
        QCOMPARE(w->focusWidget(), w->Text3);

        // Pages 0 and 2 stay on view, greyed, and a click on them opens nothing.
        QCOMPARE(w->SSTab1->isTabEnabled(0), !restricted);
        QCOMPARE(w->SSTab1->isTabEnabled(1), true);
        QCOMPARE(w->SSTab1->isTabEnabled(2), !restricted);
        QCOMPARE(w->czygl->isEnabled(), !restricted);
        QCOMPARE(w->Frame2->isEnabled(), !restricted);
        QTabBar* bar = w->SSTab1->tabBar();
        for (int page : {0, 2}) {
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
        QVERIFY(VerifyPassword(operatorRows(fx, "admin").value(0).value(kPassword), "a2").matches);
    }

    void closeButtonsShowTheDashboard()
    {
        TestFixture fx;
        for (const char* name : {"Command2", "Command5", "Command6"}) {
            Form1* w = openForm(fx);
            QVERIFY(w);
            Navigation::instance().hide(WindowId::Dashboard);
            auto* button = w->findChild<QPushButton*>(name);
            QVERIFY(button);
            QCOMPARE(button->text(), QString("关  闭"));
            button->click();
            QVERIFY2(!Navigation::instance().isLoaded(WindowId::Operators), name);
            QVERIFY2(Navigation::instance().isShown(WindowId::Dashboard), name);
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
        QCOMPARE(w->Text3->text() + w->Text4->text() + w->Text5->text(), QString());
        QCOMPARE(fx.messages.count(), 0);
    }

    void operators_data()
    {
        QTest::addColumn<int>("page");            // 0 add, 1 change, 2 delete
        QTest::addColumn<QStringList>("typed");   // the page's fields in order
        QTest::addColumn<QString>("message");     // the one message, or none
        QTest::addColumn<QStringList>("after");   // the page's fields afterwards
        QTest::addColumn<QString>("focus");       // the field with the focus, if given
        QTest::addColumn<bool>("unchanged");      // gl exactly as seeded
        QTest::addColumn<QString>("code");        // the row to look at afterwards
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QVariant>("role");
        QTest::addColumn<QString>("good");        // verifies against the stored form
        QTest::addColumn<QString>("bad");         // does not
        QTest::addColumn<int>("rows");

        const QVariant none;
        const QVariant one("1"), two("2");
        const QStringList empty2{"", ""}, empty3{"", "", ""};

        // Adding.
        QTest::newRow("add operator") << 0 << QStringList{"wang", "w1", "操作员"} << "操作员设置成功！"
                                      << QStringList{"", "", "操作员"} << "Text1" << false << "wang" << true
                                      << two << "w1" << "W1" << 4;
        QTest::newRow("add administrator") << 0 << QStringList{"chen", "c1", "管理员"} << "操作员设置成功！"
                                           << QStringList{"", "", "管理员"} << "Text1" << false << "chen" << true
                                           << one << "c1" << "c2" << 4;
        // A permission that is neither entry would make an operator who can
        // never log in: refused, with code and password kept for another try.
        QTest::newRow("add other permission text") << 0 << QStringList{"zhao", "q", "超级用户"} << kNoSuchPermission
                                                   << QStringList{"zhao", "q", "超级用户"} << "Combo1" << true
                                                   << "zhao" << false << none << "" << "" << 3;
        QTest::newRow("add entry with a trailing space") << 0 << QStringList{"zhao", "q", "管理员 "}
                                                         << kNoSuchPermission << QStringList{"zhao", "q", "管理员 "}
                                                         << "Combo1" << true << "zhao" << false << none << "" << ""
                                                         << 3;
        QTest::newRow("add empty password") << 0 << QStringList{"sun", "", "操作员"} << "操作员设置成功！"
                                            << QStringList{"", "", "操作员"} << "Text1" << false << "sun" << true
                                            << two << "" << " " << 4;
        QTest::newRow("add existing code") << 0 << QStringList{"zhang", "x", "管理员"} << "此操作代码已存在！"
                                           << QStringList{"", "", "管理员"} << "Text1" << true << "zhang" << true
                                           << two << "z1" << "x" << 3;
        QTest::newRow("add code in another case") << 0 << QStringList{"ZHANG", "x", "操作员"} << "操作员设置成功！"
                                                  << QStringList{"", "", "操作员"} << "Text1" << false << "ZHANG"
                                                  << true << two << "x" << "z1" << 4;
        QTest::newRow("add empty code") << 0 << QStringList{"", "x", "操作员"} << ""
                                        << QStringList{"", "", "操作员"} << "Text1" << true << "" << false
                                        << none << "" << "" << 3;

        // Changing a password.
        QTest::newRow("change unknown code") << 1 << QStringList{"nobody", "z1", "n"} << "此操作员不存在！"
                                             << QStringList{"nobody", "z1", "n"} << "Text3" << true << "zhang"
                                             << true << two << "z1" << "n" << 3;
        QTest::newRow("change code in another case") << 1 << QStringList{"ZHANG", "z1", "n"} << "此操作员不存在！"
                                                     << QStringList{"ZHANG", "z1", "n"} << "Text3" << true
                                                     << "zhang" << true << two << "z1" << "n" << 3;
        QTest::newRow("change empty old") << 1 << QStringList{"zhang", "", "n"} << "请输入旧口令！"
                                          << QStringList{"zhang", "", "n"} << "" << true << "zhang" << true << two
                                          << "z1" << "n" << 3;
        QTest::newRow("change wrong old") << 1 << QStringList{"zhang", "z2", "n"} << "旧口令有误，请重新输入！"
                                          << QStringList{"zhang", "", ""} << "Text4" << true << "zhang" << true
                                          << two << "z1" << "n" << 3;
        QTest::newRow("change plain old in another case") << 1 << QStringList{"li", "li9", "n"}
                                                          << "旧口令有误，请重新输入！" << QStringList{"li", "", ""}
                                                          << "Text4" << true << "li" << true << two << "Li9"
                                                          << "n" << 3;
        // The old password was accepted: its low-count form is made again with today's count.
        QTest::newRow("change empty new, low count upgraded") << 1 << QStringList{"zhang", "z1", ""} << ""
                                                              << QStringList{"zhang", "z1", ""} << "" << false
                                                              << "zhang" << true << two << "z1" << "" << 3;
        QTest::newRow("change") << 1 << QStringList{"zhang", "z1", "z2"} << "操作员密码更改成功！" << empty3 << ""
                                << false << "zhang" << true << two << "z2" << "z1" << 3;
        QTest::newRow("change plain stored, empty new upgrades it") << 1 << QStringList{"li", "Li9", ""} << ""
                                                                    << QStringList{"li", "Li9", ""} << "" << false
                                                                    << "li" << true << two << "Li9" << "li9" << 3;
        QTest::newRow("change plain stored") << 1 << QStringList{"li", "Li9", "L2"} << "操作员密码更改成功！"
                                             << empty3 << "" << false << "li" << true << two << "L2" << "Li9" << 3;

        // Deleting.
        QTest::newRow("delete unknown code") << 2 << QStringList{"nobody", "x"} << "此操作不存在！" << empty2
                                             << "Text7" << true << "nobody" << false << none << "" << "" << 3;
        QTest::newRow("delete wrong password") << 2 << QStringList{"zhang", "z2"} << "密码错误" << empty2 << "Text7"
                                               << true << "zhang" << true << two << "z1" << "z2" << 3;
        QTest::newRow("delete") << 2 << QStringList{"zhang", "z1"} << "删除操作员成功！" << empty2 << "Text7"
                                << false << "zhang" << false << none << "" << "" << 2;
        QTest::newRow("delete plain stored") << 2 << QStringList{"li", "Li9"} << "删除操作员成功！" << empty2
                                             << "Text7" << false << "li" << false << none << "" << "" << 2;
        QTest::newRow("delete the logged-in administrator") << 2 << QStringList{"admin", "a1"}
                                                            << "删除操作员成功！" << empty2 << "Text7" << false
                                                            << "admin" << false << none << "" << "" << 2;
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
        const QList<QVariantMap> seeded = fx.rows("gl");
        Form1* w = openForm(fx);
        QVERIFY(w);
        w->SSTab1->setCurrentIndex(page);

        const QList<QList<QWidget*>> fields{{w->Text1, w->Text2, w->Combo1},
                                            {w->Text3, w->Text4, w->Text5},
                                            {w->Text7, w->Text6}};
        const QList<QPushButton*> actions{w->Command1, w->Command3, w->Command7};
        const QList<QWidget*>& pageFields = fields.at(page);
        QCOMPARE(typed.size(), pageFields.size());
        for (int i = 0; i < typed.size(); ++i)
            typeInto(pageFields.at(i), typed.at(i));
        QTest::mouseClick(actions.at(page), Qt::LeftButton);

        QCOMPARE(fx.messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        for (const MessageRequest& m : fx.messages.messages())
            QCOMPARE(m.title, QString("系统管理"));
        QStringList now;
        for (QWidget* f : pageFields)
            now << textOf(f);
        QCOMPARE(now, after);
        if (!focus.isEmpty())
            QCOMPARE(w->focusWidget() ? w->focusWidget()->objectName() : QString(), focus);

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
        if (!unchanged)   // what the window writes carries today's count
            QCOMPARE(HashedFormIterations(stored.toString()), kPasswordIterations);
        else if (code != "li")
            QVERIFY2(stored.toString().startsWith("pbkdf2-sha256$"), qPrintable(stored.toString()));
        QVERIFY(VerifyPassword(stored, good).matches);
        QVERIFY(!VerifyPassword(stored, bad).matches);
    }

    void aFileHeldByAnotherProgramChangesNothing_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("typed");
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
            QVERIFY(hold.isHeld());
            QTest::mouseClick(actions.at(page), Qt::LeftButton);
        }
        // The store's reason, never "此操作员不存在！" or "此操作不存在！".
        QCOMPARE(fx.messages.count(), 1);
        const QString text = fx.messages.last().text;
        QVERIFY2(text.startsWith(lead + "数据库正被其他程序使用，请稍后再试。"), qPrintable(text));
        QCOMPARE(fx.messages.last().title, QString("系统管理"));
        QCOMPARE(fx.rows("gl"), seeded);
    }
};

QTEST_MAIN(OperatorsTest)
#include "tst_operators.moc"
