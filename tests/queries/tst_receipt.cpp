// The receipt of a payment: its laid-out text from a fixture payment, the
// operator code and reprint mark, the payments that get no receipt, and
// "打印收据" on the history page's grid reaching the preview.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include "CashDesk.h"
#include "Journal.h"
#include "QueryTestSupport.h"
#include "ReceiptReport.h"
#include "Receipts.h"
#include "TestFixture.h"
#include "ReportPainter.h"
#include "ReportPreview.h"

using namespace report;

namespace {

LayoutContext Context()
{
    return {QDate(2006, 11, 10), QLocale()};
}

QString ReceiptText(const ReceiptInput& input)
{
    ReceiptValues values;
    QString why;
    if (!ReadReceipt(input, &values, &why))
        return why;
    return ReportText(ReceiptReport(values, Context()).pages());
}

QList<LaidText> Items(const LaidReport& pages, const QString& item)
{
    QList<LaidText> out;
    for (const LaidPage& page : pages.pages)
        for (const LaidText& t : page.texts)
            if (t.item == item)
                out << t;
    return out;
}

// The number on the receipt in the preview (Text3 of the first copy).
QString PreviewNumber()
{
    ReportPreview* w = Receipts::Window();
    if (!w)
        return {};
    const QList<LaidText> numbers = Items(w->pages(), QStringLiteral("Text3"));
    return numbers.isEmpty() ? QString() : numbers.first().text;
}

} // namespace

class ReceiptTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

    qint64 payment(double rent, double fine, double total)
    {
        return fx->insert("sf", {{"牌证号", "1024"}, {"姓名", "张三"}, {"交纳日期", QDate(2006, 11, 10)},
                                 {"有效日期", QDate(2007, 2, 10)}, {"租金", rent}, {"罚金", fine},
                                 {"合计", total}, {"标记", "1"}});
    }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>(QDate(2006, 11, 10));
    }
    void cleanup()
    {
        Receipts::Discard();
        Navigation::instance().reset();
        fx.reset();
    }

    // Both copies on one A4 page with the number, the period, the amounts in
    // figures and in capital numerals; against the reference in reports/.
    void receiptOfAPayment()
    {
        for (int i = 0; i < 41; ++i)
            fx->addPayment("9", QDate(2006, 1, 1), QDate(2006, 2, 1), 90);
        const qint64 key = fx->addPayment("1024", QDate(2006, 10, 1), QDate(2007, 1, 10), 270, 20.5, "2", "张三");
        QCOMPARE(key, qint64(42));
        ReceiptInput input;
        input.paymentKey = key;
        ReceiptValues values;
        QString why;
        QVERIFY2(ReadReceipt(input, &values, &why), qPrintable(why));
        const ReceiptReport receipt(values, Context());
        QCOMPARE(receipt.caption(), QStringLiteral("收款收据 00000042"));
        const LaidReport& pages = receipt.pages();
        QCOMPARE(pages.pageCount(), 1);
        QCOMPARE(pages.orientation, QPageLayout::Portrait);

        const QString text = ReportText(pages);
        for (const char* expected : {"收款收据", "Tavrisk", "00000042", "2006-10-1 至 2007-1-10", "1024", "张三",
                                     "￥270.00", "￥20.50", "￥290.50", "人民币贰佰玖拾元伍角整", "收款人",
                                     "交款人", "沿此线剪开"})
            QVERIFY2(text.count(QString::fromUtf8(expected)) >= 1, expected);
        // Each copy once: the desk's above, the driver's below.
        const QList<LaidText> copies = Items(pages, "Text2");
        QCOMPARE(copies.size(), 2);
        QCOMPARE(copies.at(0).text, QStringLiteral("存根"));
        QCOMPARE(copies.at(1).text, QStringLiteral("收据"));
        QCOMPARE(text.count(QStringLiteral("人民币贰佰玖拾元伍角整")), 2);
        // The cut line above the driver's copy runs across the middle of the
        // sheet; the driver's copy is the desk's moved down, within the margins.
        const QList<LaidText> cut = Items(pages, "Text1");
        QCOMPARE(cut.size(), 2);
        QVERIFY(cut.at(0).text.isEmpty());
        QVERIFY(qAbs(cut.at(1).rect.center().y() - pages.pageSizeMm.height() / 2) < 1e-6);
        const QList<LaidText> titles = Items(pages, "Label1");
        QCOMPARE(titles.size(), 2);
        QCOMPARE(titles.at(1).rect.top() - titles.at(0).rect.top(), cut.at(1).rect.top() - cut.at(0).rect.top());
        QVERIFY(Items(pages, "Label17").at(0).rect.bottom() < cut.at(1).rect.top());
        QVERIFY(Items(pages, "Label17").at(1).rect.bottom() <= pages.pageSizeMm.height() - 12);

        if (qEnvironmentVariableIsSet("TAVRISK_WRITE_REFERENCES")) {
            QFile out(QFileInfo(QStringLiteral(__FILE__)).dir().filePath("reports/Receipt.txt"));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text.toUtf8());
        }
        QFile in(QFINDTESTDATA("reports/Receipt.txt"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(text, QString::fromUtf8(in.readAll()));
        // For looking at the paper: TAVRISK_REPORT_PDF_DIR=<folder> writes the receipt there.
        if (const QString dir = qEnvironmentVariable("TAVRISK_REPORT_PDF_DIR"); !dir.isEmpty())
            QVERIFY(WritePdf(pages, QDir(dir).filePath(pages.name + ".pdf")));
    }

    // The journal's operator code and the reprint mark print only when set.
    void operatorAndReprint_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("reprint");
        QTest::addColumn<QString>("number");
        QTest::newRow("first receipt, operator unknown") << QString() << false << "00000001";
        QTest::newRow("operator known") << "007" << false << "00000001";
        QTest::newRow("reprint") << "007" << true << "00000001  补打";
    }
    void operatorAndReprint()
    {
        QFETCH(QString, code);
        QFETCH(bool, reprint);
        QFETCH(QString, number);
        ReceiptInput input;
        input.paymentKey = fx->addPayment("1024", QDate(2006, 11, 10), QDate(2007, 2, 10), 270);
        input.operatorCode = code;
        input.reprint = reprint;
        ReceiptValues values;
        QString why;
        QVERIFY(ReadReceipt(input, &values, &why));
        const LaidReport pages = ReceiptReport(values, Context()).pages();
        QStringList numbers, operators;
        for (const LaidText& t : Items(pages, "Text3"))
            numbers << t.text;
        for (const LaidText& t : Items(pages, "Text13"))
            operators << t.text;
        QCOMPARE(numbers, QStringList(2, number));
        QCOMPARE(operators, QStringList(2, code.isEmpty() ? QString() : "操作员：" + code));
        QCOMPARE(ReportText(pages).contains("补打"), reprint);
    }

    // A licence of 20 digits and a long name without a break stand on one
    // line of their cells, made smaller to fit.
    void longTextsWithoutABreakOnOneLine()
    {
        ReceiptValues values;
        values.number = ReceiptNumber(7);
        values.licence = QStringLiteral("12345678901234567890");
        values.name = QStringLiteral("@SUM(A1:A2)@SUM(B1:B2)");
        values.paid = QDate(2006, 11, 10);
        values.validUntil = QDate(2007, 2, 10);
        values.rent = values.total = 27000;
        const LaidReport pages = ReceiptReport(values, Context()).pages();
        for (const char* item : {"Text5", "Text6"}) {
            const QList<LaidText> cells = Items(pages, item);
            QCOMPARE(cells.size(), 2);
            for (const LaidText& t : cells) {
                QCOMPARE(t.lines.size(), 1);
                QCOMPARE(t.lines.first(), t.text);
                QVERIFY(TextWidthMm(t.text, t.font) <= t.rect.width());
            }
        }
        QCOMPARE(Items(pages, "Text5").first().text, values.licence);
    }

    // The receipt names the operator of the payment's journal row. Each one
    // handed out is journalled first, and every one after it, in this
    // preview or a new one, says "补打"; a receipt that cannot be journalled
    // is not handed out.
    void receiptsHandedOutAreJournalled()
    {
        const qint64 key = payment(270, 0, 270);
        Journal::SetOperator("007");
        QVERIFY(Journal::Record({JournalAction::PaymentRecorded, "sf", key, {}, "{}"}, nullptr));
        Journal::SetOperator("008");
        QTemporaryDir out;
        const QString first = QDir(out.path()).absoluteFilePath("first.pdf");
        const QString second = QDir(out.path()).absoluteFilePath("second.pdf");

        QVERIFY(ShowReceipt({key, QString(), false}));
        ReportPreview* preview = Receipts::Window();
        QVERIFY(preview);
        QCOMPARE(PreviewNumber(), ReceiptNumber(key));
        QCOMPARE(Items(preview->pages(), "Text13").value(0).text, QString("操作员：007"));

        fx->failJournalWrites();
        fx->dialogs.answerNext(first);
        QVERIFY(!preview->exportPdf());
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY2(fx->messages.last().text.startsWith("收据没有打印：") && fx->messages.last().title == "打印收据",
                 qPrintable(fx->messages.last().text));
        QVERIFY(!QFile::exists(first));
        QCOMPARE(PreviewNumber(), ReceiptNumber(key));
        fx->journalWritesAgain();

        fx->dialogs.answerNext(first);
        QVERIFY(preview->exportPdf());
        QVERIFY(QFile::exists(first));
        QCOMPARE(PreviewNumber(), ReceiptNumber(key) + "  补打");
        fx->dialogs.answerNext(second);
        QVERIFY(preview->exportPdf());

        const QList<QVariantMap> journal = fx->journal();
        QCOMPARE(journal.size(), 3);
        for (int i : {1, 2}) {
            QCOMPARE(journal[i]["操作"].toString(), QString("打印收据"));
            QCOMPARE(journal[i]["操作员"].toString(), QString("008"));
            QCOMPARE(journal[i]["数据表"].toString(), QString("sf"));
            QCOMPARE(journal[i]["记录号"].toLongLong(), key);
        }
        QCOMPARE(journal[1]["修改后"].toString(),
                 QString(R"({"收据号":"%1","补打":"否","文件":"%2"})").arg(ReceiptNumber(key), first));
        QCOMPARE(journal[2]["修改后"].toString(),
                 QString(R"({"收据号":"%1","补打":"是","文件":"%2"})").arg(ReceiptNumber(key), second));

        // Asked for again later, the receipt is a reprint from the start.
        Receipts::Discard();
        QVERIFY(ShowReceipt({key, QString(), false}));
        QCOMPARE(PreviewNumber(), ReceiptNumber(key) + "  补打");
        // Another payment's first receipt is not.
        const qint64 other = payment(90, 0, 90);
        QVERIFY(ShowReceipt({other, QString(), false}));
        QCOMPARE(PreviewNumber(), ReceiptNumber(other));
        QCOMPARE(Items(Receipts::Window()->pages(), "Text13").value(0).text, QString());
        Journal::SetOperator(QString());
    }

    // No receipt for a total it cannot write exactly; the message says why
    // and no preview opens.
    void paymentsWithoutReceipt_data()
    {
        QTest::addColumn<QVariant>("rent");
        QTest::addColumn<QVariant>("fine");
        QTest::addColumn<QVariant>("total");
        QTest::addColumn<QString>("message");
        QTest::newRow("negative total") << QVariant(90.0) << QVariant(-100.0) << QVariant(-10.0)
                                        << "此交费记录的合计为负数（-10），不能打印收据。";
        QTest::newRow("three decimals") << QVariant(90.0) << QVariant(0.333) << QVariant(90.333)
                                        << "此交费记录的合计（90.333）超过两位小数，不能打印收据。";
        QTest::newRow("a third") << QVariant(100.0 / 3) << QVariant(0.0) << QVariant(100.0 / 3)
                                 << "此交费记录的合计（33.3333333333333）超过两位小数，不能打印收据。";
        QTest::newRow("fine of three decimals") << QVariant(90.335) << QVariant(0.005) << QVariant(90.34)
                                                << "此交费记录的租金（90.335）超过两位小数，不能打印收据。";
        QTest::newRow("no total") << QVariant(90.0) << QVariant(0.0) << QVariant()
                                  << "此交费记录没有合计金额，不能打印收据。";
        QTest::newRow("too large") << QVariant(1e12) << QVariant(0.0) << QVariant(1e12)
                                   << "此交费记录的合计（1000000000000）超出收据能写的金额，不能打印收据。";
    }
    void paymentsWithoutReceipt()
    {
        QFETCH(QVariant, rent);
        QFETCH(QVariant, fine);
        QFETCH(QVariant, total);
        QFETCH(QString, message);
        ReceiptInput input;
        input.paymentKey = fx->insert("sf", {{"牌证号", "1024"}, {"交纳日期", QDate(2006, 11, 10)},
                                             {"租金", rent}, {"罚金", fine}, {"合计", total}});
        QVERIFY(!ShowReceipt(input));
        QCOMPARE(fx->messages.texts(), QStringList {message});
        QCOMPARE(fx->messages.last().title, QStringLiteral("打印收据"));
        QVERIFY(!Receipts::Window());
    }

    void missingPayment()
    {
        ReceiptInput input;
        input.paymentKey = fx->addPayment("1024", QDate(2006, 11, 10), QDate(2007, 2, 10), 270);
        QVERIFY(fx->exec("DELETE FROM sf"));
        QVERIFY(!ShowReceipt(input));
        input.paymentKey = -1;
        QVERIFY(!ShowReceipt(input));
        QCOMPARE(fx->messages.texts(),
                 (QStringList {"此交费记录已不存在，不能打印收据。", "请先在查询结果中选中一条交费记录。"}));
        QVERIFY(!Receipts::Window());
    }

    // A null fine counts as nothing; a negative fine with a total that is not
    // negative is printed as it is stored.
    void oddFinesArePrintedAsStored()
    {
        ReceiptInput input;
        input.paymentKey = fx->insert("sf", {{"牌证号", "1024"}, {"租金", 270.0}, {"合计", 270.0}});
        QCOMPARE(ReceiptText(input).count("￥0.00"), 2);
        input.paymentKey = payment(270, -20, 250);
        const QString text = ReceiptText(input);
        QCOMPARE(text.count("-￥20.00"), 2);
        QCOMPARE(text.count("人民币贰佰伍拾元整"), 2);
    }

    // From the history page: the grid's context menu (mouse and menu key) and
    // Ctrl+P show the receipt of the payment on the current row.
    // A receipt printed after its payment was voided carries the stamp, on
    // both copies, in the PDF's text as printed; the number is the payment's
    // own, not its row key, and one stored before the numbers its row key.
    void aVoidPaymentsReceiptIsStamped()
    {
        fx->insert("sf", {{"牌证号", "9"}, {"合计", 1.0}});
        const qint64 key = payment(270, 0, 270);
        QVERIFY(fx->exec("UPDATE sf SET \"收据号\" = 77 WHERE id = ?", {key}));
        const QString before = ReceiptText({key, QString(), false});
        QVERIFY(before.contains("00000077"));
        QVERIFY(!before.contains("作"));
        bool already = false;
        StoreError error;
        QVERIFY2(CashDesk::VoidPayment(key, "收错", &already, &error), qPrintable(error.detail));

        QVERIFY(ShowReceipt({key, QString(), false}));
        ReportPreview* preview = Receipts::Window();
        QVERIFY(preview);
        QCOMPARE(PreviewNumber(), QString("00000077  作废"));
        QTemporaryDir out;
        const QString path = QDir(out.path()).absoluteFilePath("void.pdf");
        fx->dialogs.answerNext(path);
        QVERIFY(preview->exportPdf());
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-layout", path, "-"});
        QVERIFY(pdftotext.waitForFinished(30000));
        QCOMPARE(pdftotext.exitCode(), 0);
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        QCOMPARE(text.count("【作 废】"), 2);
        QVERIFY2(text.contains("00000077") && text.contains("收款收据"), qPrintable(text));
        // A payment from before the receipt numbers: its row key.
        QVERIFY(fx->exec("UPDATE sf SET \"收据号\" = NULL WHERE \"牌证号\" = '9'"));
        QVERIFY(ReceiptText({1, QString(), false}).contains("00000001"));
    }

    void historyGridPrintsReceipt()
    {
        fx->mdi();
        RegisterQueriesWindows();
        fx->addPractitioner("1024", "张三");
        fx->addPractitioner("2048", "李四");
        const qint64 first = payment(270, 0, 270);
        fx->addPayment("2048", QDate(2006, 11, 11), QDate(2007, 2, 11), 270, 0, "1", "李四");
        const qint64 second = payment(90, 10, 100);
        cx_cxgn* w = OpenQueryWindow();
        QVERIFY(w);
        QTest::keyClicks(w->Text1, "1024");
        QTest::keyClick(w->Text1, Qt::Key_Return);
        QCOMPARE(w->DataGrid1->model()->rowCount(), 2);
        QTableView* view = w->DataGrid1->view();

        // A right click on the second row makes it current and offers the entry.
        const QPoint onSecond = view->visualRect(w->DataGrid1->model()->index(1, 2)).center();
        bool enabled = false;
        QCOMPARE(ChooseFromContextMenu(view->viewport(), QContextMenuEvent::Mouse, onSecond, "打印收据", &enabled),
                 (QStringList {"打印收据", "导出Excel…", "复制", "作废…"}));
        QVERIFY(enabled);
        QCOMPARE(fx->messages.count(), 0);
        ReportPreview* preview = Receipts::Window();
        QVERIFY(preview && preview->isVisible() && preview->isWindow());
        QCOMPARE(w->DataGrid1->currentRow(), 1);
        QCOMPARE(PreviewNumber(), ReceiptNumber(second));
        QCOMPARE(preview->windowTitle(), "收款收据 " + ReceiptNumber(second));
        QVERIFY(ReportText(preview->pages()).contains("￥100.00"));

        // The menu key on the current row; a further receipt replaces the one on show.
        view->setFocus();
        view->setCurrentIndex(w->DataGrid1->model()->index(0, 0));
        ChooseFromContextMenu(view, QContextMenuEvent::Keyboard, view->rect().center(), "打印收据", &enabled);
        QVERIFY(enabled);
        QCOMPARE(Receipts::Window(), preview);
        QCOMPARE(PreviewNumber(), ReceiptNumber(first));

        // Ctrl+P with the focus in the grid.
        Receipts::Discard();
        QVERIFY(!Receipts::Window());
        view->setCurrentIndex(w->DataGrid1->model()->index(1, 0));
        w->activateWindow();
        view->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(view->window()));
        QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(Receipts::Window());
        QCOMPARE(PreviewNumber(), ReceiptNumber(second));
        QCOMPARE(fx->messages.count(), 0);

        // The preview stands beside the main window and closes with the program.
        Navigation::instance().closeAll();
        QTRY_VERIFY(!Receipts::Window());
    }

    // Before any lookup the grid has no rows: the entry is there but greyed,
    // and Ctrl+P says what is missing.
    void emptyGridOffersNoReceipt()
    {
        fx->mdi();
        RegisterQueriesWindows();
        cx_cxgn* w = OpenQueryWindow();
        QTableView* view = w->DataGrid1->view();
        bool enabled = true;
        QCOMPARE(ChooseFromContextMenu(view->viewport(), QContextMenuEvent::Mouse, QPoint(20, 20), "打印收据",
                                       &enabled),
                 (QStringList {"打印收据", "导出Excel…", "复制", "作废…"}));
        QVERIFY(!enabled);
        QVERIFY(!Receipts::Window());
        w->activateWindow();
        view->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(view->window()));
        QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(fx->messages.texts(), QStringList {"请先在查询结果中选中一条交费记录。"});
        QVERIFY(!Receipts::Window());
    }
};

QTEST_MAIN(ReceiptTest)
#include "tst_receipt.moc"
