// The cash desk's day: the settlement of a day by when the money was taken,
// voids from the history grid, a closed day, and the settlement window with
// its sheet.
#include <QtTest>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>

#include "AdminWindows.h"
#include "CashDesk.h"
#include "Database.h"
#include "Journal.h"
#include "QueryGridMenus.h"
#include "QueryTestSupport.h"
#include "RecordView.h"
#include "ReportLayout.h"
#include "SettlementReport.h"
#include "SharedValues.h"
#include "StoreSql.h"
#include "TestFixture.h"
#include "xtwh_jbjs.h"

namespace {

// A payment of the fixture: what the desk took, when and by whom.
struct Taken {
    QString licence;
    QString kind;
    double rent, fine;
    QDate paid;
    QString at;
    QString by;
    enum { Kept, Voided, Deleted } fate = Kept;
};

const QList<Taken> kTaken{
    {"A1", "1", 270, 0, {2006, 11, 10}, "2006-11-10 09:00:00", "clerk"},
    // A back payment: stored under the start of its period, taken today.
    {"A2", "2", 90, 10, {2006, 10, 31}, "2006-11-10 09:30:00", "clerk"},
    {"A3", "1", 180, 0, {2006, 11, 10}, "2006-11-10 10:00:00", "wang"},
    {"A1", "3", 270, 20, {2006, 11, 10}, "2006-11-10 10:30:00", "clerk", Taken::Voided},
    {"A2", "1", 90, 0, {2006, 11, 10}, "2006-11-10 11:00:00", "clerk", Taken::Deleted},
    {"A3", "2", 270, 0, {2006, 11, 9}, "2006-11-09 16:00:00", "clerk"},
    {"A4", "1", 360, 5, {2006, 11, 10}, "2006-11-10 23:59:59", "wang"},
    {"A1", "1", 270, 0, {2006, 11, 11}, "2006-11-11 00:00:00", "clerk"},
};

qint64 Cents(double yuan)
{
    return qint64(std::llround(yuan * 100));
}

} // namespace

class SettlementTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;
    QList<qint64> keys;

    // The table above, the void and the delete done as the windows do them.
    void seed()
    {
        for (const char* licence : {"A1", "A2", "A3", "A4"})
            fx->addPractitioner(licence, "张三");
        for (const Taken& t : kTaken)
            keys << fx->insert("sf", {{"牌证号", t.licence}, {"姓名", "张三"}, {"交纳日期", t.paid},
                                      {"有效日期", t.paid.addMonths(3)}, {"租金", t.rent}, {"罚金", t.fine},
                                      {"合计", t.rent + t.fine}, {"标记", t.kind}, {"收款时间", t.at},
                                      {"收款员", t.by}});
        Journal::SetOperator("admin");
        for (int i = 0; i < kTaken.size(); ++i) {
            if (kTaken[i].fate == Taken::Voided) {
                bool already = false;
                StoreError e;
                QVERIFY2(CashDesk::VoidPayment(keys[i], "金额录错", &already, &e), qPrintable(e.detail));
            } else if (kTaken[i].fate == Taken::Deleted) {
                RecordView v;
                v.setSource("sf");
                QVERIFY(v.moveToKey(keys[i]));
                QVERIFY(v.deleteCurrent(JournalAction::PaymentDeleted));
            }
        }
        // The clerk printed the first receipt again; a first print is no reprint.
        Journal::SetOperator("clerk");
        QVERIFY(Journal::Record({JournalAction::ReceiptPrinted, "sf", keys[0], {},
                                 R"({"收据号":"00000001","补打":"是","打印机":"p"})"},
                                nullptr));
        QVERIFY(Journal::Record({JournalAction::ReceiptPrinted, "sf", keys[1], {},
                                 R"({"收据号":"00000002","补打":"否","打印机":"p"})"},
                                nullptr));
    }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        keys.clear();
        UserRole.clear();
    }
    void cleanup()
    {
        fx.reset();
        UserRole.clear();
        Journal::SetOperator(QString());
    }

    // The day of one operator or of all: counts and sums by kind and in all
    // as the rows of the day give them, the void and deleted ones apart, the
    // receipt numbers from first to last with why each one between is not
    // the settlement's.
    void settlementAgainstTheRows_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QStringList>("gaps");   // "from-to why…" (why as it starts)
        QTest::newRow("clerk") << "clerk" << QStringList{"3-3 收款员 wang"};
        QTest::newRow("wang") << "wang"
                              << QStringList{"4-4 收款员 clerk，已作废", "5-5 已删除（admin，", "6-6 收款员 clerk"};
        QTest::newRow("every operator") << "" << QStringList{"6-6 收款时间 2006-11-09 16:00:00"};
    }
    void settlementAgainstTheRows()
    {
        QFETCH(QString, who);
        QFETCH(QStringList, gaps);
        seed();
        const QDate day(2006, 11, 10);
        CashDesk::Settlement s;
        StoreError e;
        QVERIFY2(CashDesk::ReadSettlement(day, who, &s, &e), qPrintable(e.detail));

        QMap<QString, CashDesk::KindSum> kinds;
        int count = 0, voided = 0, deleted = 0;
        qint64 total = 0, rent = 0, fine = 0, first = 0, last = 0;
        for (int i = 0; i < kTaken.size(); ++i) {
            const Taken& t = kTaken[i];
            if (!t.at.startsWith(day.toString(Qt::ISODate)) || (!who.isEmpty() && t.by != who))
                continue;
            const qint64 number = i + 1;   // the counter's numbers in the order they were stored
            first = first ? std::min(first, number) : number;
            last = std::max(last, number);
            if (t.fate == Taken::Voided) {
                ++voided;
                continue;
            }
            if (t.fate == Taken::Deleted) {
                ++deleted;
                continue;
            }
            CashDesk::KindSum& k = kinds[t.kind];
            k.kind = t.kind;
            ++k.count;
            k.rent += Cents(t.rent);
            k.fine += Cents(t.fine);
            k.total += Cents(t.rent + t.fine);
            ++count;
            rent += Cents(t.rent);
            fine += Cents(t.fine);
            total += Cents(t.rent + t.fine);
        }
        QCOMPARE(s.count, count);
        QCOMPARE(s.rent, rent);
        QCOMPARE(s.fine, fine);
        QCOMPARE(s.total, total);
        QCOMPARE(s.kinds.size(), kinds.size());
        for (const CashDesk::KindSum& k : s.kinds) {
            QVERIFY2(kinds.contains(k.kind), qPrintable(k.kind));
            QCOMPARE(k.count, kinds[k.kind].count);
            QCOMPARE(k.rent, kinds[k.kind].rent);
            QCOMPARE(k.fine, kinds[k.kind].fine);
            QCOMPARE(k.total, kinds[k.kind].total);
        }
        QCOMPARE(s.voided.size(), voided);
        for (const CashDesk::SettledPayment& p : s.voided) {
            QCOMPARE(p.voidWhy, QString("金额录错"));
            QCOMPARE(p.voidBy, QString("admin"));
        }
        QCOMPARE(s.deleted.size(), deleted);
        for (const CashDesk::SettledPayment& p : s.deleted) {
            QCOMPARE(p.number, 5);
            QCOMPARE(p.total, Cents(90));
            QCOMPARE(p.deletedBy, QString("admin"));
        }
        QCOMPARE(s.firstNumber, first);
        QCOMPARE(s.lastNumber, last);
        QStringList found;
        for (const CashDesk::NumberGap& g : s.gaps)
            found << QString("%1-%2 %3").arg(g.from).arg(g.to).arg(g.why);
        QCOMPARE(found.size(), gaps.size());
        for (int i = 0; i < gaps.size(); ++i)
            QVERIFY2(found[i].startsWith(gaps[i]), qPrintable(found[i]));
        // A reprint is counted on the day of its journal row; on a server that
        // row bears the server's own clock, not the day the test plays.
        if (!TestFixture::onServer())
            QCOMPARE(s.reprints.size(), who == "wang" ? 0 : 1);
        else
            QCOMPARE(s.reprints.size(), 0);
    }

    // 作废… on the history grid: a reason is required; the void payment stays
    // in the history with who, when and why, leaves its total and every list
    // and report's condition, and is journalled.
    void voidFromTheHistoryGrid()
    {
        fx->mdi();
        RegisterQueriesWindows();
        fx->addPractitioner("A1", "张三");
        fx->addPayment("A1", QDate(2006, 8, 10), QDate(2006, 11, 10), 270, 0, "1", "张三");
        const qint64 wrong = fx->addPayment("A1", QDate(2006, 11, 10), QDate(2007, 2, 10), 270, 20, "1", "张三");
        Journal::SetOperator("clerk");
        cx_cxgn* w = OpenQueryWindow();
        QTest::keyClicks(w->Text1, "A1");
        QTest::keyClick(w->Text1, Qt::Key_Return);
        QCOMPARE(w->Label13->text(), QString("合计:560元"));
        QTableView* view = w->DataGrid1->view();
        const QPoint onSecond = view->visualRect(w->DataGrid1->model()->index(1, 2)).center();

        QList<std::optional<QString>> answers{QString("   "), QString("收错金额")};
        SetVoidReasonAsker([&answers](QWidget*) { return answers.takeFirst(); });
        bool enabled = false;
        QCOMPARE(ChooseFromContextMenu(view->viewport(), QContextMenuEvent::Mouse, onSecond, "作废…", &enabled),
                 (QStringList{"打印收据", "导出Excel…", "复制", "作废…"}));
        QVERIFY(enabled);
        QCOMPARE(fx->messages.texts(), QStringList{"作废原因不能为空，这笔交费没有作废。"});
        QVERIFY(fx->row("sf", wrong)["作废时间"].isNull());

        fx->messages.clear();
        w = OpenQueryWindow();
        ChooseFromContextMenu(view->viewport(), QContextMenuEvent::Mouse, onSecond, "作废…", &enabled);
        SetVoidReasonAsker({});
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY2(fx->messages.last().text.startsWith("这笔交费已作废"), qPrintable(fx->messages.last().text));
        const QVariantMap row = fx->row("sf", wrong);
        QCOMPARE(row["作废人"].toString(), QString("clerk"));
        QCOMPARE(row["作废原因"].toString(), QString("收错金额"));
        QVERIFY(row["作废时间"].toString().startsWith("2006-11-10 "));
        const QVariantMap journalled = fx->journal().last();
        QCOMPARE(journalled["操作"].toString(), QString("作废交费记录"));
        QCOMPARE(journalled["记录号"].toLongLong(), wrong);
        QVERIFY(journalled["修改后"].toString().contains("\"作废原因\":\"收错金额\""));

        // Shown again: the void row stays in the history, out of its total.
        cx_cxgn* again = OpenQueryWindow();
        QCOMPARE(again->DataGrid1->model()->rowCount(), 2);
        QCOMPARE(again->Label13->text(), QString("合计:270元"));
        // Out of every page's, list's and report's condition.
        QSqlQuery q(Database::shared());
        QVERIFY(q.exec("SELECT COUNT(*), SUM(\"合计\") FROM sf WHERE " + StoreSql::paymentNotDeleted()) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toDouble(), 270.0);
        q.finish();
        // A second void is told.
        fx->messages.clear();
        SetVoidReasonAsker([](QWidget*) { return std::optional<QString>("再次"); });
        again->DataGrid1->view()->setCurrentIndex(again->DataGrid1->model()->index(1, 2));
        VoidChosenPayment(*again);
        SetVoidReasonAsker({});
        QCOMPARE(fx->messages.texts(), QStringList{"这笔交费已经作废过了。"});
    }

    // Once an operator's day is closed its payments cannot be deleted; only
    // an administrator may void one. A day is closed once.
    void aClosedDayKeepsItsPayments()
    {
        fx->mdi();
        RegisterQueriesWindows();
        fx->addPractitioner("A1", "张三");
        const qint64 key = fx->insert("sf", {{"牌证号", "A1"}, {"交纳日期", QDate(2006, 11, 10)}, {"租金", 270.0},
                                             {"罚金", 0.0}, {"合计", 270.0}, {"标记", "1"},
                                             {"收款时间", "2006-11-10 09:00:00"}, {"收款员", "clerk"}});
        Journal::SetOperator("boss");
        bool already = false;
        StoreError e;
        QVERIFY2(CashDesk::CloseDay("clerk", QDate(2006, 11, 10), &already, &e), qPrintable(e.detail));
        QVERIFY(!CashDesk::CloseDay("clerk", QDate(2006, 11, 10), &already, &e));
        QVERIFY(already);
        QCOMPARE(fx->count("jz"), 1);
        QCOMPARE(fx->journal().last()["操作"].toString(), QString("交班结账"));
        const auto closing = CashDesk::ClosingOf("clerk", QDate(2006, 11, 10));
        QVERIFY(closing && closing->closed);
        QCOMPARE(closing->by, QString("boss"));

        Journal::SetOperator("clerk");
        UserRole = "2";
        cx_cxgn* w = OpenQueryWindow();
        QTest::keyClicks(w->Text1, "A1");
        QTest::keyClick(w->Text1, Qt::Key_Return);
        w->DataGrid1->view()->setCurrentIndex(w->DataGrid1->model()->index(0, 2));
        fx->messages.clear();
        QTest::mouseClick(w->Command12, Qt::LeftButton);
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY2(fx->messages.last().text.contains("已经结账") && fx->messages.last().text.contains("不能删除")
                     && fx->messages.last().text.contains("boss"),
                 qPrintable(fx->messages.last().text));
        QCOMPARE(fx->count("sf"), 1);

        // The clerk may not void it; an administrator may.
        SetVoidReasonAsker([](QWidget*) { return std::optional<QString>("重复收费"); });
        fx->messages.clear();
        VoidChosenPayment(*w);
        QVERIFY2(fx->messages.last().text.contains("只有管理员"), qPrintable(fx->messages.last().text));
        QVERIFY(fx->row("sf", key)["作废时间"].isNull());
        UserRole.clear();
        VoidChosenPayment(*w);
        SetVoidReasonAsker({});
        QCOMPARE(fx->row("sf", key)["作废原因"].toString(), QString("重复收费"));
    }

    // The window: the operator logged in by default (only that one for a
    // restricted operator), the figures, the cash counted against them with
    // a difference in red, the sheet printed and journalled, the day closed.
    void theSettlementWindow()
    {
        seed();
        fx->addOperator("clerk", "c1", "2");
        fx->mdi();
        RegisterAdminWindows();
        Journal::SetOperator("clerk");
        UserRole = "2";
        auto* w = qobject_cast<xtwh_jbjs*>(Navigation::instance().show(WindowId::Settlement));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("交班结算"));
        QCOMPARE(w->DTPicker1->date(), QDate(2006, 11, 10));
        QCOMPARE(w->Combo1->count(), 1);
        QCOMPARE(w->Combo1->currentText(), QString("clerk"));
        QCOMPARE(w->settlement().count, 2);
        QCOMPARE(w->settlement().total, Cents(370));
        QCOMPARE(w->Label5->text(), QString("未结账"));

        QTest::keyClicks(w->Text1, "360");
        QCOMPARE(w->Label4->text(), QString("差额 ￥-10.00"));
        QCOMPARE(w->Label4->palette().color(QPalette::WindowText), QColor(Qt::red));
        w->Text1->clear();
        QTest::keyClicks(w->Text1, "370.00");
        QCOMPARE(w->Label4->text(), QString("差额 ￥0.00（相符）"));
        QVERIFY(w->Label4->palette().color(QPalette::WindowText) != QColor(Qt::red));
        w->Text1->clear();
        QTest::keyClicks(w->Text1, "1130");

        QTest::mouseClick(w->Command2, Qt::LeftButton);
        ReportPreview* preview = w->preview();
        QVERIFY(preview && preview->isVisible());
        QStringList texts;
        for (const report::LaidPage& p : preview->pages().pages)
            for (const report::LaidText& t : p.texts)
                texts << t.text;
        const QString all = texts.join('\n');
        for (const char* expected : {"交班结算单", "收款员：clerk", "交费种类 1", "交费种类 2", "370.00",
                                     "收据号：00000001 至 00000005，本次用 4 张", "00000003（收款员 wang）",
                                     "原因：金额录错", "删除 1 笔", "补打收据 1 张", "实收现金：￥1130.00",
                                     "差额：￥760.00", "收款员（签字）", "复核人（签字）"})
            QVERIFY2(all.contains(QString::fromUtf8(expected))
                         || (TestFixture::onServer() && QByteArray(expected) == "补打收据 1 张"),
                     expected);
        // The journal's last hash as the sheet was made: one of the journal's
        // own rows, so a later rewrite shows against the paper.
        const QRegularExpression hashLine("操作日志末笔校验值：([0-9a-f]{64})");
        const QRegularExpressionMatch m = hashLine.match(all);
        QVERIFY2(m.hasMatch(), qPrintable(all));
        QSqlQuery rowOfHash(Database::shared());
        QVERIFY(rowOfHash.prepare("SELECT count(*) FROM rz WHERE \"哈希\" = ?"));
        rowOfHash.addBindValue(m.captured(1));
        QVERIFY(rowOfHash.exec() && rowOfHash.next());
        QCOMPARE(rowOfHash.value(0).toInt(), 1);
        rowOfHash.finish();

        QTemporaryDir out;
        const QString pdf = out.filePath("settlement.pdf");
        fx->dialogs.answerNext(pdf);
        QVERIFY(preview->exportPdf());
        QCOMPARE(fx->journal().last()["操作"].toString(), QString("打印交班结算"));
        QVERIFY(fx->journal().last()["修改后"].toString().contains(pdf));
        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(text.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains("交班结算单"));
        // For looking at it: TAVRISK_SETTLEMENT_PNG=<file> renders its page.
        if (const QString png = qEnvironmentVariable("TAVRISK_SETTLEMENT_PNG"); !png.isEmpty()) {
            QFile::remove(png);
            QProcess::execute("pdftoppm", {"-png", "-r", "80", "-singlefile", pdf, png.chopped(4)});
            QVERIFY(QFile::exists(png));
        }

        // And as a workbook, like the other reports.
        const QString xlsx = out.filePath("settlement.xlsx");
        fx->dialogs.answerNext(xlsx);
        QVERIFY(preview->exportExcel());
        QVERIFY(QFileInfo(xlsx).size() > 0);

        // Closing the day: asked first, then shown as closed.
        fx->messages.clear();
        fx->messages.answerNext(MsgResult::Ok);
        QTest::mouseClick(w->Command3, Qt::LeftButton);
        QCOMPARE(fx->messages.count(), 2);
        QCOMPARE(fx->messages.last().text, QString("已结账。"));
        QVERIFY2(w->Label5->text().startsWith("已结账（结账人 clerk，"), qPrintable(w->Label5->text()));
        QVERIFY(w->settlement().closing.closed);
        QCOMPARE(fx->count("jz"), 1);
    }
};

QTEST_MAIN(SettlementTest)
#include "tst_settlement.moc"
