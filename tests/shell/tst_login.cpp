// The login window: lookup, password check, permission, failed attempts.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "FileHold.h"
#include "Journal.h"
#include "LoginLock.h"
#include "Password.h"
#include "ProgramEnd.h"
#include "SharedValues.h"
#include "StoreWait.h"
#include "TestFixture.h"
#include "frmlogon.h"

// Drives a real frmlogon against a fresh fixture for each test and data row: operators are seeded
// into gl, keys and clicks go to the window, and the results are read from the recorded messages,
// the loggedIn signal, UserRole, the journal and gl itself. No state passes from one row to the
// next, as init and cleanup rebuild the fixture and the end counter around each.
class LoginTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;
    // Counts the program's calls to end itself, which the handler set in init receives.
    int ends = 0;

    // The order matters: other tests take admin as row 0 and clerk as row 1 of gl. Passwords are
    // stored hashed with a low count, except for "plain", whose last argument keeps it as typed.
    void seedOperators()
    {
        fx->addOperator("admin", "pw1", "1");
        fx->addOperator("clerk", "pw2", "2");
        fx->addOperator("blank", "pw3", "");
        fx->addOperator("nine", "pw4", "9");
        fx->addOperator("norole", "pw6", QVariant());
        fx->addOperator("plain", "pw5", "1", true);
        // Inserted directly, leaving the password column out, so that this operator has no stored
        // password at all.
        fx->insert("gl", {{"管理代码", "nopw"}, {"管理权限", "1"}});
    }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        ends = 0;
        // The handler only counts, so a test can go on and look at the window after the program
        // was told to end.
        SetEndProgramHandler([this] { ++ends; });
    }
    void cleanup()
    {
        // The handler is taken away before the fixture goes, so that closing down cannot reach
        // this test's counter.
        SetEndProgramHandler({});
        fx.reset();
    }

    void layoutAndFocus()
    {
        frmlogon w;
        w.load();
        w.show();
        QCOMPARE(w.windowTitle(), QString("登陆"));
        QCOMPARE(w.focusWidget(), w.Text1);
        QCOMPARE(w.Text2->echoMode(), QLineEdit::Password);
        // The password shows one "*" for every character.
        w.Text2->setText("pw1");
        // displayText gives the characters as painted, while text would return the password
        // itself.
        QCOMPARE(w.Text2->displayText(), QString("***"));
        w.Text2->clear();
        QCOMPARE(w.Label1->buddy(), w.Text1);
        QCOMPARE(w.Label2->buddy(), w.Text2);
        QCOMPARE(w.Label3->text(), QString("Tavrisk"));
        QCOMPARE(w.Command1->text(), QString("确  定"));
        QCOMPARE(w.Command2->text(), QString("退  出"));
        // Tab order Text1, Text2, Command1, Command2.
        QCOMPARE(w.Text1->nextInFocusChain(), w.Text2);
        QCOMPARE(w.Text2->nextInFocusChain(), w.Command1);
        QCOMPARE(w.Command1->nextInFocusChain(), w.Command2);
    }

    // steps, separated by "|": t1=<text> / t2=<text> types into Text1 / Text2
    // (emptied first), e1 / e2 Enter in Text1 / Text2, ok clicks "确  定",
    // tab presses Tab in Text1, quit clicks "退  出", close uses the close box.
    void login_data()
    {
        // Each row gives the steps and the state expected after the last one. An empty focus
        // column means the focus is not checked, and the two field columns are not looked at after
        // a login, since the window is closed then.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("in");
        QTest::addColumn<QString>("role");       // UserRole afterwards
        QTest::addColumn<QString>("text1");      // the fields when still open
        QTest::addColumn<QString>("text2");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("endCalls");

        // The third failure shows two messages, the usual one for a wrong password and then the
        // one that announces the end.
        const QString noCode = "请输入操作员代码", unknown = "查无此操作员！", wrong = "密码错误,请重新输入密码!",
                      third = "密码输入错误,请向系统管理员查询!";
        QTest::newRow("empty code, button") << "ok" << QStringList{noCode} << false << "" << "" << "" << "Text1" << 0;
        QTest::newRow("empty code, Enter in Text1") << "e1" << QStringList{noCode} << false << "" << "" << "" << "Text1" << 0;
        // An unknown code empties both fields and puts the focus back on the code; a wrong
        // password, further down, empties only the password.
        QTest::newRow("unknown code, Enter") << "t1=nobody|t2=x|e1" << QStringList{unknown} << false << "" << "" << "" << "Text1" << 0;
        QTest::newRow("unknown code, button") << "t1=nobody|t2=pw1|ok" << QStringList{unknown} << false << "" << "" << "" << "Text1" << 0;
        QTest::newRow("code letter case counts") << "t1=ADMIN|t2=pw1|ok" << QStringList{unknown} << false << "" << "" << "" << "Text1" << 0;
        QTest::newRow("Enter in Text1 moves on") << "t1=admin|e1" << QStringList{} << false << "" << "admin" << "" << "Text2" << 0;
        QTest::newRow("wrong password keeps the code") << "t1=admin|e1|t2=bad|e2" << QStringList{wrong} << false << "" << "admin" << "" << "Text2" << 0;
        QTest::newRow("retry needs only the password") << "t1=admin|t2=bad|ok|t2=pw1|ok" << QStringList{wrong} << true << "" << "" << "" << "" << 0;
        QTest::newRow("no stored password") << "t1=nopw|ok" << QStringList{wrong} << false << "" << "nopw" << "" << "Text2" << 0;
        QTest::newRow("Tab instead of Enter") << "t1=admin|tab|t2=pw1|e2" << QStringList{} << true << "" << "" << "" << "" << 0;
        // The code standing in the field when the password is checked decides, not the one looked
        // up earlier: pw1 is admin's password, and so wrong for clerk.
        QTest::newRow("code changed after lookup: checks the new one") << "t1=admin|e1|t1=clerk|t2=pw1|e2" << QStringList{wrong} << false << "" << "clerk" << "" << "Text2" << 0;
        QTest::newRow("code changed after lookup: its password") << "t1=admin|e1|t1=clerk|t2=pw2|e2" << QStringList{} << true << "2" << "" << "" << "" << 0;
        QTest::newRow("permission 1, button") << "t1=admin|t2=pw1|ok" << QStringList{} << true << "" << "" << "" << "" << 0;
        QTest::newRow("permission 1, Enter") << "t1=admin|e1|t2=pw1|e2" << QStringList{} << true << "" << "" << "" << "" << 0;
        QTest::newRow("permission 2, button") << "t1=clerk|t2=pw2|ok" << QStringList{} << true << "2" << "" << "" << "" << 0;
        QTest::newRow("permission 2, Enter") << "t1=clerk|e1|t2=pw2|e2" << QStringList{} << true << "2" << "" << "" << "" << 0;
        // The password matches but the permission is neither 1 nor 2: no message comes, nobody is
        // let in, and both fields stay as typed.
        QTest::newRow("permission empty, button") << "t1=blank|t2=pw3|ok" << QStringList{} << false << "" << "blank" << "pw3" << "" << 0;
        QTest::newRow("permission empty, Enter") << "t1=blank|e1|t2=pw3|e2" << QStringList{} << false << "" << "blank" << "pw3" << "Text2" << 0;
        QTest::newRow("permission 9, button") << "t1=nine|t2=pw4|ok" << QStringList{} << false << "" << "nine" << "pw4" << "" << 0;
        QTest::newRow("permission 9, Enter") << "t1=nine|e1|t2=pw4|e2" << QStringList{} << false << "" << "nine" << "pw4" << "Text2" << 0;
        QTest::newRow("no permission, Enter") << "t1=norole|e1|t2=pw6|e2" << QStringList{} << false << "" << "norole" << "pw6" << "Text2" << 0;
        QTest::newRow("plain password") << "t1=plain|t2=pw5|ok" << QStringList{} << true << "" << "" << "" << "" << 0;
        QTest::newRow("third failure ends the program")
            << "t1=admin|t2=a|ok|t2=b|ok|t2=c|e2" << QStringList{wrong, wrong, wrong, third} << false << ""
            << "admin" << "" << "Text2" << 1;
        // The count belongs to the window, not to an operator: one failure each for admin, clerk
        // and nine makes three and ends the program.
        QTest::newRow("failures in a row over operators")
            << "t1=admin|t2=a|ok|t1=clerk|t2=b|e2|t1=nine|t2=c|ok" << QStringList{wrong, wrong, wrong, third} << false
            << "" << "nine" << "" << "Text2" << 1;
        // The unknown code between the failures neither adds to the count nor clears it. It stands
        // at 2 before and after, so the next wrong password is the third.
        QTest::newRow("an unknown code does not break the row")
            << "t1=admin|t2=a|ok|t2=b|ok|t1=zzz|ok|t1=admin|t2=c|ok"
            << QStringList{wrong, wrong, unknown, wrong, third} << false << "" << "admin" << "" << "Text2" << 1;
        // The password of nine matches, which is enough to clear the count although the permission
        // lets nobody in. The two failures after it bring the count to 2, so the program goes on;
        // without the clearing the first of them would have been the third.
        QTest::newRow("a matching password starts the count again")
            << "t1=admin|t2=a|ok|t2=b|ok|t1=nine|t2=pw4|ok|t1=admin|t2=c|ok|t2=d|ok"
            << QStringList{wrong, wrong, wrong, wrong} << false << "" << "admin" << "" << "Text2" << 0;
        // Leaving by the button and by the close box both count as ending the program once.
        QTest::newRow("退  出") << "t1=admin|quit" << QStringList{} << false << "" << "admin" << "" << "" << 1;
        QTest::newRow("close box") << "close" << QStringList{} << false << "" << "" << "" << "" << 1;
    }

    void login()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, messages);
        QFETCH(bool, in);
        QFETCH(QString, role);
        QFETCH(QString, text1);
        QFETCH(QString, text2);
        QFETCH(QString, focus);
        QFETCH(int, endCalls);
        seedOperators();

        // A value left over from an earlier login must not survive load, or a permission 1
        // operator, for whom UserRole stays empty, would seem to have role 2.
        UserRole = "2";   // the load empties it
        frmlogon w;
        QSignalSpy loggedIn(&w, &frmlogon::loggedIn);
        w.load();
        w.show();
        QVERIFY(UserRole.isEmpty());
        for (const QString& step : steps.split('|')) {
            if (step.startsWith("t1=")) {
                // The field is emptied first because typing adds to what is there, as after a
                // wrong password, which leaves the code standing.
                w.Text1->clear();
                QTest::keyClicks(w.Text1, step.mid(3));
            } else if (step.startsWith("t2=")) {
                w.Text2->clear();
                QTest::keyClicks(w.Text2, step.mid(3));
            } else if (step == "e1") {
                QTest::keyClick(w.Text1, Qt::Key_Return);
            } else if (step == "e2") {
                // Text1 gets Return and Text2 the keypad's Enter, two different key codes, so the
                // rows cover both.
                QTest::keyClick(w.Text2, Qt::Key_Enter);
            } else if (step == "ok") {
                w.Command1->click();
            } else if (step == "tab") {
                w.Text1->setFocus();
                QTest::keyClick(w.Text1, Qt::Key_Tab);
                // Checked at once, because the steps after it move the focus again.
                QCOMPARE(w.focusWidget(), w.Text2);
            } else if (step == "quit") {
                w.Command2->click();
            } else if (step == "close") {
                w.close();
            } else {
                // Catches a mistyped step, which would otherwise be skipped and let the row pass
                // without testing what it says.
                QFAIL(qPrintable("unknown step " + step));
            }
        }

        // The whole list is compared, so order and number of messages count as well as their
        // texts.
        QCOMPARE(fx->messages.texts(), messages);
        for (const MessageRequest& m : fx->messages.messages()) {
            QCOMPARE(m.title, QString("登陆"));
            QCOMPARE(m.buttons, MsgButtons::Ok);
            QCOMPARE(m.icon, MsgIcon::None);
        }
        // The signal comes exactly once for a login and not at all otherwise, even when earlier
        // attempts in the same row failed.
        QCOMPARE(loggedIn.count(), in ? 1 : 0);
        QCOMPARE(UserRole, role);
        QCOMPARE(ends, endCalls);
        if (in) {
            QVERIFY(!w.isVisible());   // closed for good
            return;
        }
        // Once the program was told to end, whether the window still shows is left open; before
        // that it must stay up.
        if (endCalls == 0)
            QVERIFY(w.isVisible());
        QCOMPARE(w.Text1->text(), text1);
        QCOMPARE(w.Text2->text(), text2);
        if (!focus.isEmpty())
            QCOMPARE(w.focusWidget()->objectName(), focus);
    }

    // The stored form after a login: plain and low-count forms are made again
    // with today's count, others are left as they were.
    void storedFormAfterLogin_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("in");
        QTest::addColumn<bool>("replaced");
        // 1000 stands for a count below kPasswordIterations; the rows "plain" and "low count" both
        // expect the form to be made again.
        const QString low = HashPassword("pw5", 1000);
        QTest::newRow("plain") << "pw5" << "pw5" << true << true;
        QTest::newRow("low count") << low << "pw5" << true << true;
        // A form can be made again only from the right password, so a failed login leaves even a
        // low count alone.
        QTest::newRow("low count, wrong password") << low << "pw6" << false << false;
        QTest::newRow("today's count") << HashPassword("pw5") << "pw5" << true << false;
        // One above today's count: the stored form is only ever raised, and a higher count is not
        // brought down.
        QTest::newRow("higher count") << HashPassword("pw5", kPasswordIterations + 1) << "pw5" << true << false;
        // A count above the ceiling is no hashed form: the text itself is the password.
        const QString huge = "pbkdf2-sha256$999999999$" + QString(32, 'a') + "$" + QString(64, 'b');
        // The text looks like a hashed form but is taken as a plain password. Typing it exactly
        // lets the operator in, and it is then hashed like any other plain one.
        QTest::newRow("count above the ceiling, as typed") << huge << huge << true << true;
        QTest::newRow("count above the ceiling, other text") << huge << "pw5" << false << false;
    }
    void storedFormAfterLogin()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, in);
        QFETCH(bool, replaced);
        seedOperators();
        // Inserted after the seeded operators, so that it is the last row, which the checks below
        // rely on.
        fx->insert("gl", {{"管理代码", "who"}, {"管理密码", stored}, {"管理权限", "1"}});
        const QList<QVariantMap> before = fx->rows("gl");
        frmlogon w;
        QSignalSpy loggedIn(&w, &frmlogon::loggedIn);
        w.load();
        w.Text1->setText("who");
        w.Text2->setText(typed);
        w.Command1->click();
        QCOMPARE(loggedIn.count(), in ? 1 : 0);

        const QList<QVariantMap> after = fx->rows("gl");
        QCOMPARE(after.size(), before.size());
        const QString now = after.last().value("管理密码").toString();
        if (replaced) {
            // Whatever form was stored before, the new one carries today's count.
            QCOMPARE(HashedFormIterations(now), kPasswordIterations);
            QVERIFY(VerifyPassword(now, typed).matches);
            // An empty upgraded means there is nothing left to do: the next login with this
            // password does not write to gl again.
            QVERIFY(VerifyPassword(now, typed).upgraded.isEmpty());
            QVERIFY(!VerifyPassword(now, typed + "x").matches);
        } else {
            QCOMPARE(now, stored);
        }
        // The other operators are left as they were.
        QCOMPARE(after.mid(0, after.size() - 1), before.mid(0, before.size() - 1));
    }

    void aFileHeldByAnotherProgramIsNoUnknownOperator()
    {
        seedOperators();
        frmlogon w;
        w.load();
        w.show();
        QSignalSpy admitted(&w, &frmlogon::loggedIn);
        QTest::keyClicks(w.Text1, "admin");
        w.Text2->setFocus();
        QTest::keyClicks(w.Text2, "pw1");
        ShortStoreWait shortWait;
        auto hold = std::make_unique<FileHold>(fx->dbPath());
        QVERIFY(hold->isHeld());
        // The counter runs on through the program's life, so only the difference over the key
        // press says anything.
        const int waits = StoreWait::waitsBegun();
        QTest::keyClick(w.Text2, Qt::Key_Return);
        // The lookup's two queries were refused after one wait.
        QCOMPARE(StoreWait::waitsBegun() - waits, 1);
        QCOMPARE(fx->messages.count(), 1);
        // The message gives the store's reason. The text for an unknown operator here would tell
        // the user that a valid code does not exist.
        QVERIFY2(fx->messages.last().text.contains(TestFixture::inUseReason()), qPrintable(fx->messages.last().text));
        QCOMPARE(fx->messages.last().title, QString("登陆"));
        // Both fields are kept, unlike after a wrong password, so that pressing Enter again is
        // enough once the file is free.
        QCOMPARE(w.Text1->text(), QString("admin"));
        QCOMPARE(w.Text2->text(), QString("pw1"));
        QCOMPARE(admitted.count(), 0);

        // With the file let go, the same key in the same window logs in and nothing is typed
        // again.
        hold.reset();
        QTest::keyClick(w.Text2, Qt::Key_Return);
        QCOMPARE(admitted.count(), 1);
    }

    // Every attempt leaves one journal row with the code as typed: an
    // unknown code and a wrong password under no operator, a login under the
    // operator's own code, which the journal rows after it carry too.
    void eachAttemptIsJournalled()
    {
        seedOperators();
        // clerk is the second operator seeded, hence index 1; the id is compared with the
        // journal's record number.
        const qint64 clerk = fx->rows("gl")[1]["id"].toLongLong();
        frmlogon w;
        QSignalSpy loggedIn(&w, &frmlogon::loggedIn);
        w.load();
        // One unknown code, one wrong password and one login, in a single window. The quotes in
        // the first code must be taken as plain text that matches nobody; its 16 characters are
        // the length expected in the first journal row.
        for (const auto& [code, password] : QList<std::pair<QString, QString>>{
                 {"Clerk' OR '1'='1", "pw2"}, {"clerk", "bad"}, {"clerk", "pw2"}}) {
            w.Text1->setText(code);
            w.Text2->setText(password);
            w.Command1->click();
        }
        QCOMPARE(loggedIn.count(), 1);
        QCOMPARE(Journal::Operator(), QString("clerk"));
        // The seeded low-count password is stored anew at the login, the
        // case of the next test.
        QList<QVariantMap> rows = fx->journal();
        // Three attempts and the password stored anew make four. That extra row stands at index 2,
        // just before the login's own, and taking it out lines the rest up with the expected list.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.takeAt(2)["操作"].toString(), QString("密码重新加密"));
        // Each entry holds operator, action, record number and the values after. The wrong
        // password names clerk's record but no operator, since nobody has proved to be clerk at
        // that point.
        const QList<QStringList> expected = {
            // A code that is no operator's is not kept as typed (it may be a
            // password typed into the wrong box), only its length.
            {"", "登录失败：无此操作员", "", "{\"管理代码\":\"未知代码\",\"代码长度\":16}"},
            {"", "登录失败：密码错误", QString::number(clerk), "{\"管理代码\":\"clerk\"}"},
            {"clerk", "登录", QString::number(clerk), "{\"管理代码\":\"clerk\",\"管理权限\":\"2\"}"},
        };
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i]["操作员"].toString(), expected[i][0]);
            QCOMPARE(rows[i]["操作"].toString(), expected[i][1]);
            QCOMPARE(rows[i]["数据表"].toString(), QString("gl"));
            QCOMPARE(rows[i]["记录号"].toString(), expected[i][2]);
            // An attempt changes no stored row, so there are no values before.
            QVERIFY(rows[i]["修改前"].isNull());
            QCOMPARE(rows[i]["修改后"].toString(), expected[i][3]);
        }
    }

    // Failed logins counted from the journal: across runs of the login
    // window, ended by a successful login or the administrator's reset; five
    // within a quarter of an hour lock the code whatever password is typed,
    // with the time the lockout ends. Codes that are no operator's count per
    // computer. Steps: "run" a new login window (another run of the
    // program), "bad"/"good" clerk's password, "unknown" a code that is no
    // operator's, "reset" the reset's journal row, "later" the next day.
    // The rule on the failures' times: five within a quarter of an hour,
    // locked for a quarter of an hour after the fifth. Times in seconds.
    void lockedUntil_data()
    {
        QTest::addColumn<QList<int>>("failures");
        QTest::addColumn<int>("now");
        QTest::addColumn<int>("until");   // -1: not locked
        QTest::newRow("four") << QList<int>{0, 1, 2, 3} << 4 << -1;
        QTest::newRow("five at once") << QList<int>{0, 0, 0, 0, 0} << 1 << 900;
        // The span of 900 seconds still counts as within the quarter. The lockout runs from the
        // fifth failure: 900 + 900 = 1800.
        QTest::newRow("five over exactly 15 minutes") << QList<int>{0, 300, 600, 800, 900} << 901 << 1800;
        // One second more, a span of 901, and the same five do not lock.
        QTest::newRow("five over 15 minutes and a second") << QList<int>{0, 300, 600, 800, 901} << 902 << -1;
        // The last failure is at 4, so the end is 4 + 900 = 904. At 903 the code is still locked;
        // at 904, in the next row, it is free.
        QTest::newRow("the last second of the lockout") << QList<int>{0, 1, 2, 3, 4} << 903 << 904;
        QTest::newRow("the lockout over") << QList<int>{0, 1, 2, 3, 4} << 904 << -1;
        QTest::newRow("an old one does not make it five") << QList<int>{0, 1000, 1001, 1002, 1003} << 1004 << -1;
        // The failure at 0 is ignored. The five from 1000 to 1004 lock until 1004 + 900 = 1904.
        QTest::newRow("a later run of five") << QList<int>{0, 1000, 1001, 1002, 1003, 1004} << 1005 << 1904;
        // The first lockout ended at 904. Of the last five failures, 1, 2, 3, 4 and 905, the span
        // is 904 seconds, too long to start another.
        QTest::newRow("one after a lockout starts no new one") << QList<int>{0, 1, 2, 3, 4, 905} << 906 << -1;
    }
    void lockedUntil()
    {
        QFETCH(QList<int>, failures);
        QFETCH(int, now);
        QFETCH(int, until);
        const QDateTime start(QDate(2006, 11, 10), QTime(8, 0));
        QList<QDateTime> times;
        for (int s : failures)
            times << start.addSecs(s);
        const QDateTime got = LoginLock::LockedUntil(times, start.addSecs(now));
        // An invalid QDateTime is the answer for "not locked", which the rows write as -1.
        QCOMPARE(got, until < 0 ? QDateTime() : start.addSecs(until));
    }

    void lockout_data()
    {
        // The outcome describes the last step only, apart from the locked rows, which also require
        // that no window of the row let anyone in.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("outcome");   // in, wrong, unknown, locked, desk-locked
        // A new window starts after three failures because the third one in a row ends the
        // program. The journal's count goes on: 3 + 1 = 4, still below five.
        QTest::newRow("four failures do not lock") << "bad|bad|bad|run|bad|good" << "in";
        QTest::newRow("the fifth failure locks, across runs") << "bad|bad|bad|run|bad|bad" << "locked";
        QTest::newRow("the right password is refused too") << "bad|bad|bad|run|bad|bad|good" << "locked";
        QTest::newRow("a third run is refused") << "bad|bad|bad|run|bad|bad|run|good" << "locked";
        // Four failures, then a login, then two more. Counted through, that would be six and
        // locked; since the login ends the count it is two, and the ordinary message comes.
        QTest::newRow("a login ends the count") << "bad|bad|bad|run|bad|good|run|bad|bad" << "wrong";
        QTest::newRow("the reset lifts it") << "bad|bad|bad|run|bad|bad|reset|good" << "in";
        QTest::newRow("it ends after its quarter") << "bad|bad|bad|run|bad|bad|later|good" << "in";
        QTest::newRow("four unknown codes") << "unknown|unknown|unknown|unknown" << "unknown";
        // The lock on the computer holds for a valid code with the right password as well, though
        // clerk has no failures.
        QTest::newRow("five unknown codes lock this computer") << "unknown|unknown|unknown|unknown|unknown|good"
                                                               << "desk-locked";
        QTest::newRow("the reset lifts this computer's") << "unknown|unknown|unknown|unknown|unknown|reset|good"
                                                         << "in";
    }
    void lockout()
    {
        QFETCH(QString, steps);
        QFETCH(QString, outcome);
        // Only "later" needs the clock moved, so the other rows run on the server too.
        if (steps.contains("later") && TestFixture::onServer())
            QSKIP("the server's clock cannot be moved on");
        // The journal's times and "now" come from the same clock: on the
        // server the server's own, so the program's day is today's.
        fx->setToday(QDate::currentDate());
        seedOperators();
        // The reset is recorded against admin's row, yet it lifts clerk's lockout and the
        // computer's.
        const qint64 admin = fx->rows("gl")[0]["id"].toLongLong();
        auto w = std::make_unique<frmlogon>();
        auto spy = std::make_unique<QSignalSpy>(w.get(), &frmlogon::loggedIn);
        w->load();
        int logins = 0;
        for (const QString& step : steps.split('|')) {
            // Emptied before each step, so the checks at the end see the messages of the last step
            // alone.
            fx->messages.clear();
            if (step == "run") {
                // Added up before the spy is replaced, as the count goes with it; the locked rows
                // need the total over the windows.
                logins += spy->count();
                w = std::make_unique<frmlogon>();
                spy = std::make_unique<QSignalSpy>(w.get(), &frmlogon::loggedIn);
                w->load();
                continue;
            }
            if (step == "reset") {
                // Writes the reset's journal row directly, without the window that would normally
                // do it. The lockout is worked out from the journal, so the row is enough.
                QVERIFY(Journal::Record({JournalAction::AdminReset, "gl", admin, QString(),
                                         Journal::ValuesText({{"管理代码", "admin"}})},
                                        nullptr));
                continue;
            }
            if (step == "later") {
                // A day is far more than the quarter of an hour, so the failures are too old to
                // lock.
                fx->setToday(QDate::currentDate().addDays(1));
                continue;
            }
            w->Text1->setText(step == "unknown" ? "nobody" : "clerk");
            w->Text2->setText(step == "good" ? "pw2" : "bad");
            w->Command1->click();
        }
        const QList<QVariantMap> journal = fx->journal();
        // The lockout ends a quarter of an hour after the last failure.
        QString until;
        // The lockout is timed from failures of its own kind: unknown codes for the computer,
        // wrong passwords for the operator.
        const QString failure = outcome == "desk-locked" ? "登录失败：无此操作员" : "登录失败：密码错误";
        // Going on to the end keeps the last matching row. The first 19 characters are date and
        // time to the second; a failure at 08:00:30 gives 08:15:30, shown as 08:15.
        for (const QVariantMap& row : journal)
            if (row["操作"].toString() == failure)
                until = QDateTime::fromString(row["时间"].toString().left(19), "yyyy-MM-dd HH:mm:ss")
                            .addSecs(15 * 60)
                            .toString("HH:mm");
        if (outcome == "in") {
            QCOMPARE(fx->messages.texts(), QStringList());
            QCOMPARE(spy->count(), 1);
        } else if (outcome == "wrong") {
            QCOMPARE(fx->messages.texts(), QStringList{"密码错误,请重新输入密码!"});
        } else if (outcome == "unknown") {
            QCOMPARE(fx->messages.texts(), QStringList{"查无此操作员！"});
        } else if (outcome == "locked") {
            // Adds the logins of the earlier windows to those of the last one.
            QCOMPARE(spy->count() + logins, 0);
            QCOMPARE(fx->messages.texts(),
                     QStringList{QString("此操作员登录失败次数过多，已被锁定，请于 %1 以后再试。").arg(until)});
            // A refusal keeps the code but empties the password, as a wrong password does.
            QCOMPARE(w->Text1->text(), QString("clerk"));
            QCOMPARE(w->Text2->text(), QString());
            // A refused attempt is journalled, and its password never checked.
            if (steps.endsWith("good"))
                QCOMPARE(journal.last()["操作"].toString(), QString("登录被拒：已锁定"));
        } else {
            // The last branch names its outcome, so a misspelt one in the table fails instead of
            // passing as this case.
            QCOMPARE(outcome, QString("desk-locked"));
            QCOMPARE(spy->count(), 0);
            QCOMPARE(fx->messages.texts(),
                     QStringList{QString("这台电脑上输入错误的操作员代码次数过多，暂停登录，请于 %1 以后再试。").arg(until)});
        }
    }

    // A plain password made again at the login is a change of gl: it is
    // journalled, without the password, before the login itself.
    void aPasswordStoredAnewIsJournalled()
    {
        seedOperators();
        frmlogon w;
        w.load();
        w.Text1->setText("plain");
        w.Text2->setText("pw5");
        w.Command1->click();
        const QList<QVariantMap> rows = fx->journal();
        // "plain" is stored unhashed, so its login writes two rows: first the password made again,
        // then the login.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]["操作"].toString(), QString("密码重新加密"));
        // The password's value is replaced by a fixed word, so the journal shows that it changed
        // without showing either form.
        QCOMPARE(rows[0]["修改后"].toString(), QString("{\"管理代码\":\"plain\",\"管理密码\":\"已更改\",\"管理权限\":\"1\"}"));
        // The values before come from a row that held the password as plain text, so they are
        // looked at separately.
        QVERIFY(!rows[0]["修改前"].toString().contains("pw5"));
        QCOMPARE(rows[1]["操作"].toString(), QString("登录"));
    }

    void aLoginThatCannotBeJournalledLetsNobodyIn()
    {
        seedOperators();
        // From here on a journal row cannot be written, while reading the operators still works;
        // code and password below are right, so only the journal can stop the login.
        fx->failJournalWrites();
        frmlogon w;
        QSignalSpy loggedIn(&w, &frmlogon::loggedIn);
        w.load();
        w.show();
        w.Text1->setText("admin");
        w.Text2->setText("pw1");
        QTest::keyClick(w.Text2, Qt::Key_Return);
        QCOMPARE(loggedIn.count(), 0);
        QVERIFY(w.isVisible());
        // The operator's code must not be set for a login that failed, or later journal rows would
        // carry it.
        QVERIFY(Journal::Operator().isEmpty());
        QCOMPARE(fx->messages.count(), 1);
        QCOMPARE(fx->messages.last().title, QString("登陆"));
        QVERIFY2(fx->messages.last().text.startsWith("登录失败：") && fx->messages.last().text.contains("操作日志无法写入"),
                 qPrintable(fx->messages.last().text));
        // The fields stay filled, as with a file in use, since the user typed nothing wrong.
        QCOMPARE(w.Text1->text(), QString("admin"));
        QCOMPARE(w.Text2->text(), QString("pw1"));
        QCOMPARE(fx->journal().size(), 0);
    }
};

// Makes the application and runs the private slots, with init and cleanup around each row. The moc
// file is included below because the class with Q_OBJECT is declared in a source file, not a
// header.
QTEST_MAIN(LoginTest)
#include "tst_login.moc"
