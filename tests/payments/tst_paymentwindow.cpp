// The payment window driven as the operator drives it: keys into the fields,
// Enter along the chain, clicks; checked against the message boxes and the
// rows of sf in the file.
#include <QtTest>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>

#include "CashDesk.h"
#include "ChildForm.h"
#include "Clock.h"
#include "Database.h"
#include "DateText.h"
#include "FieldInput.h"
#include "FieldRules.h"
#include "FileHold.h"
#include "Journal.h"
#include "Navigation.h"
#include "PaymentCheck.h"
#include "PaymentsWindows.h"
#include "StoreWait.h"
#include "OtherDesk.h"
#include "TestFixture.h"
#include "TillReceipt.h"
#include "jf_jfdj.h"

namespace {

using Row = QVariantMap;

struct Seed {
    QDate paid;
    QDate validUntil;
};

// Stand-ins for the windows this one opens or shows.
class FakeForm : public ChildForm {
public:
    using ChildForm::ChildForm;
};

QList<Row> withoutIds(QList<Row> rows)
{
    for (Row& r : rows)
        r.remove(QStringLiteral("id"));
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(QList<Seed>)

class PaymentWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;
    jf_jfdj* w = nullptr;

    jf_jfdj* open()
    {
        RegisterPaymentsWindows();
        fx->mdi();
        w = qobject_cast<jf_jfdj*>(Navigation::instance().show(WindowId::Payment));
        return w;
    }
    QWidget* focus() const { return w->focusWidget(); }
    void type(const QString& text) { QTest::keyClicks(focus(), text); }
    void enter() { QTest::keyClick(focus(), Qt::Key_Return); }
    // Replaces the text of the focused box as typing over a selection does.
    void retype(const QString& text)
    {
        auto* e = qobject_cast<QLineEdit*>(focus());
        QVERIFY(e);
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, text);
    }
    void lookup(const QString& licence)
    {
        w->Text1->setFocus();
        QTest::keyClicks(w->Text1, licence);
        QTest::keyClick(w->Text1, Qt::Key_Return);
    }
    void addDriver(const QString& licence = QStringLiteral("A1"))
    {
        fx->addPractitioner(licence, QStringLiteral("张三"),
                            {{"性别", "男"}, {"身份证号", "110101198101010011"}, {"登记日期", QDate(2006, 1, 5)},
                             {"照片", "a1.bmp"}});
    }

private slots:
    void init() { fx = std::make_unique<TestFixture>(); }
    void cleanup()
    {
        w = nullptr;
        fx.reset();
    }

    void opensInBackPaymentModeWithTheFocusOnTheLicence()
    {
        open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("交费租金交纳登记"));
        QVERIFY(w->Option2->isChecked());
        QVERIFY(!w->Option1->isChecked());
        QVERIFY(!w->Command1->isEnabled());
        QCOMPARE(focus(), w->Text1);
        QCOMPARE(w->Text5->text(), QString("270"));
        QCOMPARE(w->Text6->text(), QString("0"));
        QCOMPARE(w->Text13->text(), QString("1"));
        QCOMPARE(w->Label4->buddy(), w->Text1);
        QCOMPARE(w->Label7->buddy(), w->Text7);
        QCOMPARE(w->Command3->text(), QString("查    询"));
        QCOMPARE(w->Command4->text(), QString("关    闭"));
        QVERIFY(w->findChild<QLineEdit*>("Text10") == w->Text10);
    }

    void lookupShowsThePractitioner()
    {
        addDriver();
        fx->writePhoto("a1.bmp", Qt::red);
        fx->addPractitioner("B2", "李四");   // no sex, number, date or photo
        open();
        lookup("A1");
        QCOMPARE(w->Text2->text(), QString("张三"));
        QCOMPARE(w->Text3->text(), QString("男"));
        QCOMPARE(w->Text4->text(), QString("110101198101010011"));
        QCOMPARE(w->Text14->text(), QString("2006-1-5"));
        QVERIFY(!w->Image1->pixmap().isNull());
        QVERIFY(w->Label9->isHidden());
        QVERIFY(w->Command1->isEnabled());
        QCOMPARE(focus(), w->Text5);
        QCOMPARE(fx->messages.count(), 0);

        // Fields with no value show empty; no photo clears the box.
        w->Text1->clear();
        lookup("B2");
        QCOMPARE(w->Text2->text(), QString("李四"));
        QCOMPARE(w->Text3->text(), QString());
        QCOMPARE(w->Text4->text(), QString());
        QCOMPARE(w->Text14->text(), QString());
        QVERIFY(w->Image1->pixmap().isNull());
        QVERIFY(!w->Label9->isHidden());

        // Not registered: the message, the licence box emptied and focused,
        // the boxes of the last lookup kept, and nothing to confirm.
        w->Text1->clear();
        lookup("C3");
        QCOMPARE(fx->messages.last().text, QString("   无此牌正号!请核查!   "));
        QCOMPARE(fx->messages.last().title, QString("交费登记"));
        QCOMPARE(w->Text1->text(), QString());
        QCOMPARE(focus(), w->Text1);
        QCOMPARE(w->Text2->text(), QString("李四"));
        QVERIFY(!w->Command1->isEnabled());

        // Enter in the empty box.
        fx->messages.clear();
        QTest::keyClick(w->Text1, Qt::Key_Return);
        QCOMPARE(fx->messages.texts(), QStringList{"请输入车牌号！"});
        QCOMPARE(fx->messages.last().title, QString("交费"));
        QCOMPARE(focus(), w->Text1);
    }

    void lookupStatus_data()
    {
        QTest::addColumn<QList<Seed>>("payments");   // in append order
        QTest::addColumn<int>("enters");
        QTest::addColumn<QString>("status");         // Label10
        QTest::addColumn<QString>("paid");           // Label11
        QTest::addColumn<QString>("validUntil");     // Label12
        QTest::addColumn<QString>("bj");
        QTest::addColumn<int>("overdueMessages");
        QTest::addColumn<QString>("split");          // nf|yf|rq

        const QDate sep1(2006, 9, 1);
        QTest::newRow("never paid") << QList<Seed>{} << 1 << "" << "" << "" << "" << 0 << "||";
        QTest::newRow("valid until today") << QList<Seed>{{sep1, QDate(2006, 11, 10)}} << 1 << "没有超期!"
                                           << "2006-9-1" << "2006-11-10" << "" << 0 << "2006|11|10";
        QTest::newRow("yesterday") << QList<Seed>{{sep1, QDate(2006, 11, 9)}} << 1 << "没有超期!" << "2006-9-1"
                                   << "2006-11-9" << "" << 0 << "2006|11|9";
        QTest::newRow("two days ago") << QList<Seed>{{sep1, QDate(2006, 11, 8)}} << 1 << "超期2天" << "2006-9-1"
                                      << "2006-11-8" << "1" << 1 << "2006|11|8";
        QTest::newRow("next month") << QList<Seed>{{sep1, QDate(2006, 12, 10)}} << 1 << "没有超期!" << "2006-9-1"
                                    << "2006-12-10" << "" << 0 << "2006|12|10";
        QTest::newRow("last appended decides over a later date")
            << QList<Seed>{{QDate(2006, 9, 5), QDate(2007, 5, 1)}, {QDate(2006, 8, 1), QDate(2006, 10, 1)}} << 1
            << "超期40天" << "2006-8-1" << "2006-10-1" << "1" << 1 << "2006|10|1";
        QTest::newRow("overdue message on each Enter") << QList<Seed>{{sep1, QDate(2006, 10, 1)}} << 2 << "超期40天"
                                                       << "2006-9-1" << "2006-10-1" << "1" << 2 << "2006|10|1";
    }
    void lookupStatus()
    {
        QFETCH(QList<Seed>, payments);
        QFETCH(int, enters);
        QFETCH(QString, status);
        QFETCH(QString, paid);
        QFETCH(QString, validUntil);
        QFETCH(QString, bj);
        QFETCH(int, overdueMessages);
        QFETCH(QString, split);

        addDriver();
        fx->addPayment("B2", QDate(2006, 9, 1), QDate(2006, 9, 2), 90);   // another licence
        for (const Seed& s : payments)
            fx->addPayment("A1", s.paid, s.validUntil, 90);
        open();
        lookup("A1");
        for (int i = 1; i < enters; ++i)
            QTest::keyClick(w->Text1, Qt::Key_Return);

        QCOMPARE(w->Label10->text(), status);
        QCOMPARE(w->Label11->text(), paid);
        QCOMPARE(w->Label12->text(), validUntil);
        QCOMPARE(w->bj, bj);
        QCOMPARE(fx->messages.count(), overdueMessages);
        for (const MessageRequest& m : fx->messages.messages()) {
            QCOMPARE(m.text, QString("此车牌号处于超期状态"));
            QCOMPARE(m.title, QString("交费"));
        }
        QCOMPARE(w->values.nf + "|" + w->values.yf + "|" + w->values.rq, split);
        QCOMPARE(w->Label13->text(), QString(payments.isEmpty() ? "" : "交纳日期:"));
        QCOMPARE(w->Label14->text(), QString(payments.isEmpty() ? "" : "有效日期:"));
        QVERIFY(w->Command1->isEnabled());
        QCOMPARE(focus(), w->Text5);
        QVERIFY(w->Text7->text().isEmpty());   // back-payment mode leaves the date box

        // A key in the licence box: bj and the status labels go at once, and
        // a licence that was not looked up cannot be paid for.
        QTest::keyClick(w->Text1, Qt::Key_X);
        QCOMPARE(w->bj, QString());
        QCOMPARE(w->Label10->text(), QString());
        QCOMPARE(w->Label11->text(), QString());
        QCOMPARE(w->Label12->text(), QString());
        QVERIFY(!w->Command1->isEnabled());
    }

    void keysThatTypeNothingDoNotRunTheLookup()
    {
        addDriver();
        fx->addPayment("A1", QDate(2006, 9, 1), QDate(2006, 10, 1), 90);
        open();
        lookup("A1");
        QCOMPARE(w->bj, QString("1"));
        QTest::keyClick(w->Text1, Qt::Key_Left);
        QTest::keyClick(w->Text1, Qt::Key_Shift);
        QCOMPARE(w->bj, QString("1"));
        QVERIFY(w->Command1->isEnabled());
        // Text that arrives without a key (paste) still empties the labels and
        // takes the confirm button away.
        w->Text1->insert("9");
        QCOMPARE(w->Label10->text(), QString());
        QVERIFY(!w->Command1->isEnabled());
    }

    void todayModeFillsInTodaysDate()
    {
        addDriver();
        // A last valid-until date with a two-digit month and day.
        fx->addPayment("A1", QDate(2006, 10, 10), QDate(2006, 12, 15), 90);
        open();
        w->Text7->setText("19990101");
        w->Text5->setText("360");
        w->Option1->click();
        QCOMPARE(focus(), w->Text1);
        QVERIFY(w->Text7->text().isEmpty());   // the mode change empties the boxes
        QCOMPARE(w->Text5->text(), QString("360"));
        lookup("A1");
        QCOMPARE(w->Text7->text(), QString("2006-11-10"));
    }

    // The rent box reads the rent as the period and the payment read it:
    // what passes here buys its months, what does not gets the one message.
    void rentCheck_data()
    {
        QTest::addColumn<QString>("rent");
        QTest::addColumn<QString>("read");     // empty: refused
        QTest::addColumn<QString>("period");   // today mode, on 10 November 2006
        QTest::newRow("270") << "270" << "270" << "2007-2-10";
        QTest::newRow("leading blank") << " 90" << "90" << "2006-12-10";
        QTest::newRow("leading zero") << "090" << "90" << "2006-12-10";
        QTest::newRow("plus sign") << "+90" << "" << "";
        QTest::newRow("exponent") << "90e0" << "" << "";
        QTest::newRow("100") << "100" << "" << "";
        QTest::newRow("0") << "0" << "" << "";
        QTest::newRow("1200") << "1200" << "" << "";
        QTest::newRow("not a number") << "abc" << "" << "";
        QTest::newRow("empty") << "" << "" << "";
    }
    void rentCheck()
    {
        QFETCH(QString, rent);
        QFETCH(QString, read);
        QFETCH(QString, period);
        open();
        w->Text5->setFocus();
        retype(rent);
        enter();
        if (!read.isEmpty()) {
            QCOMPARE(fx->messages.count(), 0);
            QCOMPARE(focus(), w->Text6);
            QCOMPARE(w->Text5->text(), read);
            // The period it buys, in today mode.
            w->Option1->click();
            w->Text5->setText(rent);
            w->Text7->setFocus();
            enter();
            QCOMPARE(w->Text10->text(), period);
        } else {
            QCOMPARE(fx->messages.texts(), QStringList{PaymentMessages::rent()});
            QCOMPARE(fx->messages.last().title, QString("交费"));
            QCOMPARE(focus(), w->Text5);
            QVERIFY(w->Text5->text().isEmpty());
        }
    }

    // The whole payment through the Enter chain, the confirm button pressed
    // by Enter, and the stored row read back from the file.
    void recording_data()
    {
        QTest::addColumn<bool>("today");
        QTest::addColumn<QList<Seed>>("payments");
        QTest::addColumn<QString>("rent");
        QTest::addColumn<QString>("fine");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");       // back payment: the eight digits
        QTest::addColumn<QString>("shown");       // Text10
        QTest::addColumn<QString>("paid");        // stored 交纳日期
        QTest::addColumn<QString>("validUntil");  // stored 有效日期
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("depreciation");
        QTest::addColumn<double>("management");

        QTest::newRow("today, not overdue") << true << QList<Seed>{} << "270" << "0" << "1" << "" << "2007-2-10"
                                            << "2006-11-10" << "2007-02-10" << 270.0 << 180.0 << 90.0;
        QTest::newRow("today, overdue since 1 October")
            << true << QList<Seed>{{QDate(2006, 9, 1), QDate(2006, 10, 1)}} << "90" << "0" << "2" << ""
            << "2006-12-10" << "2006-10-01" << "2006-12-10" << 90.0 << 60.0 << 30.0;
        QTest::newRow("today, fine 20") << true << QList<Seed>{} << "270" << "20" << "3" << "" << "2007-2-10"
                                        << "2006-11-10" << "2007-02-10" << 290.0 << 180.0 << 90.0;
        QTest::newRow("back, not overdue")
            << false << QList<Seed>{{QDate(2006, 8, 9), QDate(2006, 11, 9)}} << "180" << "0" << "2" << "20061108"
            << "2007-1-9" << "2006-11-08" << "2007-01-09" << 180.0 << 120.0 << 60.0;
        QTest::newRow("back, overdue")
            << false << QList<Seed>{{QDate(2006, 7, 1), QDate(2006, 10, 1)}} << "270" << "15" << "1" << "20061110"
            << "2007-1-1" << "2006-10-01" << "2007-01-01" << 285.0 << 180.0 << 90.0;
        QTest::newRow("today, fine 8.04: the exact sum") << true << QList<Seed>{} << "90" << "8.04" << "1" << ""
                                                         << "2006-12-10" << "2006-11-10" << "2006-12-10" << 98.04
                                                         << 60.0 << 30.0;
        QTest::newRow("back, overdue since 31 October: to 30 November")
            << false << QList<Seed>{{QDate(2006, 8, 31), QDate(2006, 10, 31)}} << "90" << "0" << "1" << "20061110"
            << "2006-11-30" << "2006-10-31" << "2006-11-30" << 90.0 << 60.0 << 30.0;
        QTest::newRow("back, never paid, empty fine") << false << QList<Seed>{} << "90" << "" << "2" << "20061105"
                                                      << "2006-12-05" << "2006-11-05" << "2006-12-05" << 90.0
                                                      << 60.0 << 30.0;
    }
    void recording()
    {
        QFETCH(bool, today);
        QFETCH(QList<Seed>, payments);
        QFETCH(QString, rent);
        QFETCH(QString, fine);
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, paid);
        QFETCH(QString, validUntil);
        QFETCH(double, total);
        QFETCH(double, depreciation);
        QFETCH(double, management);

        addDriver();
        for (const Seed& s : payments)
            fx->addPayment("A1", s.paid, s.validUntil, 90);
        const QList<Row> before = fx->rows("sf");
        open();
        if (today)
            w->Option1->click();
        QCOMPARE(focus(), w->Text1);
        type("A1");
        enter();
        fx->messages.clear();   // the overdue message
        QCOMPARE(focus(), w->Text5);
        retype(rent);
        enter();
        QCOMPARE(focus(), w->Text6);
        retype(fine);
        enter();
        QCOMPARE(focus(), w->Text7);
        if (!today)
            type(typed);
        enter();
        QCOMPARE(w->Text10->text(), shown);
        QCOMPARE(focus(), w->Text13);
        retype(kind);
        enter();
        QCOMPARE(focus(), w->Command1);
        enter();

        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        QCOMPARE(fx->messages.last().title, QString("收费"));
        const QList<Row> after = fx->rows("sf");
        QCOMPARE(after.size(), before.size() + 1);
        QCOMPARE(withoutIds(after.mid(0, before.size())), withoutIds(before));
        Row stored = after.last();
        stored.remove("id");
        // The cash desk's columns: the next receipt number, taken today, not void.
        qint64 highest = 0;
        for (const Row& r : before)
            highest = std::max(highest, r["收据号"].toLongLong());
        QCOMPARE(stored.take("收据号").toLongLong(), highest + 1);
        QVERIFY(stored.take("收款时间").toString().startsWith(Today().toString(Qt::ISODate) + ' '));
        QCOMPARE(stored.take("收款员").toString(), Journal::Operator());
        for (const char* none : {"作废人", "作废时间", "作废原因"})
            QVERIFY(stored.take(none).isNull());
        const Row expected{{"牌证号", "A1"},
                           {"姓名", "张三"},
                           {"交纳日期", paid},
                           {"有效日期", validUntil},
                           {"租金", rent.toDouble()},
                           {"罚金", fine.isEmpty() ? 0.0 : fine.toDouble()},
                           {"合计", total},
                           {"标记", kind},
                           {"折旧", depreciation},
                           {"管理", management}};
        QCOMPARE(stored, expected);
        QVERIFY(stored["合计"].toDouble() == total);   // exactly the double nearest the decimal sum

        // What each path empties or resets.
        QCOMPARE(focus(), w->Text1);
        for (QLineEdit* e : {w->Text1, w->Text2, w->Text3, w->Text4, w->Text7, w->Text10})
            QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
        QCOMPARE(w->Text14->text(), QString("2006-1-5"));
        QCOMPARE(w->Text6->text(), fine);
        QCOMPARE(w->Text5->text(), today ? QString("270") : rent);
        QCOMPARE(w->Text13->text(), today ? kind : QString("1"));
        QVERIFY(w->Label12->text().isEmpty());
        QVERIFY(!w->Command1->isEnabled());
    }

    // A today-mode payment that would end before the date the licence is
    // paid up to asks first, naming both dates; "否" stores nothing and goes
    // over to 以往补交 for the same licence, "是" stores it.
    void aShorteningPaymentAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no: back payment offered") << false;
        QTest::newRow("yes: stored as asked") << true;
    }
    void aShorteningPaymentAsksFirst()
    {
        QFETCH(bool, yes);
        fx->setToday(QDate(2027, 1, 31));
        addDriver();
        fx->addPayment("A1", QDate(2026, 12, 25), QDate(2027, 3, 25), 270);
        const QList<Row> before = fx->rows("sf");
        open();
        w->Option1->click();
        lookup("A1");
        w->Text5->setText("90");
        w->Text7->setFocus();
        enter();
        QCOMPARE(w->Text10->text(), QString("2027-2-28"));
        fx->messages.clear();
        fx->messages.answerNext(yes ? MsgResult::Ok : MsgResult::Cancel);
        QTest::mouseClick(w->Command1, Qt::LeftButton);

        const MessageRequest asked = fx->messages.messages().value(0);
        QCOMPARE(asked.buttons, MsgButtons::YesNo);
        QCOMPARE(asked.title, QString("收费"));
        for (const char* part : {"2027-3-25", "2027-2-28", "25 天", "以往补交"})
            QVERIFY2(asked.text.contains(QString::fromUtf8(part)), qPrintable(asked.text));
        if (yes) {
            QCOMPARE(fx->messages.texts().mid(1), QStringList{"   交费成功!  "});
            QCOMPARE(fx->rows("sf").size(), before.size() + 1);
            QCOMPARE(fx->rows("sf").last()["有效日期"].toString(), QString("2027-02-28"));
            return;
        }
        QCOMPARE(fx->messages.count(), 1);
        QCOMPARE(withoutIds(fx->rows("sf")), withoutIds(before));
        // The same licence in back-payment mode, continuing from 2027-3-25.
        QVERIFY(w->Option2->isChecked());
        QCOMPARE(w->Text1->text(), QString("A1"));
        QCOMPARE(w->Text2->text(), QString("张三"));
        QCOMPARE(w->Text7->text(), QString("20270131"));
        QCOMPARE(w->Text10->text(), QString("2027-4-25"));
        QVERIFY(w->Command1->isEnabled());
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts().last(), QString("   交费成功!  "));
        const Row stored = fx->rows("sf").last();
        QCOMPARE(stored["交纳日期"].toString(), QString("2027-01-31"));
        QCOMPARE(stored["有效日期"].toString(), QString("2027-04-25"));
    }

    // Each refusal: its message titled 收费, sf unchanged, the boxes as they
    // were and the confirm button still there to press after a correction.
    void refusal_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focusOn");
        QTest::newRow("empty rent box") << "emptyRent" << PaymentMessages::noRent() << "";
        QTest::newRow("rent that is no number") << "rentText" << PaymentMessages::rent() << "Text5";
        QTest::newRow("rent with a sign") << "rentSign" << PaymentMessages::rent() << "Text5";
        QTest::newRow("fine of a thousandth") << "fineThousandth" << PaymentMessages::fineTooManyDecimals() << "Text6";
        QTest::newRow("fine that is no number") << "fineText" << PaymentMessages::fineNotANumber() << "Text6";
        QTest::newRow("negative fine") << "fineNegative" << PaymentMessages::fineNegative() << "Text6";
        QTest::newRow("fine in exponent form") << "fineHuge" << PaymentMessages::fineNotANumber() << "Text6";
        QTest::newRow("rent that buys no period") << "rent100" << PaymentMessages::rent() << "Text5";
        QTest::newRow("key in the date box after the computation")
            << "dateKey" << PaymentMessages::noPeriod() << "Text7";
        QTest::newRow("new lookup after the computation") << "relookup" << PaymentMessages::noPeriod() << "Text7";
    }
    void refusal()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        QFETCH(QString, focusOn);

        addDriver();
        addDriver("Z9");
        const QString typed = "20061105";
        const QList<Row> before = fx->rows("sf");
        open();
        lookup("A1");
        w->Text5->setText(how == "rentText" ? "abc" : how == "rent100" ? "100" : how == "rentSign" ? "+90" : "270");
        if (how == "fineThousandth")
            w->Text6->setText("0.001");
        if (how == "fineText")
            w->Text6->setText("二十");
        if (how == "fineNegative")
            w->Text6->setText("-1000");
        if (how == "fineHuge")
            w->Text6->setText("1e308");
        w->Text7->setFocus();
        type(typed);
        enter();
        if (how == "dateKey") {
            const QString shown = w->Text10->text();
            QTest::keyClick(w->Text7, Qt::Key_Backspace);
            QTest::keyClick(w->Text7, Qt::Key_5);
            QCOMPARE(w->Text10->text(), shown);   // still shows the earlier result
            QVERIFY(w->values.yx1.isEmpty());
        }
        if (how == "relookup") {
            QTest::keyClick(w->Text1, Qt::Key_Return);
            QVERIFY(w->Command1->isEnabled());
        }
        if (how == "emptyRent")
            w->Text5->clear();
        const QString text5 = w->Text5->text(), text7 = w->Text7->text(), text10 = w->Text10->text();
        fx->messages.clear();
        QVERIFY(w->Command1->isEnabled());
        QTest::mouseClick(w->Command1, Qt::LeftButton);

        QCOMPARE(fx->messages.texts(), QStringList{message});
        QCOMPARE(fx->messages.last().title, QString("收费"));
        QCOMPARE(withoutIds(fx->rows("sf")), withoutIds(before));
        QVERIFY(w->Command1->isEnabled());
        QCOMPARE(w->Text1->text(), QString("A1"));
        QCOMPARE(w->Text2->text(), QString("张三"));
        QCOMPARE(w->Text5->text(), text5);
        QCOMPARE(w->Text7->text(), text7);
        QCOMPARE(w->Text10->text(), text10);
        if (!focusOn.isEmpty())
            QCOMPARE(focus()->objectName(), focusOn);
    }

    // Today mode on a day the target month lacks: the period ends on the
    // month's last day, and that day is stored.
    void todayModeOnAMonthEnd_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("rent");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("validUntil");
        QTest::newRow("31 January, 270: April") << QDate(2007, 1, 31) << "270" << "2007-4-30" << "2007-04-30";
        QTest::newRow("30 January, 90: common February") << QDate(2007, 1, 30) << "90" << "2007-2-28" << "2007-02-28";
        QTest::newRow("31 January, 90: leap February") << QDate(2008, 1, 31) << "90" << "2008-2-29" << "2008-02-29";
    }
    void todayModeOnAMonthEnd()
    {
        QFETCH(QDate, today);
        QFETCH(QString, rent);
        QFETCH(QString, shown);
        QFETCH(QString, validUntil);
        fx->setToday(today);
        addDriver();
        open();
        w->Option1->click();
        lookup("A1");
        w->Text5->setText(rent);
        QTest::keyClick(w->Text7, Qt::Key_Return);
        QCOMPARE(w->Text10->text(), shown);
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        const QList<Row> rows = fx->rows("sf");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["有效日期"].toString(), validUntil);
        QCOMPARE(rows[0]["交纳日期"].toString(), today.toString(Qt::ISODate));
    }

    // The payment date typed in back-payment mode: eight digits naming a day
    // from 1990 to a year after today. Anything else is refused at Enter,
    // with the focus back in the box, no period, and nothing stored.
    void typedPaymentDate_data()
    {
        QTest::addColumn<bool>("earlier");   // a payment on file, not overdue
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("problem");
        const int none = int(TypedDateProblem::None), form = int(TypedDateProblem::Form),
                  noDay = int(TypedDateProblem::NoSuchDay), range = int(TypedDateProblem::OutOfRange);
        QTest::newRow("six digits, never paid") << false << "061105" << form;
        QTest::newRow("six digits, paid before") << true << "061105" << form;
        QTest::newRow("display form") << true << "2006-11-5" << form;
        QTest::newRow("blank after the digits") << true << "20061105 " << form;
        QTest::newRow("31 November") << true << "20061131" << noDay;
        QTest::newRow("9999") << false << "99991231" << range;
        QTest::newRow("1989") << true << "19891231" << range;
        QTest::newRow("1 January 1990") << false << "19900101" << none;
        QTest::newRow("a year after today") << true << "20071110" << none;
    }
    void typedPaymentDate()
    {
        QFETCH(bool, earlier);
        QFETCH(QString, typed);
        QFETCH(int, problem);
        addDriver();
        if (earlier)
            fx->addPayment("A1", QDate(2006, 9, 9), QDate(2006, 12, 9), 270);
        const QList<Row> before = fx->rows("sf");
        open();
        lookup("A1");
        w->Text7->setFocus();
        type(typed);
        enter();
        if (problem == int(TypedDateProblem::None)) {
            QCOMPARE(fx->messages.count(), 0);
            QVERIFY(!w->Text10->text().isEmpty());
            QTest::mouseClick(w->Command1, Qt::LeftButton);
            QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
            QCOMPARE(fx->rows("sf").last()["交纳日期"].toString(), QDate::fromString(typed, "yyyyMMdd").toString(Qt::ISODate));
            return;
        }
        QCOMPARE(fx->messages.texts(),
                 QStringList{TypedDateMessage("交纳日期", typed, TypedDateForm::EightDigits,
                                              PaymentDateRange(QDate(2006, 11, 10)), TypedDateProblem(problem))});
        QCOMPARE(fx->messages.last().title, QString("交费"));
        QCOMPARE(focus(), w->Text7);
        QVERIFY(w->Text10->text().isEmpty());
        QVERIFY(w->values.yx1.isEmpty() && w->values.jn1.isEmpty());
        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{PaymentMessages::noPeriod()});
        QCOMPARE(withoutIds(fx->rows("sf")), withoutIds(before));
    }

    // Enter in the fine box checks the fine before moving on.
    void fineCheckedAtEnter_data()
    {
        QTest::addColumn<QString>("fine");
        QTest::addColumn<QString>("message");   // empty: taken
        QTest::newRow("20") << "20" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("negative") << "-1000" << PaymentMessages::fineNegative();
        QTest::newRow("a date in the fine box") << "99991231" << PaymentMessages::fineTooLarge();
        QTest::newRow("exponent") << "1e308" << PaymentMessages::fineNotANumber();
    }
    void fineCheckedAtEnter()
    {
        QFETCH(QString, fine);
        QFETCH(QString, message);
        open();
        w->Text6->setFocus();
        retype(fine);
        enter();
        if (message.isEmpty()) {
            QCOMPARE(fx->messages.count(), 0);
            QCOMPARE(focus(), w->Text7);
        } else {
            QCOMPARE(fx->messages.texts(), QStringList{message});
            QCOMPARE(fx->messages.last().title, QString("交费"));
            QCOMPARE(focus(), w->Text6);
            QCOMPARE(w->Text6->text(), fine);
        }
    }

    // "0" marks payment rows to be deleted; an old file may still hold a
    // practitioner under it, but no payment is taken for it.
    // A licence typed, pasted or picked is looked up and paid for as it is
    // written; "0" takes no payment.
    void licenceAsWritten_data() { LicenceEntryRows(); }
    void licenceAsWritten()
    {
        QFETCH(QString, way);
        QFETCH(QString, arriving);
        QFETCH(QString, licence);
        addDriver(licence);
        open();
        w->Option1->click();
        EnterLicence(w->Text1, w->Command5, way, arriving);
        QTest::keyClick(w->Text1, Qt::Key_Return);
        if (licence == "0") {
            QVERIFY(fx->messages.last().text.startsWith("牌证号“0”不能交费"));
            QVERIFY(!w->Command1->isEnabled());
            return;
        }
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->Text1->text(), licence);
        QCOMPARE(w->Text2->text(), QString("张三"));
        QVERIFY(w->Command1->isEnabled());
        w->Text7->setFocus();
        enter();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        QCOMPARE(fx->rows("sf").value(0)["牌证号"].toString(), licence);
    }

    void licenceZeroTakesNoPayment()
    {
        fx->addPractitioner("0", "旧记录");
        open();
        lookup("0");
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY(fx->messages.last().text.startsWith("牌证号“0”不能交费"));
        QVERIFY(w->Text1->text().isEmpty());
        QVERIFY(w->Text2->text().isEmpty());
        QVERIFY(!w->Command1->isEnabled());
        QCOMPARE(focus(), w->Text1);
    }

    // What each field takes: as much as its column holds, and plain ASCII in
    // the licence, date, amount, fee-kind and telephone fields whatever input
    // method is on; names, addresses and remarks keep the input method.
    void fieldRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxChars");   // 0: no limit of its own
        QTest::addColumn<FieldChars>("chars");
        QTest::newRow("Text1 牌证号") << "Text1" << "牌证号" << 255 << FieldChars::Licence;
        QTest::newRow("Text14 登记日期") << "Text14" << "登记日期" << 0 << FieldChars::Latin;
        QTest::newRow("Text5 交纳租金") << "Text5" << "交纳租金" << 0 << FieldChars::Latin;
        QTest::newRow("Text6 罚金") << "Text6" << "罚金" << 0 << FieldChars::Latin;
        QTest::newRow("Text13 交费种类") << "Text13" << "交费种类" << 255 << FieldChars::Latin;
        QTest::newRow("Text7 交纳日期") << "Text7" << "交纳日期" << 0 << FieldChars::Latin;
        QTest::newRow("Text10 有效日期") << "Text10" << "有效日期" << 0 << FieldChars::Latin;
    }
    void fieldRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, name);
        QFETCH(int, maxChars);
        QFETCH(FieldChars, chars);
        QWidget* f = open()->findChild<QWidget*>(field);
        QVERIFY(f);
        VerifyFieldRules(f, name, maxChars, chars, fx->messages);
    }

    void aFileHeldByAnotherProgramIsNoUnknownLicence()
    {
        addDriver();
        fx->addPayment("A1", QDate(2006, 10, 1), QDate(2006, 12, 1), 180);
        open();
        ShortStoreWait shortWait;
        auto hold = std::make_unique<FileHold>(fx->dbPath());
        QVERIFY(hold->isHeld());
        const int waits = StoreWait::waitsBegun();
        // Typing does not touch the file: no key waits, none is lost.
        w->Text1->setFocus();
        type("A1");
        QCOMPARE(StoreWait::waitsBegun(), waits);
        QCOMPARE(w->Text1->text(), QString("A1"));

        enter();
        QCOMPARE(StoreWait::waitsBegun() - waits, 1);
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY2(fx->messages.last().text.contains(TestFixture::inUseReason()),
                 qPrintable(fx->messages.last().text));
        QCOMPARE(fx->messages.last().title, QString("交费登记"));
        // The licence stays for another try; nothing else was shown or enabled.
        QCOMPARE(w->Text1->text(), QString("A1"));
        QCOMPARE(w->Text2->text(), QString());
        QCOMPARE(w->Label12->text(), QString());
        QVERIFY(!w->Command1->isEnabled());
        QCOMPARE(focus(), w->Text1);

        hold.reset();
        fx->messages.clear();
        enter();
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->Text2->text(), QString("张三"));
        QCOMPARE(w->Label12->text(), QString("2006-12-1"));
        QVERIFY(w->Command1->isEnabled());
    }

    void aPaymentTheStoreRefusesBlamesNoInput_data()
    {
        QTest::addColumn<bool>("diskFull");   // else the file is held by another program
        QTest::addColumn<QString>("reason");
        QTest::newRow("file held by another program") << false << TestFixture::inUseReason();
        // A full disk is the file's (the server's own disk is not ours to fill).
        if (!TestFixture::onServer())
            QTest::newRow("disk full") << true << "磁盘已满";
    }
    void aPaymentTheStoreRefusesBlamesNoInput()
    {
        QFETCH(bool, diskFull);
        QFETCH(QString, reason);
        addDriver();
        open();
        lookup("A1");
        w->Text7->setFocus();
        type("20061105");
        enter();
        QCOMPARE(w->Text10->text(), QString("2007-2-05"));
        ShortStoreWait shortWait;
        std::unique_ptr<FileHold> hold;
        if (diskFull) {
            fx->fillDisk();
        } else {
            hold = std::make_unique<FileHold>(fx->dbPath());
            QVERIFY(hold->isHeld());
        }
        const int waits = StoreWait::waitsBegun();
        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);

        QCOMPARE(fx->messages.count(), 1);
        const QString text = fx->messages.last().text;
        QVERIFY2(text.contains(reason) && text.contains("没有保存"), qPrintable(text));
        QVERIFY2(!text.contains("请核对各项内容"), qPrintable(text));
        QCOMPARE(fx->messages.last().title, QString("收费"));
        if (!diskFull)
            QCOMPARE(StoreWait::waitsBegun() - waits, 1);
        // Nothing changed: no payment, the boxes as they were, the button still there.
        QVERIFY(w->Command1->isEnabled());
        QCOMPARE(w->Text1->text(), QString("A1"));
        QCOMPARE(w->Text10->text(), QString("2007-2-05"));
        hold.reset();
        fx->diskFreed();
        QSqlQuery q(Database::shared());
        if (TestFixture::onServer()) {
            QVERIFY(q.exec("SELECT COUNT(*), 'ok' FROM sf WHERE \"牌证号\" = 'A1'") && q.next());
        } else {
            QVERIFY(q.exec("SELECT COUNT(*), (SELECT integrity_check FROM pragma_integrity_check) FROM sf "
                           "WHERE \"牌证号\" = 'A1'") && q.next());
        }
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(q.value(1).toString(), QString("ok"));
        q.finish();

        // The same payment goes through once the store can take it.
        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
    }

    // Two desks pay the same licence: the one that records second stores
    // nothing and says that the licence has just been paid elsewhere; looked
    // up again, its payment goes through.
    void anotherDeskPaysTheSameLicence_data()
    {
        QTest::addColumn<bool>("atTheSameMoment");
        QTest::newRow("another desk paid after this lookup") << false;
        QTest::newRow("another program pays while this one records") << true;
    }
    void anotherDeskPaysTheSameLicence()
    {
        QFETCH(bool, atTheSameMoment);
        addDriver();
        addDriver("B2");
        open();
        lookup("A1");
        w->Text7->setFocus();
        type("20061105");
        enter();
        QCOMPARE(w->Text10->text(), QString("2007-2-05"));
        const QDate paid(2006, 8, 5), validUntil(2006, 11, 5);
        std::unique_ptr<OtherProgram> other;
        if (atTheSameMoment) {
            // Its transaction is open while this desk records; another
            // licence's payment beside it does not stand in the way.
            other = std::make_unique<OtherProgram>(*fx, OtherProgram::payment("A1", paid, validUntil, 270));
            QVERIFY2(other->waitHeld(), qPrintable(other->error()));
        } else {
            OtherDesk desk;
            QVERIFY(desk.pay("A1", paid, validUntil, 270));
            QVERIFY(desk.pay("B2", paid, validUntil, 270));
        }
        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        if (other)
            QVERIFY2(other->finish(), qPrintable(other->error()));

        QCOMPARE(fx->messages.texts(),
                 QStringList{"此牌证号刚刚在另一处交过费，本次交费没有保存。\n请重新查询此牌证号后再交费。"});
        QCOMPARE(fx->messages.last().title, QString("收费"));
        QList<Row> a1;
        for (const Row& r : fx->rows("sf"))
            if (r["牌证号"] == "A1")
                a1 << r;
        QCOMPARE(a1.size(), 1);
        QCOMPARE(a1[0]["姓名"].toString(), QString("另一处"));
        QVERIFY(!w->Command1->isEnabled());
        QCOMPARE(focus(), w->Text1);

        // Looked up after the other's payment: stored as usual.
        w->Text1->clear();
        lookup("A1");
        QCOMPARE(w->Label12->text(), QString("2006-11-5"));
        w->Text7->setFocus();
        retype("20061105");
        enter();
        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        a1.clear();
        for (const Row& r : fx->rows("sf"))
            if (r["牌证号"] == "A1")
                a1 << r;
        QCOMPARE(a1.size(), 2);
        QCOMPARE(a1[1]["交纳日期"].toString(), QString("2006-11-05"));
    }

    // Receipt numbers while another desk records at the same moment and
    // another gives up its payment: every payment a number of its own, one
    // after the other, none skipped (a payment rolled back gives its number
    // back).
    void receiptNumbersFromTwoDesks()
    {
        addDriver();
        addDriver("B2");
        addDriver("C3");
        open();
        lookup("B2");
        w->Text7->setFocus();
        type("20061105");
        enter();
        auto other = std::make_unique<OtherProgram>(
            *fx, OtherProgram::payment("A1", QDate(2006, 8, 5), QDate(2006, 11, 5), 270));
        QVERIFY2(other->waitHeld(), qPrintable(other->error()));
        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QVERIFY2(other->finish(), qPrintable(other->error()));
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        {
            // Another desk takes a number and then gives up its payment.
            OtherDesk desk;
            for (const QString& sql : OtherProgram::payment("C3", QDate(2006, 8, 5), QDate(2006, 11, 5), 270))
                QVERIFY2(desk.exec(sql), qPrintable(sql));
            QVERIFY(desk.exec("ROLLBACK"));
        }
        lookup("C3");
        w->Text7->setFocus();
        type("20061105");
        enter();
        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});

        QMap<QString, qint64> numberOf;
        QList<qint64> numbers;
        for (const Row& r : fx->rows("sf")) {
            numberOf.insert(r["牌证号"].toString(), r["收据号"].toLongLong());
            numbers << r["收据号"].toLongLong();
        }
        QCOMPARE(numbers.size(), 3);
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers, (QList<qint64>{1, 2, 3}));
        // The other program took its number first; this desk's waited for it.
        QCOMPARE(numberOf["A1"], 1);
        QCOMPARE(numberOf["B2"], 2);
        QCOMPARE(numberOf["C3"], 3);
    }

    // What the rent and the date buy shows before 确认交纳 and goes with
    // either; the receipt of the payment just stored comes from the button,
    // or at once when this computer is set so.
    void monthsShownAndTheReceiptAtTheTill()
    {
        QList<std::pair<qint64, bool>> asked;
        SetTillReceipt([&asked](qint64 key, bool atOnce) {
            asked.append({key, atOnce});
            return true;
        });
        addDriver();
        open();
        QVERIFY(!w->Command6->isEnabled());
        lookup("A1");
        w->Text7->setFocus();
        type("20061105");
        enter();
        QCOMPARE(w->Label20->text(), QString("共3个月，有效期至 2007-2-05"));
        w->Text5->setFocus();
        retype("90");
        QCOMPARE(w->Label20->text(), QString());
        QTest::keyClick(w->Text5, Qt::Key_Return);
        QTest::keyClick(w->Text6, Qt::Key_Return);
        w->Text7->setFocus();
        retype("20061105");
        enter();
        QCOMPARE(w->Label20->text(), QString("共1个月，有效期至 2006-12-05"));

        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        QCOMPARE(w->Label20->text(), QString());
        const qint64 first = fx->rows("sf").last()["id"].toLongLong();
        QVERIFY(asked.isEmpty());
        QVERIFY(w->Command6->isEnabled());
        QTest::mouseClick(w->Command6, Qt::LeftButton);
        QCOMPARE(asked, (QList<std::pair<qint64, bool>>{{first, false}}));

        // Printed at once: this computer's choice, kept beside clgl.conn.
        w->Check1->setChecked(true);
        QVERIFY(PrintsReceiptAtOnce());
        QVERIFY(QFile::exists(fx->dir() + "/tavrisk.ini"));
        lookup("A1");
        w->Text7->setFocus();
        type("20061205");
        enter();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        const qint64 second = fx->rows("sf").last()["id"].toLongLong();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.last(), (std::pair<qint64, bool>{second, true}));
        SetTillReceipt({});
    }

    // A void payment no longer counts for the licence: the lookup shows the
    // date it is paid up to without it.
    void aVoidPaymentLeavesThePaidUpDate()
    {
        addDriver();
        fx->addPayment("A1", QDate(2006, 8, 5), QDate(2006, 11, 5), 270);
        const qint64 later = fx->addPayment("A1", QDate(2006, 11, 5), QDate(2007, 2, 5), 270);
        open();
        lookup("A1");
        QCOMPARE(w->Label12->text(), QString("2007-2-5"));
        bool alreadyVoid = false;
        StoreError error;
        QVERIFY2(CashDesk::VoidPayment(later, "收错牌证号", &alreadyVoid, &error), qPrintable(error.detail));
        w->Text1->clear();
        lookup("A1");
        QCOMPARE(w->Label12->text(), QString("2006-11-5"));
        // Paid on top of it: stored, the void row kept.
        w->Text7->setFocus();
        type("20061105");
        enter();
        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        QCOMPARE(fx->count("sf"), 3);
    }

    // The payment and its journal row are stored together: a journal that
    // refuses the row keeps the payment out with the payment's own message,
    // and a payment stored has exactly one journal row under the operator.
    void aPaymentIsStoredWithItsJournalRowOrNotAtAll()
    {
        addDriver();
        Journal::SetOperator("clerk");
        open();
        lookup("A1");
        w->Text7->setFocus();
        type("20061105");
        enter();
        fx->failJournalWrites();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.count(), 1);
        const QString text = fx->messages.last().text;
        QCOMPARE(fx->messages.last().title, QString("收费"));
        QVERIFY2(text.contains("操作日志无法写入") && text.contains("没有保存"), qPrintable(text));
        QVERIFY2(!text.contains("请核对各项内容"), qPrintable(text));
        QCOMPARE(fx->count("sf"), 0);
        QCOMPARE(fx->journal().size(), 0);
        QVERIFY(w->Command1->isEnabled());

        fx->journalWritesAgain();
        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        const QList<Row> payments = fx->rows("sf");
        const QList<Row> journal = fx->journal();
        QCOMPARE(payments.size(), 1);
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal[0]["操作员"].toString(), QString("clerk"));
        QCOMPARE(journal[0]["操作"].toString(), QString("交费"));
        QCOMPARE(journal[0]["数据表"].toString(), QString("sf"));
        QCOMPARE(journal[0]["记录号"].toLongLong(), payments[0]["id"].toLongLong());
        QVERIFY(journal[0]["修改前"].isNull());
        // The payment refused with its journal row gave its receipt number
        // back: the one stored has the first.
        QCOMPARE(payments[0]["收据号"].toLongLong(), 1);
        QCOMPARE(payments[0]["收款员"].toString(), QString("clerk"));
        QCOMPARE(journal[0]["修改后"].toString(),
                 QString("{\"牌证号\":\"A1\",\"姓名\":\"张三\",\"交纳日期\":\"2006-11-05\",\"有效日期\":\"2007-02-05\","
                         "\"租金\":270,\"罚金\":0,\"合计\":270,\"标记\":\"1\",\"折旧\":180,\"管理\":90,"
                         "\"收据号\":1,\"收款时间\":\"%1\",\"收款员\":\"clerk\"}")
                     .arg(payments[0]["收款时间"].toString()));
    }

    void rentChangedAfterTheComputation()
    {
        addDriver();
        open();
        lookup("A1");
        w->Text7->setFocus();
        type("20061105");
        enter();
        QCOMPARE(w->Text10->text(), QString("2007-2-05"));   // 270: three months
        // The rent changes without Enter in the date box (here by paste).
        w->Text5->selectAll();
        w->Text5->insert("90");
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{PaymentMessages::noPeriod()});
        QCOMPARE(fx->count("sf"), 0);

        // Enter in the date box again works out the period of the new rent.
        fx->messages.clear();
        QTest::keyClick(w->Text7, Qt::Key_Return);
        QCOMPARE(w->Text10->text(), QString("2006-12-05"));
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        const QList<Row> rows = fx->rows("sf");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["租金"].toDouble(), 90.0);
        QCOMPARE(rows[0]["有效日期"].toString(), QString("2006-12-05"));
        QCOMPARE(rows[0]["交纳日期"].toString(), QString("2006-11-05"));
    }

    void secondPaymentNeedsItsOwnLookupAndPeriod()
    {
        addDriver();
        addDriver("B2");
        open();
        lookup("A1");
        w->Text7->setFocus();
        type("20061105");
        enter();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->count("sf"), 1);
        QVERIFY(!w->Command1->isEnabled());
        // Another licence without Enter in the date box stores nothing.
        lookup("B2");
        w->Text7->setText("20061105");
        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{PaymentMessages::noPeriod()});
        QCOMPARE(fx->count("sf"), 1);
    }

    void queryAndCloseButtons()
    {
        Navigation& nav = Navigation::instance();
        nav.registerWindow(WindowId::Dashboard, [] { return new FakeForm(WindowId::Dashboard); });
        nav.registerWindow(WindowId::Query, [] { return new FakeForm(WindowId::Query); });
        fx->mdi();
        nav.show(WindowId::Dashboard);
        open();

        // Enter on 查询: the query window over this one, which stays open.
        w->Command3->setFocus();
        QTest::keyClick(w->Command3, Qt::Key_Return);
        QVERIFY(nav.isShown(WindowId::Query));
        QVERIFY(nav.isShown(WindowId::Payment));
        QVERIFY(nav.isShown(WindowId::Dashboard));

        // A click: this window closes, the dashboard hides, the query window shows.
        nav.close(WindowId::Query);
        QTest::mouseClick(w->Command3, Qt::LeftButton);
        QVERIFY(!nav.isLoaded(WindowId::Payment));
        QVERIFY(nav.isLoaded(WindowId::Dashboard));
        QVERIFY(!nav.isShown(WindowId::Dashboard));
        QVERIFY(nav.isShown(WindowId::Query));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // 关闭, by a click and by Enter: closed, the dashboard shown again.
        for (bool byEnter : {false, true}) {
            nav.hide(WindowId::Dashboard);
            open();
            if (byEnter) {
                w->Command4->setFocus();
                QTest::keyClick(w->Command4, Qt::Key_Return);
            } else {
                QTest::mouseClick(w->Command4, Qt::LeftButton);
            }
            QVERIFY(!nav.isLoaded(WindowId::Payment));
            QVERIFY(nav.isShown(WindowId::Dashboard));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

QTEST_MAIN(PaymentWindowTest)
#include "tst_paymentwindow.moc"
