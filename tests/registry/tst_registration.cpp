// The registration window driven with keys and clicks over a real clgl.mdb.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QtTest>

#include "ChildForm.h"
#include "DateText.h"
#include "FieldInput.h"
#include "FieldRules.h"
#include "FileHold.h"
#include "Navigation.h"
#include "PictureBox.h"
#include "RegistryWindows.h"
#include "Journal.h"
#include "OtherDesk.h"
#include "TestFixture.h"
#include "dj_cyrydj.h"

namespace {

// Adds nothing to ChildForm but its constructors. paymentAndCloseButtons registers it for the
// payment and dashboard ids, so that moving between windows can be tested without building the
// real ones.
class StandIn : public ChildForm {
public:
    using ChildForm::ChildForm;
};

// Reads a one-line or a many-line field the same way, so one table of rows can drive both kinds.
// The widget must be a QLineEdit or a QPlainTextEdit: the second cast is used without a check, so
// Combo1, for one, cannot be passed here.
QString textOf(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return qobject_cast<QPlainTextEdit*>(w)->toPlainText();
}

// The counterpart of textOf, with the same limit on the kinds of widget. It replaces the whole
// content, so an empty text clears the field and with it any opening blank.
void setTextOf(QWidget* w, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else
        qobject_cast<QPlainTextEdit*>(w)->setPlainText(text);
}

// Focus is set first because the tests compare focusWidget() afterwards: a refused Enter must
// leave the focus on this very field, which can only be told when it started there. The default is
// the main Return key; Qt::Key_Enter stands for the one on the keypad.
void enter(QWidget* w, Qt::Key key = Qt::Key_Return)
{
    w->setFocus();
    QTest::keyClick(w, key);
}

// One pixel is enough to tell the test photos apart, since each is written in a single colour. An
// empty box gives an invalid QColor, which equals neither red nor blue, so a missing picture fails
// the comparison instead of crashing it.
QColor centreColour(const QLabel* box)
{
    const QImage img = box->pixmap().toImage();
    return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2);
}

// A marker and not a text to type: enterChain skips setTextOf when it meets it. It has to differ
// from "", because an empty row clears the field while this one leaves the opening blank in place,
// and the two have different results.
const QString kOpen = QStringLiteral("<opening text>");

} // namespace

// Qt Test calls init and cleanup around every test function and every data row, so each starts
// with a new fixture and a newly opened window. Messages and file dialogs go to recorders in the
// fixture, which keep what was shown and give the answers queued beforehand. The expected dates
// all rest on a today of 2006-11-10.
class RegistrationTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;
    // Not owned here. It is valid only while the registration window is loaded, so a test that
    // makes the window leave must not use it afterwards without fetching it again from Navigation.
    dj_cyrydj* w = nullptr;

    // Looks the widget up by its object name, which the data tables use as the field's name. The
    // result is null when there is no such child, so callers check it.
    QWidget* field(const QString& name) { return w->findChild<QWidget*>(name); }

    // The three required fields and "添    加" made available through Text7.
    void fillRequired(const QString& licence, const QString& name = QStringLiteral("张三"))
    {
        // The fields are set without Enter in Text1, so Text3 is not stamped with today and keeps
        // what it had. Tests that need a registration date set Text3 themselves.
        w->Text1->setText(licence);
        w->Text2->setText(name);
        // A number that passes the check, so no question gets in the way: the weighted sum of the
        // first 17 digits is 103, 103 mod 11 is 4, and remainder 4 calls for the final 8. It
        // carries the birth date 1981-01-01, and its 17th digit, 1, is odd, which means a man.
        w->Text5->setText(QStringLiteral("110101198101010018"));
        // Enter in Text7 is the step that enables Command2 and moves the focus to it. Without it a
        // click on Command2 would do nothing, as the button opens disabled. An empty Text7 also
        // receives two spaces here.
        enter(w->Text7);
    }

    // Text7 is left out because it is a QPlainTextEdit; tests that check for emptied fields look
    // at it separately.
    QList<QLineEdit*> lineFields() const
    {
        return {w->Text1, w->Text2, w->Text3, w->Text4, w->Text5, w->Text6, w->Text8, w->Text9, w->Text10};
    }

private slots:
    // The order matters: the fixture comes first because everything after it runs on its database
    // and recorders, and the window kinds must be registered before Navigation can show one by its
    // id.
    void init()
    {
        fx = std::make_unique<TestFixture>();
        fx->mdi();
        RegisterRegistryWindows();
        w = qobject_cast<dj_cyrydj*>(Navigation::instance().show(WindowId::Register));
        // A failure here keeps the test function from running, so the tests can use w without
        // checking it again.
        QVERIFY(w);
    }
    // The pointer is dropped before the fixture goes, so that it is not left pointing at a window
    // that no longer exists.
    void cleanup()
    {
        w = nullptr;
        fx.reset();
    }

    // The opening blanks are part of the behaviour and not decoration: Enter keeps a single
    // opening blank but turns an empty optional field into two spaces, and the texts are stored as
    // they stand.
    void opensWithItsOpeningTexts()
    {
        QCOMPARE(w->windowTitle(), QString("登记     [从业人员基本情况]"));
        QCOMPARE(w->Combo1->currentText(), QString("男"));
        QCOMPARE(w->Combo1->count(), 2);
        QCOMPARE(w->Text4->text(), QString(" "));
        QCOMPARE(w->Text7->toPlainText(), QString(" \n"));
        QVERIFY(w->Text1->text().isEmpty());
        QVERIFY(!w->Command2->isEnabled());
        // isVisibleTo asks whether the label would show if w did, so the answer does not depend on
        // the state of the windows around it.
        QVERIFY(w->Label11->isVisibleTo(w));
        // Each field is named by the label beside it.
        const QList<QPair<QString, QString>> labels = {{"Text1", "牌 证 号:"}, {"Combo1", "性    别:"},
                                                       {"Text8", "出生年月:"}, {"Text7", "备    注:"}};
        // The label is found through its buddy link and only then is its caption compared. The
        // check therefore fails both when no label points to the field and when the one that does
        // has another caption.
        for (const auto& [name, caption] : labels) {
            bool found = false;
            for (QLabel* l : w->findChildren<QLabel*>())
                if (l->buddy() == field(name))
                    found = l->text() == caption;
            QVERIFY2(found, qPrintable(name));
        }
    }

    // One Enter in one field of the chain: message or not, focus, text, "添    加".
    void enterChain_data()
    {
        // Each row is one Enter in a new window. addBefore and addAfter hold the enabled state of
        // Command2 around it, which shows whether a field leaves the button alone, switches it off
        // or switches it on.
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");        // kOpen: the field keeps its opening text
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("addBefore");
        QTest::addColumn<bool>("refused");         // "此项不能为空"
        QTest::addColumn<QString>("focusAfter");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<bool>("addAfter");
        const int ret = Qt::Key_Return, pad = Qt::Key_Enter;
        // A refused Enter changes nothing: the focus stays, the text stays empty, and Command2
        // keeps its state. The refused rows for Text2 and Text8 start with the button enabled to
        // show the same from the other side.
        QTest::newRow("Text1 empty") << "Text1" << "" << ret << false << true << "Text1" << "" << false;
        QTest::newRow("Text1 filled") << "Text1" << "A1" << ret << true << false << "Text2" << "A1" << true;
        QTest::newRow("Text1 keypad") << "Text1" << "A1" << pad << false << false << "Text2" << "A1" << false;
        // Enter tests only for an empty text, so two blanks pass here. They are turned away later,
        // at Command2, where the licence is trimmed (see the "blanks only" row of
        // registrationOutcomes_data).
        QTest::newRow("Text1 spaces") << "Text1" << "  " << ret << false << false << "Text2" << "  " << false;
        QTest::newRow("Text2 empty") << "Text2" << "" << ret << true << true << "Text2" << "" << true;
        // A filled Text2 switches Command2 off, and so does a filled Text8. The operator then has
        // to go on to Text7, whose Enter switches it on again. A filled Text1 leaves it as it was.
        QTest::newRow("Text2 filled") << "Text2" << "Li" << ret << true << false << "Text8" << "Li" << false;
        QTest::newRow("Text8 empty") << "Text8" << "" << ret << true << true << "Text8" << "" << true;
        QTest::newRow("Text8 filled") << "Text8" << "19810101" << ret << true << false << "Text4" << "19810101" << false;
        // An optional field is not refused when empty: it is filled with two spaces and the focus
        // moves on. The next row shows that the single opening blank counts as content and stays
        // one blank.
        QTest::newRow("Text4 empty") << "Text4" << "" << ret << false << false << "Text9" << "  " << false;
        QTest::newRow("Text4 opening") << "Text4" << kOpen << ret << false << false << "Text9" << " " << false;
        QTest::newRow("Text9 empty") << "Text9" << "" << pad << true << false << "Text10" << "  " << true;
        QTest::newRow("Text10 empty") << "Text10" << "" << ret << false << false << "Text5" << "  " << false;
        QTest::newRow("Text5 empty") << "Text5" << "" << ret << false << true << "Text5" << "" << false;
        QTest::newRow("Text5 filled") << "Text5" << "110" << ret << false << false << "Text6" << "110" << false;
        QTest::newRow("Text6 empty") << "Text6" << "" << ret << false << false << "Text7" << "  " << false;
        // Text7 ends the chain. Whether it was empty, untouched or filled, its Enter enables
        // Command2 and gives it the focus.
        QTest::newRow("Text7 empty") << "Text7" << "" << ret << false << false << "Command2" << "  " << true;
        QTest::newRow("Text7 opening") << "Text7" << kOpen << ret << false << false << "Command2" << " \n" << true;
        QTest::newRow("Text7 filled") << "Text7" << "无" << pad << false << false << "Command2" << "无" << true;
    }
    void enterChain()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(bool, addBefore);
        QFETCH(bool, refused);
        QFETCH(QString, focusAfter);
        QFETCH(QString, textAfter);
        QFETCH(bool, addAfter);
        QWidget* f = field(fieldName);
        QVERIFY(f);
        // A date that is plainly not today, so that a stamp by Enter in Text1 can be told from a
        // Text3 that was left alone.
        w->Text3->setText("1999-1-1");
        // Set after the window has opened, because it always opens with the button disabled and
        // half of the question is what an enabled one does.
        w->Command2->setEnabled(addBefore);
        if (typed != kOpen)
            setTextOf(f, typed);
        // The key travels through the table as an int and is turned back into Qt::Key here.
        enter(f, Qt::Key(key));

        // The count is checked in both cases, so a message too many fails a row just as a missing
        // one does.
        QCOMPARE(fx->messages.count(), refused ? 1 : 0);
        if (refused) {
            QCOMPARE(fx->messages.last().text, QString("此项不能为空"));
            QCOMPARE(fx->messages.last().title, QString("登记"));
        }
        // Checked first because the next line reads the object name through this pointer.
        QVERIFY(w->focusWidget());
        QCOMPARE(w->focusWidget()->objectName(), focusAfter);
        QCOMPARE(textOf(f), textAfter);
        QCOMPARE(w->Command2->isEnabled(), addAfter);
        // Only a filled Text1 puts today into Text3, at every such Enter.
        const bool stamped = fieldName == "Text1" && !refused;
        QCOMPARE(w->Text3->text(), stamped ? QString("2006-11-10") : QString("1999-1-1"));
        if (fieldName == "Text8" && !refused)
            QCOMPARE(w->BirthDateText, QString("1981-01-01"));
    }

    // Return on a button could press it. Here it only moves the focus on to Command3, and the
    // empty table and the lack of messages prove that no registration was tried.
    void enterOnAddMovesToPaymentWithoutPressing()
    {
        fillRequired("A1");
        QCOMPARE(w->focusWidget(), w->Command2);
        QTest::keyClick(w->Command2, Qt::Key_Return);
        QCOMPARE(w->focusWidget(), w->Command3);
        QCOMPARE(fx->count("cyry"), 0);
        QCOMPARE(fx->messages.count(), 0);
    }

    // A whole registration typed through the chain.
    void registersIntoAnEmptyTable()
    {
        // QTest::keyClicks sends Latin characters only, so the licence, dates and numbers are
        // really typed while the Chinese texts are set directly. Each Enter is sent to its field
        // by name; the focus check before the click confirms that the chain arrived at Command2.
        QTest::keyClicks(w->Text1, "A1");
        enter(w->Text1);
        w->Text2->setText("张三");
        QTest::keyClick(w->Text2, Qt::Key_Return);
        QTest::keyClicks(w->Text8, "19810101");
        QTest::keyClick(w->Text8, Qt::Key_Return);
        w->Text4->setText("北京");
        QTest::keyClick(w->Text4, Qt::Key_Return);
        QTest::keyClick(w->Text9, Qt::Key_Return);    // opening space kept
        w->Text10->clear();
        QTest::keyClick(w->Text10, Qt::Key_Return);   // empty: two spaces
        QTest::keyClicks(w->Text5, "110101198101010018");
        QTest::keyClick(w->Text5, Qt::Key_Return);
        QTest::keyClick(w->Text6, Qt::Key_Return);
        w->Text7->setPlainText("无");
        QTest::keyClick(w->Text7, Qt::Key_Return);
        // The number typed in Text5 belongs to a man, as its 17th digit is 1. Picking the second
        // entry and finding 女 in the stored row shows that the operator's choice wins over the
        // number.
        w->Combo1->setCurrentIndex(1);
        QCOMPARE(w->focusWidget(), w->Command2);
        QTest::mouseClick(w->Command2, Qt::LeftButton);

        QCOMPARE(fx->messages.texts(), QStringList{"新牌证号发行成功！"});
        QCOMPARE(fx->messages.last().title, QString("牌证登记"));
        const auto rows = fx->rows("cyry");
        QCOMPARE(rows.size(), 1);
        const QVariantMap& r = rows[0];
        QCOMPARE(r["牌证号"].toString(), QString("A1"));
        QCOMPARE(r["姓名"].toString(), QString("张三"));
        QCOMPARE(r["登记日期"].toString(), QString("2006-11-10"));
        QCOMPARE(r["性别"].toString(), QString("女"));
        QCOMPARE(r["出生年月"].toString(), QString("1981-01-01"));
        QCOMPARE(r["户籍地"].toString(), QString("北京"));
        // One blank here and two in the next column: Text9 kept its opening blank, while Text10
        // was cleared before Enter.
        QCOMPARE(r["联系电话"].toString(), QString(" "));
        QCOMPARE(r["社区"].toString(), QString("  "));
        QCOMPARE(r["身份证号"].toString(), QString("110101198101010018"));
        QCOMPARE(r["家庭住址"].toString(), QString(" "));
        QCOMPARE(r["备注"].toString(), QString("无"));
        QCOMPARE(r["照片"].toString(), QString());

        // A stored registration leaves the window ready for the next person: fields and built
        // birth date emptied, focus back on Text1. The sex picked and the enabled Command2 carry
        // over.
        for (QLineEdit* e : lineFields())
            QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
        QVERIFY(w->Text7->toPlainText().isEmpty());
        QCOMPARE(w->focusWidget(), w->Text1);
        QVERIFY(w->BirthDateText.isEmpty());
        QCOMPARE(w->Combo1->currentText(), QString("女"));
        QVERIFY(w->Command2->isEnabled());
    }

    void registrationOutcomes_data()
    {
        // Each row sets what cyry holds beforehand against what is typed, so together they fix
        // when two licences count as the same one.
        QTest::addColumn<QString>("existing");    // a licence already in cyry, or empty for none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("stored");
        const QStringList ok{"新牌证号发行成功！"}, taken{"此牌证号已存在!"};
        QTest::newRow("first into empty table") << "" << "A1" << ok << true;
        QTest::newRow("already registered") << "A1" << "A1" << taken << false;
        // The comparison is exact as to case: with A1 in the table, a1 is a different licence and
        // gets its own row.
        QTest::newRow("letter case counts") << "A1" << "a1" << ok << true;
        // Blanks around a typed licence are dropped; a licence as it is written.
        QTest::newRow("blanks around a registered one") << "A1" << " A1 " << taken << false;
        // The licence is stored as B7, without the blanks, so a later search for B7 finds it.
        QTest::newRow("blanks around a new one") << "A1" << " B7 " << ok << true;
        // The licence in the table is only the beginning of the typed one. A comparison by prefix,
        // or one that stops early, would wrongly call it taken.
        QTest::newRow("province character") << "京B1" << "京B12345" << ok << true;
        QTest::newRow("province character registered") << "京B12345" << "京B12345" << taken << false;
        // An apostrophe ends a quoted text in SQL, so these two rows show that a licence is
        // handled as data: the first must not match a longer one that begins alike, the second
        // must match itself and nothing else.
        QTest::newRow("apostrophe") << "O'Neil x" << "O'Neil" << ok << true;
        QTest::newRow("apostrophe registered") << "x' OR '1'='1" << "x' OR '1'='1" << taken << false;
        // No licence, or blanks only: nothing stored, and the details stay
        // for one to be typed.
        const QStringList none{"牌证号不能为空，请输入牌证号后再点击“添    加”。"};
        QTest::newRow("empty number") << "A1" << "" << none << false;
        QTest::newRow("blanks only") << "A1" << "  " << none << false;
    }
    void registrationOutcomes()
    {
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(QStringList, messages);
        QFETCH(bool, stored);
        if (!existing.isEmpty())
            fx->addPractitioner(existing, "早先");
        // Counted after the earlier practitioner is added, so that the difference below is due to
        // the click alone.
        const int before = fx->count("cyry");
        fillRequired(typed, "新人");
        // Set without Enter, so Command2 has to cope with a birth date that was typed but not yet
        // built into BirthDateText.
        w->Text8->setText("19810101");
        // The label opens visible. Hiding it first makes its return after a duplicate licence
        // something that can be seen.
        w->Label11->hide();
        QTest::mouseClick(w->Command2, Qt::LeftButton);

        QCOMPARE(fx->messages.texts(), messages);
        for (const MessageRequest& m : fx->messages.messages())
            QCOMPARE(m.title, QString("牌证登记"));
        const auto rows = fx->rows("cyry");
        QCOMPARE(rows.size(), before + (stored ? 1 : 0));
        if (stored) {
            // The typed text is trimmed on the expected side, as the window does it: " B7 " must
            // be stored as "B7".
            QCOMPARE(rows.last()["牌证号"].toString(), typed.trimmed());
            QCOMPARE(rows.last()["姓名"].toString(), QString("新人"));
        }
        // The earlier row keeps its own name, so a duplicate neither overwrites it nor changes it
        // in passing.
        if (!existing.isEmpty())
            QCOMPARE(rows.first()["姓名"].toString(), QString("早先"));
        // A missing licence is the one refusal here that keeps the details. A licence already
        // taken empties the fields just as a success does, so the checks below serve both.
        if (typed.trimmed().isEmpty()) {
            QCOMPARE(w->Text2->text(), QString("新人"));
            QCOMPARE(w->focusWidget(), w->Text1);
            return;
        }
        // In every other case all ten fields are emptied, Text8 included.
        for (QLineEdit* e : lineFields())
            QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
        QVERIFY(w->Text7->toPlainText().isEmpty());
        QCOMPARE(w->focusWidget(), w->Text1);
        // Only a refused number shows the placeholder again.
        QCOMPARE(w->Label11->isVisibleTo(w), messages == QStringList{"此牌证号已存在!"});
    }

    // Enter in Text8 builds the birth date only from eight digits naming a
    // plausible day; otherwise the message, the focus stays, nothing is built.
    void birthDateAtEnter_data()
    {
        // The rows sit on both sides of each limit: 1900-01-01 passes and 1899-12-31 does not;
        // today, 2006-11-10, passes and the next day does not.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("built");     // BirthDateText; empty: refused
        QTest::addColumn<int>("problem");
        // The kinds of problem are passed as plain ints, which the data table can hold without
        // registering the enum as a type.
        const int none = int(TypedDateProblem::None), form = int(TypedDateProblem::Form),
                  noDay = int(TypedDateProblem::NoSuchDay), range = int(TypedDateProblem::OutOfRange);
        QTest::newRow("eight digits") << "19810101" << "1981-01-01" << none;
        QTest::newRow("earliest") << "19000101" << "1900-01-01" << none;
        QTest::newRow("today") << "20061110" << "2006-11-10" << none;
        QTest::newRow("six digits") << "810105" << "" << form;
        QTest::newRow("seven digits") << "1981011" << "" << form;
        QTest::newRow("dashed") << "1981-1-1" << "" << form;
        // Eight digits, so the form is right, but the calendar has no such day. That is reported
        // as a different problem from a wrong form.
        QTest::newRow("31 February") << "19810231" << "" << noDay;
        QTest::newRow("before 1900") << "18991231" << "" << range;
        QTest::newRow("tomorrow") << "20061111" << "" << range;
    }
    void birthDateAtEnter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, built);
        QFETCH(int, problem);
        // Starting from a leftover date shows that a refused Enter clears it. Otherwise the
        // earlier date could be stored with a text that does not name it.
        w->BirthDateText = "1970-01-01";   // an earlier Enter's
        w->Text8->setText(typed);
        enter(w->Text8);
        QCOMPARE(w->BirthDateText, built);
        if (problem == int(TypedDateProblem::None)) {
            QCOMPARE(fx->messages.count(), 0);
            QCOMPARE(w->focusWidget(), w->Text4);
        } else {
            // The expected text comes from the same TypedDateMessage with this row's problem, so
            // the test fixes which problem is reported and for which field and range, while the
            // wording stays in one place.
            QCOMPARE(fx->messages.texts(),
                     QStringList{TypedDateMessage("出生年月", typed, TypedDateForm::EightDigits,
                                                  BirthDateRange(QDate(2006, 11, 10)), TypedDateProblem(problem))});
            QCOMPARE(w->focusWidget(), w->Text8);
        }
    }

    // At "添    加": the registration date as Enter in Text1 fills it
    // (2006-11-5), with two-digit month and day, or as eight digits, from
    // 1990 to a year after today. Any other text stores nothing and keeps
    // every field for the one correction; an empty field stores no date.
    void registrationDate_data()
    {
        // The "stored" column has to tell two outcomes apart: "-" means that no row is written,
        // while an empty text means that a row is written without a date.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");    // 登记日期; "-": refused, nothing stored
        QTest::addColumn<int>("problem");
        const int none = int(TypedDateProblem::None), form = int(TypedDateProblem::Form),
                  noDay = int(TypedDateProblem::NoSuchDay), range = int(TypedDateProblem::OutOfRange);
        QTest::newRow("display form") << "2006-11-5" << "2006-11-05" << none;
        QTest::newRow("two-digit month and day") << "2006-11-05" << "2006-11-05" << none;
        QTest::newRow("eight digits") << "20061105" << "2006-11-05" << none;
        QTest::newRow("earliest") << "1990-1-1" << "1990-01-01" << none;
        // The upper limit is today plus one year, and that day itself still counts: 2007-11-10 is
        // stored, and 2007-11-11 further down is refused.
        QTest::newRow("a year after today") << "2007-11-10" << "2007-11-10" << none;
        QTest::newRow("empty stores no date") << "" << "" << none;
        QTest::newRow("two-digit year") << "06-11-5" << "-" << form;
        QTest::newRow("six digits") << "061105" << "-" << form;
        QTest::newRow("slashes") << "2006/11/5" << "-" << form;
        // A regular expression that ends in $ also matches just before a final line break, so this
        // row guards against a check that lets the break through into the stored text.
        QTest::newRow("line break after it") << "2006-11-5\n" << "-" << form;
        QTest::newRow("blank after it") << "2006-11-5 " << "-" << form;
        QTest::newRow("30 February") << "2006-2-30" << "-" << noDay;
        QTest::newRow("before 1990") << "1989-12-31" << "-" << range;
        QTest::newRow("past a year after today") << "2007-11-11" << "-" << range;
        QTest::newRow("far future") << "99991231" << "-" << range;
    }
    void registrationDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(int, problem);
        // The birth date is built first, so that the refused rows can show that it survives a
        // wrong registration date.
        w->Text8->setText("19810101");
        enter(w->Text8);
        fillRequired("A1");
        // Set after fillRequired, as the last change before the click, so that Command2 sees
        // exactly this row's text.
        w->Text3->setText(text);
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        const auto rows = fx->rows("cyry");
        if (stored == "-") {
            QCOMPARE(fx->messages.texts(),
                     QStringList{TypedDateMessage("登记日期", text, TypedDateForm::DashedOrEightDigits,
                                                  PaymentDateRange(QDate(2006, 11, 10)), TypedDateProblem(problem))});
            QCOMPARE(rows.size(), 0);
            // The focus goes to the field at fault, and everything else stays typed, so that only
            // the date has to be put right.
            QCOMPARE(w->focusWidget(), w->Text3);
            QCOMPARE(w->Text1->text(), QString("A1"));
            QCOMPARE(w->Text2->text(), QString("张三"));
            QCOMPARE(w->Text3->text(), text);
            QCOMPARE(w->BirthDateText, QString("1981-01-01"));
            return;
        }
        QCOMPARE(fx->messages.texts(), QStringList{"新牌证号发行成功！"});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["登记日期"].toString(), stored);
        // toString() gives an empty text for a NULL as well, so the null check is what proves that
        // an empty Text3 stores no date at all, and not an empty text.
        QCOMPARE(rows[0]["登记日期"].isNull(), stored.isEmpty());
        QCOMPARE(rows[0]["出生年月"].toString(), QString("1981-01-01"));
    }

    // Text8 left with a text that Enter there refuses (typed after the
    // Enter, or Enter never pressed) is refused at "添    加" too.
    void aBirthDateLeftUnreadableIsRefusedAtAdd()
    {
        // The first Enter builds 1981-01-01, and then the field is changed to six digits without
        // Enter. Field and built date now disagree. Command2 must judge the text on the screen and
        // not store the older date behind it.
        w->Text8->setText("19810101");
        enter(w->Text8);
        w->Text8->setText("810101");
        fillRequired("A1");
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(),
                 QStringList{TypedDateMessage("出生年月", "810101", TypedDateForm::EightDigits,
                                              BirthDateRange(QDate(2006, 11, 10)), TypedDateProblem::Form)});
        QCOMPARE(fx->count("cyry"), 0);
        QCOMPARE(w->focusWidget(), w->Text8);
    }

    // "0" marks payment rows to be deleted: no practitioner may have it.
    // A licence typed, pasted or picked is registered as it is written
    // (province character, half-width, without the blanks around it), and
    // then refused as already there; "0" is refused.
    void licenceAsWritten_data() { LicenceEntryRows(); }
    void licenceAsWritten()
    {
        // LicenceEntryRows supplies these three columns: how the licence gets into Text1, the text
        // as it arrives, and the licence expected in the table.
        QFETCH(QString, way);
        QFETCH(QString, arriving);
        QFETCH(QString, licence);
        // Text1 is left empty on purpose, as EnterLicence fills it in this row's way; the rest is
        // ready and Command2 is enabled.
        fillRequired(QString());
        EnterLicence(w->Text1, w->Command5, way, arriving);
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        if (licence == "0") {
            QVERIFY(fx->messages.last().text.startsWith("牌证号不能是“0”"));
            QCOMPARE(fx->count("cyry"), 0);
            return;
        }
        QCOMPARE(fx->messages.texts(), QStringList{"新牌证号发行成功！"});
        // value(0) gives an empty map when there is no row, so a missing registration fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(fx->rows("cyry").value(0)["牌证号"].toString(), licence);
        fx->messages.clear();
        // The first success emptied the fields, so they are filled again before the same licence
        // arrives a second time. The refusal shows that the stored form and the form compared
        // against are the same.
        fillRequired(QString());
        EnterLicence(w->Text1, w->Command5, way, arriving);
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"此牌证号已存在!"});
        QCOMPARE(fx->count("cyry"), 1);
    }

    // Details typed and not stored are not dropped without a word: leaving
    // through the Enter chain (添加, then 交费), by 关闭, by the title bar's
    // close box or with the program asks first; 否 keeps the window and the
    // details, 是 leaves.
    void unsavedDetailsAskBeforeLeaving_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("yes");
        // Four ways of leaving, each with both answers, make eight rows.
        for (const char* how : {"Enter chain", "关闭", "title bar", "program end"}) {
            QTest::newRow(qPrintable(QString("%1, 否").arg(how))) << QString(how) << false;
            QTest::newRow(qPrintable(QString("%1, 是").arg(how))) << QString(how) << true;
        }
    }
    void unsavedDetailsAskBeforeLeaving()
    {
        QFETCH(QString, how);
        QFETCH(bool, yes);
        // The QPointer turns null once the window is deleted, which a plain pointer cannot show.
        // It is checked before w is used again after the answer 否.
        QPointer<dj_cyrydj> window = w;
        fillRequired("A1");
        QCOMPARE(w->focusWidget(), w->Command2);
        QVERIFY(w->hasUnsavedDetails());
        // Queued before the window is left, because the question is asked and answered inside the
        // calls below. Ok stands for 是 and Cancel for 否.
        fx->messages.answerNext(yes ? MsgResult::Ok : MsgResult::Cancel);
        bool left = false;
        if (how == "Enter chain") {
            // Enter on Command2 only moves the focus. It is the second Enter, on Command3, that
            // tries to leave for the payment window and brings up the question.
            QTest::keyClick(w->Command2, Qt::Key_Return);
            QCOMPARE(w->focusWidget(), w->Command3);
            QTest::keyClick(w->Command3, Qt::Key_Return);
            left = !Navigation::instance().isLoaded(WindowId::Register);
        } else if (how == "关闭") {
            QTest::mouseClick(w->Command4, Qt::LeftButton);
            left = !Navigation::instance().isLoaded(WindowId::Register);
        } else if (how == "title bar") {
            // close() returns false when the window refuses to close, so its result tells directly
            // whether the window was left.
            left = w->frameWindow()->close();
        } else {
            left = Navigation::instance().confirmLeaveAll();
        }
        // Exactly one message: the question comes once, however the window is left, and no success
        // message comes with it.
        QCOMPARE(fx->messages.count(), 1);
        const MessageRequest asked = fx->messages.last();
        QVERIFY2(asked.text.contains("还没有保存"), qPrintable(asked.text));
        QCOMPARE(asked.title, QString("登记"));
        QCOMPARE(asked.buttons, MsgButtons::YesNo);
        QCOMPARE(left, yes);
        QCOMPARE(fx->count("cyry"), 0);
        // Only after 否 is the window sure to be there still, so w is read only in this case.
        if (!yes) {
            QVERIFY(window);
            QVERIFY(Navigation::instance().isShown(WindowId::Register));
            QCOMPARE(w->Text1->text(), QString("A1"));
            QCOMPARE(w->Text2->text(), QString("张三"));
        }
    }

    // Nothing typed, or the details stored: the window goes without a question.
    void nothingUnsavedLeavesWithoutAQuestion()
    {
        // The opening blanks in the optional fields do not count as details, or a window just
        // opened would already ask.
        QVERIFY(!w->hasUnsavedDetails());
        QVERIFY(Navigation::instance().confirmLeaveAll());
        fillRequired("A1");
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"新牌证号发行成功！"});
        QVERIFY(!w->hasUnsavedDetails());
        QTest::mouseClick(w->Command4, Qt::LeftButton);
        // The one message is still the success message from before, so closing added no question.
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY(!Navigation::instance().isLoaded(WindowId::Register));
    }

    // The button Enter acts on shows plainly: the focused one takes the
    // default button's look, which is seen in the window.
    void theFocusedButtonShows()
    {
        // As at the desk, the window is the active one (focus changes reach it).
        fx->mdi()->activateWindow();
        // Qt gives focus events only to widgets in the active window. Without this wait the button
        // might not take on its default look, and the result would depend on the desktop.
        QVERIFY(QTest::qWaitForWindowActive(fx->mdi()));
        // Taken before the focus reaches the button, as the picture to compare with.
        const QImage unfocused = w->Command2->grab().toImage();
        fillRequired("A1");
        QCOMPARE(w->focusWidget(), w->Command2);
        QVERIFY(w->Command2->isDefault());
        QVERIFY(w->Command2->grab().toImage() != unfocused);
        // The look has to move with the focus: once Command3 has it, Command2 must give it up, so
        // that only one button appears to be the one Enter acts on.
        QTest::keyClick(w->Command2, Qt::Key_Return);
        QCOMPARE(w->focusWidget(), w->Command3);
        QVERIFY(!w->Command2->isDefault());
        QVERIFY(w->Command3->isDefault());
    }

    // The refusal keeps the details and returns the focus to Text1, as with an empty licence, so
    // that a new licence is enough for another try.
    void licenceZeroIsRefused()
    {
        fillRequired("0");
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY(fx->messages.last().text.startsWith("牌证号不能是“0”"));
        QCOMPARE(fx->count("cyry"), 0);
        QCOMPARE(w->focusWidget(), w->Text1);
        QCOMPARE(w->Text2->text(), QString("张三"));
        // Other numbers with a 0 in them are ordinary numbers.
        fx->messages.clear();
        // Only Text1 is set again, because the refusal kept the rest. "00" is accepted, so the
        // rule compares the whole licence with "0" and neither its numeric value nor its first
        // character.
        w->Text1->setText("00");
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"新牌证号发行成功！"});
    }

    // What each field takes: as much as its column holds, and plain ASCII in
    // the licence, date, amount, fee-kind and telephone fields whatever input
    // method is on; names, addresses and remarks keep the input method.
    void fieldRules_data()
    {
        // One row for each text field: the column name it is known by, its length limit and the
        // characters it takes. The limit is 0 for the dates and the identity number, which have
        // none of their own.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxChars");   // 0: no limit of its own
        QTest::addColumn<FieldChars>("chars");
        QTest::newRow("Text1 牌证号") << "Text1" << "牌证号" << 255 << FieldChars::Licence;
        QTest::newRow("Text2 姓名") << "Text2" << "姓名" << 255 << FieldChars::Any;
        QTest::newRow("Text3 登记日期") << "Text3" << "登记日期" << 0 << FieldChars::Latin;
        QTest::newRow("Text8 出生年月") << "Text8" << "出生年月" << 0 << FieldChars::Latin;
        QTest::newRow("Text4 户籍地") << "Text4" << "户籍地" << 255 << FieldChars::Any;
        QTest::newRow("Text9 联系电话") << "Text9" << "联系电话" << 255 << FieldChars::Latin;
        QTest::newRow("Text10 社区") << "Text10" << "社区" << 255 << FieldChars::Any;
        QTest::newRow("Text5 身份证号") << "Text5" << "身份证号" << 0 << FieldChars::IdentityNumber;
        QTest::newRow("Text6 家庭住址") << "Text6" << "家庭住址" << 255 << FieldChars::Any;
        QTest::newRow("Text7 备注") << "Text7" << "备注" << 2000 << FieldChars::Any;
    }
    void fieldRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, name);
        QFETCH(int, maxChars);
        QFETCH(FieldChars, chars);
        // The local variable field hides the helper of the same name inside this function, so the
        // widget is looked up directly.
        QWidget* f = w->findChild<QWidget*>(field);
        QVERIFY(f);
        VerifyFieldRules(f, name, maxChars, chars, fx->messages);
    }

    // Three different contents can reach an optional column: the opening blank when the field was
    // not touched, an empty text when it was cleared by an earlier registration, and two spaces
    // when Enter was pressed in the empty field. The two registrations here produce all three.
    void optionalFieldsStoreOpeningTextsThenEmptyOrTwoSpaces()
    {
        fillRequired("A1");
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        // After a registration the optional fields are empty; Enter gives two spaces.
        fillRequired("B2");
        // The first success emptied Text4, so this Enter puts two spaces in it. Text9, Text10 and
        // Text6 get no Enter and stay empty.
        enter(w->Text4);
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        const auto rows = fx->rows("cyry");
        QCOMPARE(rows.size(), 2);
        const QStringList optional{"户籍地", "联系电话", "社区", "家庭住址"};
        for (const QString& c : optional)
            QCOMPARE(rows[0][c].toString(), QString(" "));
        QCOMPARE(rows[0]["备注"].toString(), QString(" \n"));
        QCOMPARE(rows[1]["户籍地"].toString(), QString("  "));
        QCOMPARE(rows[1]["备注"].toString(), QString("  "));   // Enter in the emptied Text7
        for (const QString& c : {QString("联系电话"), QString("社区"), QString("家庭住址")}) {
            // An empty field is stored as an empty text and not as NULL. toString() on the next
            // line could not tell the two apart.
            QVERIFY2(!rows[1][c].isNull(), qPrintable(c));
            QCOMPARE(rows[1][c].toString(), QString());
        }
    }

    void clearKeepsBirthDateAndPhotoForTheNextRegistration()
    {
        fx->writePhoto("p.bmp", Qt::red);
        w->Text8->setText("19810101");
        enter(w->Text8);
        // The dialog's answer is queued before the click on Image1, because the click opens the
        // dialog and takes the answer at once.
        fx->dialogs.answerNext(QDir(fx->picDir()).filePath("p.bmp"));
        QTest::mouseClick(w->Image1, Qt::LeftButton);
        w->Combo1->setCurrentIndex(1);
        w->Text1->setText("A1");
        w->Text4->setText("北京");
        // Command1 empties the fields but spares Text8, the birth date built from it, the photo
        // and the sex. This differs from what follows a stored registration, where Text8 is
        // emptied too.
        QTest::mouseClick(w->Command1, Qt::LeftButton);

        QCOMPARE(w->Text8->text(), QString("19810101"));
        // The list is written out instead of using lineFields(), because Text8 must keep its text
        // here.
        for (QLineEdit* e : {w->Text1, w->Text2, w->Text3, w->Text4, w->Text5, w->Text6, w->Text9, w->Text10})
            QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
        QCOMPARE(w->focusWidget(), w->Text1);
        QCOMPARE(centreColour(w->Image1), QColor(Qt::red));

        fillRequired("B2");
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        const auto rows = fx->rows("cyry");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["出生年月"].toString(), QString("1981-01-01"));
        QCOMPARE(rows[0]["照片"].toString(), QString("p.bmp"));
        QCOMPARE(rows[0]["性别"].toString(), QString("女"));
        // The photo survives the clearing but not the registration, so the next person does not
        // get this one's picture.
        QVERIFY(w->PhotoFile.isEmpty());
    }

    // Two pictures share one name: red in the picture folder, blue in another. The blue one is
    // picked and the red one must show, because only the bare file name is kept and the picture is
    // then loaded from the picture folder.
    void photoIsLoadedFromPicByItsName()
    {
        fx->writePhoto("p.bmp", Qt::red);
        QTemporaryDir elsewhere;
        const QString picked = fx->writePhoto("p.bmp", Qt::blue, elsewhere.path());
        fx->dialogs.answerNext(picked);
        QTest::mouseClick(w->Image1, Qt::LeftButton);

        QCOMPARE(fx->dialogs.requests().size(), 1);
        const QString filter = fx->dialogs.requests()[0].filter;
        // Every kind of picture first, so that pic/ does not look empty.
        QCOMPARE(filter.split(";;").first(), QString("图片文件 (*.bmp *.jpg *.jpeg *.png)"));
        // Behind the first entry come the three kinds built from the description and pattern
        // pairs, which makes four entries in all.
        QCOMPARE(filter.section(";;", 1), QtFilterFromPairs("文件bmp|*.bmp|文件JPG|*.JPG|文件GIF|*.GIF"));
        QCOMPARE(filter.split(";;").size(), 4);
        QCOMPARE(w->PhotoFile, QString("p.bmp"));
        QCOMPARE(centreColour(w->Image1), QColor(Qt::red));   // pic/, not the folder it was picked in
        QVERIFY(!w->Label11->isVisibleTo(w));
        QCOMPARE(fx->messages.count(), 0);

        fillRequired("A1");
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QCOMPARE(fx->rows("cyry")[0]["照片"].toString(), QString("p.bmp"));
    }

    void photoThatCannotBeLoadedClearsTheBox_data()
    {
        // The two rows fail at different points: q.JPG exists only outside the picture folder, so
        // there is nothing to load, while q.gif is there but its bytes are not a picture.
        QTest::addColumn<QString>("pickedName");
        QTest::addColumn<bool>("writeElsewhere");
        QTest::addColumn<QByteArray>("inPic");   // contents written into pic/ under that name; empty: none
        QTest::newRow("not in pic") << "q.JPG" << true << QByteArray();
        QTest::newRow("not a picture") << "q.gif" << false << QByteArray("no picture here");
    }
    void photoThatCannotBeLoadedClearsTheBox()
    {
        QFETCH(QString, pickedName);
        QFETCH(bool, writeElsewhere);
        QFETCH(QByteArray, inPic);
        // A good picture is loaded first, so that an emptied box afterwards is the work of the
        // failed load and not just the opening state.
        fx->writePhoto("p.bmp", Qt::red);
        fx->dialogs.answerNext(QDir(fx->picDir()).filePath("p.bmp"));
        QTest::mouseClick(w->Image1, Qt::LeftButton);
        QCOMPARE(centreColour(w->Image1), QColor(Qt::red));

        QTemporaryDir elsewhere;
        QString picked = QDir(fx->picDir()).filePath(pickedName);
        if (writeElsewhere)
            picked = fx->writePhoto(pickedName, Qt::blue, elsewhere.path());
        if (!inPic.isEmpty()) {
            // The file object lives only in this block. Its destructor closes the file and writes
            // out the buffered bytes before the click below makes the window read it.
            QFile f(QDir(fx->picDir()).filePath(pickedName));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(inPic);
        }
        fx->dialogs.answerNext(picked);
        QTest::mouseClick(w->Image1, Qt::LeftButton);

        QVERIFY(w->Image1->pixmap().isNull());
        QVERIFY(w->Label11->isVisibleTo(w));
        QCOMPARE(fx->messages.count(), 1);
        // The message names the place where the picture was looked for, in the picture folder,
        // even when the operator picked it somewhere else.
        QVERIFY2(fx->messages.last().text.contains(QDir::toNativeSeparators(QDir(fx->picDir()).filePath(pickedName))),
                 qPrintable(fx->messages.last().text));
        // The window stays usable.
        fillRequired("A1");
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QCOMPARE(fx->count("cyry"), 1);
    }

    void cancelledPhotoDialogChoosesNothing()
    {
        // An earlier choice is put in place, so that the test shows that cancelling drops it and
        // does not merely leave an empty name empty.
        w->PhotoFile = "old.bmp";
        QTest::mouseClick(w->Image1, Qt::LeftButton);   // the recorder answers "" (cancel)
        QVERIFY(w->PhotoFile.isEmpty());
        QCOMPARE(fx->messages.count(), 0);
    }

    void aFileHeldByAnotherProgramStoresNothingAndSaysWhy()
    {
        fillRequired("A1");
        ShortStoreWait shortWait;
        {
            // The hold covers only the click. It ends with the block, so that the count and the
            // second try below can reach the database again.
            FileHold hold(fx->dbPath());
            QVERIFY(hold.isHeld());
            QTest::mouseClick(w->Command2, Qt::LeftButton);
        }
        // Neither "此牌证号已存在!" nor success: the store could not tell.
        QCOMPARE(fx->messages.texts(),
                 QStringList{"新牌证号发行失败：" + TestFixture::inUseReason() + "\n本次没有保存任何内容。"});
        QCOMPARE(fx->count("cyry"), 0);
        QCOMPARE(w->Text1->text(), QString("A1"));   // kept for another try
        QCOMPARE(w->Text2->text(), QString("张三"));
        fx->messages.clear();
        // The second click goes without filling anything in again, which proves that the kept
        // details are complete enough to be stored.
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"新牌证号发行成功！"});
        QCOMPARE(fx->count("cyry"), 1);
    }

    // Two desks register the same licence at once: the other desk's is
    // stored, this one gets the duplicate message and stores nothing.
    void twoDesksRegisterTheSameLicence()
    {
        fillRequired("A1", "新人");
        // The other desk's insert has to be under way before the click, so waitHeld() comes first,
        // and finish() is called only after it. This way the licence is taken while this desk is
        // registering, and not before it begins.
        OtherProgram other(*fx, {QStringLiteral("INSERT INTO cyry (\"牌证号\", \"姓名\") VALUES ('A1', '另一处')")});
        QVERIFY2(other.waitHeld(), qPrintable(other.error()));
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QVERIFY2(other.finish(), qPrintable(other.error()));
        QCOMPARE(fx->messages.texts(), QStringList{"此牌证号已存在!"});
        const auto rows = fx->rows("cyry");
        QCOMPARE(rows.size(), 1);
        // The name tells whose row it is: the one stored must be the other desk's and not 新人 from
        // this window.
        QCOMPARE(rows[0]["姓名"].toString(), QString("另一处"));
        QVERIFY(w->Label11->isVisibleTo(w));
    }

    void aStoreThatFailsIsNotReportedAsSuccess()
    {
        // The refusal is limited to inserts into cyry, so reading still works: the licence is
        // found to be free, and only the writing fails.
        QVERIFY(fx->refuseWrites("INSERT", "cyry"));
        fillRequired("A1");
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QCOMPARE(fx->count("cyry"), 0);
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY(fx->messages.last().text.startsWith("新牌证号发行失败"));
        QCOMPARE(w->Text1->text(), QString("A1"));   // kept for another try
        QCOMPARE(w->Text2->text(), QString("张三"));
    }

    // A registration is stored with its journal row or not at all.
    void aRegistrationIsJournalled()
    {
        Journal::SetOperator("clerk");
        // With the journal not writable the practitioner's row must be missing too, although cyry
        // itself would accept it. Both belong to one unit of work.
        fx->failJournalWrites();
        fillRequired("A1");
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QCOMPARE(fx->count("cyry"), 0);
        QCOMPARE(fx->journal().size(), 0);
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY2(fx->messages.last().text.startsWith("新牌证号发行失败")
                     && fx->messages.last().text.contains("操作日志无法写入"),
                 qPrintable(fx->messages.last().text));
        QCOMPARE(w->Text1->text(), QString("A1"));   // kept for another try

        fx->journalWritesAgain();
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        // last() is used because the failure message is still in the list; it was not cleared
        // between the two tries.
        QCOMPARE(fx->messages.last().text, QString("新牌证号发行成功！"));
        const QList<QVariantMap> journal = fx->journal();
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal[0]["操作员"].toString(), QString("clerk"));
        QCOMPARE(journal[0]["操作"].toString(), QString("登记从业人员"));
        QCOMPARE(journal[0]["数据表"].toString(), QString("cyry"));
        // The journal row points to the practitioner by the id the table gave it, so the id must
        // be known by the time the journal is written.
        QCOMPARE(journal[0]["记录号"].toLongLong(), fx->rows("cyry").first()["id"].toLongLong());
        // A new registration has no earlier state, so the "before" column is NULL; the "after"
        // column holds the whole row as JSON, beginning with the licence and the name.
        QVERIFY(journal[0]["修改前"].isNull());
        QVERIFY2(journal[0]["修改后"].toString().startsWith("{\"牌证号\":\"A1\",\"姓名\":\"张三\","),
                 qPrintable(journal[0]["修改后"].toString()));
        QVERIFY(journal[0]["修改后"].toString().contains("\"身份证号\":\"110101198101010018\""));
    }

    void paymentAndCloseButtons()
    {
        Navigation& nav = Navigation::instance();
        nav.registerWindow(WindowId::Payment, [] { return new StandIn(WindowId::Payment); });
        nav.registerWindow(WindowId::Dashboard, [] { return new StandIn(WindowId::Dashboard); });
        // Nothing has been typed, so the window leaves without a question. Loading the payment
        // window must not bring up the dashboard as well.
        QTest::mouseClick(w->Command3, Qt::LeftButton);
        QVERIFY(!nav.isLoaded(WindowId::Register));
        QVERIFY(nav.isShown(WindowId::Payment));
        QVERIFY(!nav.isLoaded(WindowId::Dashboard));

        // The first window is gone after the click, so a new one is opened and w is set to it
        // before it is used again.
        w = qobject_cast<dj_cyrydj*>(nav.show(WindowId::Register));
        QVERIFY(w);
        QTest::mouseClick(w->Command4, Qt::LeftButton);
        QVERIFY(!nav.isLoaded(WindowId::Register));
        QVERIFY(nav.isShown(WindowId::Dashboard));
    }
    // The identity number at 添    加: a good one is stored and fills the
    // empty birth date and the sex; a wrong one is told with what is wrong
    // (the check character expected) and stored only when the operator keeps
    // it; numbers of other lengths go as before.
    void identityNumberAtAdd_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("keep");          // the answer to the question, if one comes
        QTest::addColumn<QString>("question");   // a piece of the question; empty: none asked
        QTest::addColumn<QString>("stored");     // the number stored; empty: nothing stored
        QTest::addColumn<QString>("born");
        QTest::addColumn<QString>("sex");
        // The final 8 is right: the weighted sum of the first 17 digits is 268, 268 mod 11 is 4,
        // and 4 calls for 8. Digits 7 to 14 give 1985-06-15, and the odd 17th digit, 1, means a
        // man.
        QTest::newRow("good, man") << "310115198506154218" << true << ""
                                   << "310115198506154218"
                                   << "1985-06-15"
                                   << "男";
        // Here the weighted sum is 167, and 167 mod 11 is 2, which calls for X. A small x is
        // accepted and stored as a capital. The 17th digit is 2, which is even and means a woman.
        QTest::newRow("good, woman, x typed") << "11010519491231002x" << true << ""
                                              << "11010519491231002X"
                                              << "1949-12-31"
                                              << "女";
        // The same number as in the first row but for its last digit. It is stored when the
        // operator keeps it, but a number that fails the check is not used for the birth date,
        // which stays empty. The sex is simply what Combo1 opened with.
        QTest::newRow("wrong check, kept") << "310115198506154213" << true << "最后一位应为“8”，输入的是“3”"
                                           << "310115198506154213"
                                           << ""
                                           << "男";
        QTest::newRow("wrong check, put right") << "310115198506154213" << false << "最后一位应为“8”"
                                                << ""
                                                << ""
                                                << "";
        // Digits 7 to 14 read 2000-02-30, so the question is about the date and not about the last
        // character.
        QTest::newRow("no such day, kept") << "110101200002300018" << true << "不是一个真实的日期"
                                           << "110101200002300018"
                                           << ""
                                           << "男";
        QTest::newRow("born after today") << "110101200701010018" << false << "晚于今天"
                                          << ""
                                          << ""
                                          << "";
        // The older form has a two-digit year and no check character: 850615 is read as
        // 1985-06-15, and the last digit, 2, is even and means a woman.
        QTest::newRow("old 15 digits") << "310115850615422" << true << ""
                                       << "310115850615422"
                                       << "1985-06-15"
                                       << "女";
        QTest::newRow("other length, as before") << "110" << true << ""
                                                 << "110"
                                                 << ""
                                                 << "男";
    }
    void identityNumberAtAdd()
    {
        QFETCH(QString, typed);
        QFETCH(bool, keep);
        QFETCH(QString, question);
        QFETCH(QString, stored);
        QFETCH(QString, born);
        QFETCH(QString, sex);
        // fillRequired is not used because it would put its own good number into Text5.
        w->Text1->setText("A1");
        w->Text2->setText("张三");
        w->Text5->setText(typed);
        enter(w->Text7);
        fx->messages.answerNext(keep ? MsgResult::Ok : MsgResult::Cancel);
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        if (question.isEmpty()) {
            QCOMPARE(fx->messages.texts(), QStringList{"新牌证号发行成功！"});
        } else {
            // The question is the first message and not the last: when the number is kept, the
            // success message follows it.
            QVERIFY2(fx->messages.messages().first().text.contains(question),
                     qPrintable(fx->messages.messages().first().text));
            QCOMPARE(fx->messages.messages().first().buttons, MsgButtons::YesNo);
        }
        const auto rows = fx->rows("cyry");
        if (stored.isEmpty()) {
            // Nothing stored; what was typed stays for the operator to put right.
            QCOMPARE(rows.size(), 0);
            QCOMPARE(fx->messages.count(), 1);
            QCOMPARE(w->Text5->text(), typed);
            QCOMPARE(w->focusWidget(), w->Text5);
            return;
        }
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["身份证号"].toString(), stored);
        QCOMPARE(rows[0]["出生年月"].toString(), born);
        QCOMPARE(rows[0]["性别"].toString(), sex);
    }

    // What the operator typed or picked stays: the number fills only what is empty.
    void identityNumberKeepsTypedBirthDateAndSex()
    {
        w->Text1->setText("A1");
        w->Text2->setText("张三");
        // The number entered below says 1985-06-15 and a man, while 1970-01-01 and 女 are given
        // here, so each stored value shows which source it came from.
        QTest::keyClicks(w->Text8, "19700101");
        QTest::keyClick(w->Text8, Qt::Key_Return);
        w->Combo1->setCurrentIndex(1);
        w->Text5->setText("310115198506154218");
        enter(w->Text5);
        // Checked straight after Enter in Text5 and again in the stored row, since the number is
        // looked at both times.
        QCOMPARE(w->Text8->text(), QString("19700101"));
        QCOMPARE(w->Combo1->currentText(), QString("女"));
        enter(w->Text7);
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        const auto rows = fx->rows("cyry");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["出生年月"].toString(), QString("1970-01-01"));
        QCOMPARE(rows[0]["性别"].toString(), QString("女"));
    }

    // Enter in the number asks at once; 否 keeps the focus there, 是 moves on,
    // and 添    加 then does not ask again about the number kept.
    void identityNumberAskedOnEnterOnce()
    {
        w->Text1->setText("A1");
        w->Text2->setText("张三");
        w->Text5->setText("310115198506154213");
        // Only the first question gets a queued answer. The second falls back on the recorder's
        // own, which is Ok.
        fx->messages.answerNext(MsgResult::Cancel);
        enter(w->Text5);
        QCOMPARE(fx->messages.count(), 1);
        QCOMPARE(w->focusWidget(), w->Text5);
        enter(w->Text5);   // answered Ok
        QCOMPARE(fx->messages.count(), 2);
        QCOMPARE(w->focusWidget(), w->Text6);
        QVERIFY(w->Text8->text().isEmpty());   // a wrong number offers no birth date
        enter(w->Text7);
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        // Two questions from the two Enters and one success message make three. A fourth would
        // mean that Command2 had asked again about a number already kept.
        QCOMPARE(fx->messages.count(), 3);
        QCOMPARE(fx->messages.last().text, QString("新牌证号发行成功！"));
        QCOMPARE(fx->rows("cyry").size(), 1);
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the test slots. The
// generated moc code is included below it because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(RegistrationTest)
#include "tst_registration.moc"
