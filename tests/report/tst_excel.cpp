// Workbooks of a report and of the query window's grids, read back by an
// independent reader (openpyxl) and compared cell by cell, type and value,
// with the same rows read from the store; copying selected cells; the grid
// menu; a cancelled or failed export that leaves the earlier file.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

#include "Database.h"
#include "GridMenu.h"
#include "QueryTestSupport.h"
#include "Reports.h"
#include "TestFixture.h"
#include "ReportPreview.h"

namespace {

// Every cell of the first sheet: [row, column, type, value, number format];
// dates as ISO text. openpyxl's types: "s" text, "n" number, "d" date.
const char* const kReader = R"(
import json, sys, datetime, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
cells = []
for row in sheet.iter_rows():
    for c in row:
        if c.value is None:
            continue
        v = c.value
        if isinstance(v, datetime.datetime):
            v = v.date().isoformat()
        cells.append([c.row, c.column, c.data_type, v, c.number_format])
setup = sheet.page_setup
fit = sheet.sheet_properties.pageSetUpPr
# An attribute left out holds the file format's default, 1 page.
one = lambda v: 1 if v is None else int(v)
print(json.dumps({"sheet": sheet.title, "sheets": len(book.worksheets), "cells": cells,
                  "orientation": setup.orientation, "paper": setup.paperSize,
                  "fitToPage": bool(fit and fit.fitToPage), "fitToWidth": one(setup.fitToWidth),
                  "fitToHeight": one(setup.fitToHeight), "titleRows": sheet.print_title_rows},
                 ensure_ascii=False))
)";

struct Cell {
    QString type;
    QVariant value;
    QString format;
};

struct Workbook {
    QString sheet;
    int sheets = 0;
    // The page setup: "landscape" or "portrait", the paper's number (9: A4),
    // pages wide and tall (0: as many as it takes), the rows on every page.
    QString orientation;
    int paper = 0;
    bool fitToPage = false;
    int fitToWidth = -1;
    int fitToHeight = -1;
    QString titleRows;
    QMap<QPair<int, int>, Cell> cells;   // (row, column), both from 1

    int lastRow() const { return cells.isEmpty() ? 0 : cells.lastKey().first; }
    Cell at(int row, int column) const { return cells.value({row, column}); }
    QStringList rowTexts(int row) const
    {
        QStringList out;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it)
            if (it.key().first == row)
                out << it.value().value.toString();
        return out;
    }
};

Workbook ReadWorkbook(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qFatal("openpyxl: %s", python.readAllStandardError().constData());
    const QJsonObject root = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    Workbook book;
    book.sheet = root.value("sheet").toString();
    book.sheets = root.value("sheets").toInt();
    book.orientation = root.value("orientation").toString();
    book.paper = root.value("paper").toVariant().toInt();
    book.fitToPage = root.value("fitToPage").toBool();
    book.fitToWidth = root.value("fitToWidth").toInt(-1);
    book.fitToHeight = root.value("fitToHeight").toInt(-1);
    book.titleRows = root.value("titleRows").toString();
    for (const QJsonValue& v : root.value("cells").toArray()) {
        const QJsonArray c = v.toArray();
        book.cells.insert({c.at(0).toInt(), c.at(1).toInt()},
                          Cell {c.at(2).toString(), c.at(3).toVariant(), c.at(4).toString()});
    }
    return book;
}

// A stored value as the workbook must hold it: (type, value).
QPair<QString, QVariant> Expected(const QVariant& stored, const QString& kind)
{
    if (stored.isNull())
        return {QString(), QVariant()};
    if (kind == "date")
        return {QStringLiteral("d"), stored.toString()};
    if (kind == "number")
        return {QStringLiteral("n"), stored.toDouble()};
    return {QStringLiteral("s"), stored.toString()};
}

void CompareRow(const Workbook& book, int row, const QSqlQuery& q, const QStringList& kinds)
{
    for (int c = 0; c < kinds.size(); ++c) {
        const auto [type, value] = Expected(q.value(c), kinds.at(c));
        const Cell cell = book.at(row, c + 1);
        const QString where = QStringLiteral("row %1 column %2").arg(row).arg(c + 1);
        QVERIFY2(cell.type == type, qPrintable(where + ": " + cell.type + " <> " + type));
        if (type == "n")
            QVERIFY2(qFuzzyCompare(cell.value.toDouble(), value.toDouble()), qPrintable(where));
        else
            QVERIFY2(cell.value.toString() == value.toString(), qPrintable(where + ": " + cell.value.toString()));
        if (type == "d")
            QCOMPARE(cell.format, QStringLiteral("yyyy-m-d"));
    }
}

// Prints on A4, one page wide, the headings (in the given row) on every page.
void ComparePageSetup(const Workbook& book, const QString& orientation, int headingRow)
{
    QCOMPARE(book.orientation, orientation);
    QCOMPARE(book.paper, 9);
    QVERIFY(book.fitToPage);
    QCOMPARE(book.fitToWidth, 1);
    QCOMPARE(book.fitToHeight, 0);
    QCOMPARE(book.titleRows, QStringLiteral("$%1:$%1").arg(headingRow));
}

QStringList FilesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class ExcelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

    void seed()
    {
        fx->addPractitioner("0101", "张三",
                            {{"性别", "男"}, {"出生年月", QDate(1970, 5, 6)}, {"身份证号", "010101197005061234"},
                             {"家庭住址", "北京市东城区"}});
        fx->addPractitioner("A10010", "李四", {{"出生年月", QDate(1981, 1, 1)}, {"联系电话", "010-66001122"}});
        fx->addPayment("0101", QDate(2006, 3, 1), QDate(2006, 4, 1), 100, 0, "1", "张三");
        fx->addPayment("A10010", QDate(2006, 3, 15), QDate(2006, 5, 15), 180, 5.5, "2", "李四");
        fx->addPayment("0", QDate(2006, 3, 20), QDate(2006, 4, 20), 90, 0, "1", "赵六");
        fx->addPayment("0101", QDate(2006, 4, 2), QDate(2006, 5, 2), 90, 0, "1", "张三");
    }

    QString path(const QString& name) const { return QDir(fx->dir()).filePath(name); }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>(QDate(2006, 11, 10));
        fx->mdi();
        RegisterQueriesWindows();
        seed();
    }
    void cleanup()
    {
        Reports::DiscardAll();
        fx.reset();
    }

    // The collection report: its title, date line and headings, every row
    // with the types and values the store holds, and the three sums as
    // numbers in the report's money format.
    void reportWorkbookHoldsWhatIsPrinted()
    {
        ReportInputs in;
        in.start = QDate(2006, 3, 1);
        in.end = QDate(2006, 3, 31);
        in.kindPosition = 0;
        ShowReport(2, in);
        ReportPreview* window = Reports::Window(2);
        QVERIFY(window);
        const QString file = path("collection.xlsx");
        fx->dialogs.answerNext(file);
        window->excelAction()->trigger();
        QCOMPARE(fx->messages.texts(), QStringList {"Excel文件已导出到：\n" + QDir::toNativeSeparators(file)});
        QCOMPARE(fx->dialogs.requests().last().caption, QStringLiteral("导出Excel"));
        // The file offered is named by the report's title.
        QVERIFY(fx->dialogs.requests().last().directory.endsWith("2006.3.1 至 2006.3.31的租金收缴明细表.xlsx"));

        const Workbook book = ReadWorkbook(file);
        QCOMPARE(book.sheets, 1);
        QCOMPARE(book.sheet, QStringLiteral("2006.3.1 至 2006.3.31的租金收缴明细表"));
        QCOMPARE(book.at(1, 1).value.toString(), QStringLiteral("2006.3.1 至 2006.3.31的租金收缴明细表"));
        QVERIFY(book.at(2, 1).value.toString().startsWith(QStringLiteral("制表日期：  2006年11月10日")));
        QCOMPARE(book.rowTexts(3), (QStringList {"牌证号", "姓名", "折旧", "管理", "合计", "交费日期"}));
        ComparePageSetup(book, QStringLiteral("portrait"), 3);

        QSqlQuery q(Database::shared());
        QVERIFY(q.exec("SELECT 牌证号, 姓名, 折旧, 管理, 合计, 交纳日期 FROM sf WHERE 交纳日期 BETWEEN '2006-03-01' "
                       "AND '2006-03-31' AND 牌证号 <> '0' ORDER BY id"));
        int row = 4;
        double depreciation = 0, management = 0, total = 0;
        while (q.next()) {
            CompareRow(book, row, q, {"text", "text", "number", "number", "number", "date"});
            QCOMPARE(book.at(row, 3).format, QStringLiteral("#,##0.00"));
            depreciation += q.value(2).toDouble();
            management += q.value(3).toDouble();
            total += q.value(4).toDouble();
            ++row;
        }
        QCOMPARE(row, 6);
        QCOMPARE(book.at(4, 1).value.toString(), QStringLiteral("0101"));   // leading zero kept
        // One empty line, then the sums.
        QVERIFY(book.rowTexts(row).isEmpty());
        const QList<QPair<QString, double>> sums {{"折旧(合计):", depreciation}, {"管理(合计):", management},
                                                  {"总计：", total}};
        for (int i = 0; i < 3; ++i) {
            const int r = row + 1 + i;
            QCOMPARE(book.at(r, 1).value.toString(), sums.at(i).first);
            QCOMPARE(book.at(r, 2).type, QStringLiteral("n"));
            QVERIFY(qFuzzyCompare(book.at(r, 2).value.toDouble(), sums.at(i).second));
            QCOMPARE(book.at(r, 2).format, QStringLiteral("\"￥\"#,##0.00;(\"￥\"#,##0.00)"));
            QCOMPARE(book.at(r, 3).value.toString(), QStringLiteral("元"));
        }
        QCOMPARE(book.lastRow(), row + 3);
    }

    // The payment report: its total stands under the payment dates and is a
    // number in a number format all the same, not a date.
    void paymentReportTotalIsANumber()
    {
        fx->addPayment("0101", QDate(2006, 5, 2), QDate(2007, 5, 2), 1100910, 0, "1", "张三");
        ReportInputs in;
        in.licence = QStringLiteral("0101");
        ShowReport(4, in);
        ReportPreview* window = Reports::Window(4);
        QVERIFY(window);
        const QString file = path("payments.xlsx");
        fx->dialogs.answerNext(file);
        window->excelAction()->trigger();

        const Workbook book = ReadWorkbook(file);
        QCOMPARE(book.rowTexts(3), (QStringList {"牌证号", "交纳日期", "有效日期", "租金", "罚金", "合计"}));
        QSqlQuery q(Database::shared());
        QVERIFY(q.exec("SELECT 牌证号, 交纳日期, 有效日期, 租金, 罚金, 合计 FROM sf WHERE 牌证号 = '0101' ORDER BY id"));
        int row = 4;
        while (q.next())
            CompareRow(book, row++, q, {"text", "date", "date", "number", "number", "number"});
        QCOMPARE(row, 7);
        const int total = row + 1;   // after one empty line
        QCOMPARE(book.rowTexts(total), (QStringList {"总计:", "1101100", "元"}));
        QCOMPARE(book.at(total, 2).type, QStringLiteral("n"));
        QCOMPARE(book.at(total, 2).value.toDouble(), 1101100.0);
        QCOMPARE(book.at(total, 2).format, QStringLiteral("General"));
    }

    // Page 3's grid: every practitioner, not only the rows fetched for the
    // screen, licences and identity numbers as text, birth dates as dates.
    void gridWorkbookHoldsEveryRow()
    {
        for (int i = 0; i < 700; ++i)
            fx->addPractitioner(QStringLiteral("%1").arg(i, 5, 10, QChar('0')), QStringLiteral("测试%1").arg(i),
                                {{"出生年月", QDate(1960, 1, 1).addDays(i)},
                                 {"身份证号", QStringLiteral("0%1").arg(110101196001010000LL + i)}});
        cx_cxgn* w = OpenQueryWindow();
        QVERIFY(w);
        w->SSTab1->setCurrentIndex(3);
        w->Option1->setChecked(true);
        w->Command6->click();
        QVERIFY(w->DataGrid4->model()->rowCount() < 702);   // the screen has fetched a page or so

        const QList<QAction*> entries = w->DataGrid4->view()->actions();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("导出Excel…"));
        QCOMPARE(entries.at(1)->text(), QStringLiteral("复制"));
        QCOMPARE(w->DataGrid4->view()->contextMenuPolicy(), Qt::ActionsContextMenu);

        const QString file = path("practitioners.xlsx");
        fx->dialogs.answerNext(file);
        entries.at(0)->trigger();
        QCOMPARE(fx->messages.texts(), QStringList {"Excel文件已导出到：\n" + QDir::toNativeSeparators(file)});
        QCOMPARE(fx->progress.count(), 1);
        QVERIFY(fx->progress.tasks().first().cancellable);
        QVERIFY(fx->progress.tasks().first().finished);

        const Workbook book = ReadWorkbook(file);
        QCOMPARE(book.sheet, QStringLiteral("从业人员 全部记录"));
        ComparePageSetup(book, QStringLiteral("landscape"), 2);
        QCOMPARE(book.rowTexts(2), (QStringList {"牌证号", "姓名", "性别", "出生年月", "联系电话", "户籍地", "社区",
                                                 "身份证号", "家庭住址", "备注"}));
        QSqlQuery q(Database::shared());
        QVERIFY(q.exec("SELECT 牌证号, 姓名, 性别, 出生年月, 联系电话, 户籍地, 社区, 身份证号, 家庭住址, 备注 "
                       "FROM cyry ORDER BY id"));
        int row = 3;
        while (q.next()) {
            CompareRow(book, row, q, {"text", "text", "text", "date", "text", "text", "text", "text", "text", "text"});
            ++row;
        }
        QCOMPARE(row, 3 + 702);
        QCOMPARE(book.at(row + 1, 1).value.toString(), QStringLiteral("查询结果： 共查到702 条记录"));
        QCOMPARE(book.lastRow(), row + 1);
    }

    void longListThroughTheGridMenu_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("overdue") << 1;
        QTest::newRow("period") << 2;
    }

    // The pages' queries report to a progress box; the export from the grid's
    // menu passes over the same rows again, long after that box has gone,
    // and must not report to it (it wrote into a dead stack frame, and the
    // program fell over once the menu's own event loop went on). The list is
    // longer than a grid's first page and than a pass's stretch between two
    // reports.
    void longListThroughTheGridMenu()
    {
        QFETCH(int, page);
        constexpr int kRows = 1500;
        QSqlDatabase db = Database::shared();
        QVERIFY(db.transaction());
        for (int i = 0; i < kRows; ++i)
            fx->addPayment(QStringLiteral("L%1").arg(i, 5, 10, QChar('0')), QDate(2006, 3, 2).addDays(i % 28),
                           QDate(2006, 4, 2), 90 + i % 7, 0, "1", QStringLiteral("王五"));
        QVERIFY(db.commit());

        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(page);
        DataGrid* grid = nullptr;
        QString sql;
        if (page == 1) {
            w->DTPicker4->setDate(QDate(2006, 11, 10));
            w->Command2->click();
            grid = w->DataGrid3;
            sql = "SELECT 牌证号, 姓名, 交纳日期, 有效日期 FROM sf WHERE 有效日期 < '2006-11-10' AND 牌证号 <> '0' "
                  "ORDER BY id";
        } else {
            w->DTPicker1->setDate(QDate(2006, 3, 1));
            w->DTPicker2->setDate(QDate(2006, 3, 31));
            ChooseFromList(w->Combo1, 0);
            w->Command1->click();
            grid = w->DataGrid2;
            sql = "SELECT 牌证号, 交纳日期, 有效日期, 租金, 罚金, 合计 FROM sf WHERE 交纳日期 BETWEEN '2006-03-01' "
                  "AND '2006-03-31' AND 牌证号 <> '0' ORDER BY id";
        }
        QCOMPARE(fx->progress.count(), 1);
        const ProgressTask query = fx->progress.tasks().first();
        QVERIFY(query.finished);
        QVERIFY(grid->model()->totalRows() > kRows);
        QVERIFY(grid->model()->heldRows() < grid->model()->totalRows());

        const QString file = path("long.xlsx");
        fx->dialogs.answerNext(file);
        bool enabled = false;
        ChooseFromContextMenu(grid->view()->viewport(), QContextMenuEvent::Mouse, QPoint(20, 20),
                              QStringLiteral("导出Excel…"), &enabled);
        QVERIFY(enabled);
        QCOMPARE(fx->progress.count(), 2);
        // The query's box heard nothing more; the export's reported to its end.
        QCOMPARE(fx->progress.tasks().first().done, query.done);
        const ProgressTask& exported = fx->progress.tasks().last();
        QVERIFY(exported.finished);
        QCOMPARE(exported.done.last(), grid->model()->totalRows());

        const Workbook book = ReadWorkbook(file);
        QSqlQuery q(db);
        QVERIFY(q.exec(sql));
        const QStringList kinds = page == 1 ? QStringList {"text", "text", "date", "date"}
                                            : QStringList {"text", "date", "date", "number", "number", "number"};
        int row = 3;
        while (q.next()) {
            CompareRow(book, row, q, kinds);
            ++row;
        }
        QCOMPARE(row - 3, grid->model()->totalRows());
    }

    // Page 2's grid: the workbook names the span it lists and ends with the
    // total of its 合计 cells as a number. The cells hold the amounts to the
    // cent, and the total adds up what they hold.
    void periodWorkbookNamesItsSpan()
    {
        fx->insert("sf", {{"牌证号", "A10010"}, {"姓名", "李四"}, {"交纳日期", QDate(2006, 3, 16)},
                          {"有效日期", QDate(2006, 4, 16)}, {"租金", 90.333}, {"罚金", 0.285},
                          {"合计", 90.618}, {"标记", "1"}});
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(2);
        w->DTPicker1->setDate(QDate(2006, 3, 1));
        w->DTPicker2->setDate(QDate(2006, 3, 31));
        ChooseFromList(w->Combo1, 0);
        w->Command1->click();
        QCOMPARE(w->DataGrid2->model()->totalRows(), 3);
        w->DTPicker2->setDate(QDate(2006, 12, 31));   // changed after the query: the workbook keeps what was listed

        const QString file = path("period.xlsx");
        fx->dialogs.answerNext(file);
        w->DataGrid2->view()->actions().at(0)->trigger();
        const Workbook book = ReadWorkbook(file);
        QCOMPARE(book.sheet, QStringLiteral("收入 2006-3-1至2006-3-31"));
        QCOMPARE(book.at(1, 1).value.toString(), QStringLiteral("时间段费用收入情况  2006-3-1至2006-3-31  交费方式：全部"));
        QCOMPARE(book.at(3, 2).type, QStringLiteral("d"));
        QCOMPARE(book.at(3, 2).value.toString(), QStringLiteral("2006-03-01"));
        QCOMPARE(book.at(4, 6).type, QStringLiteral("n"));
        QCOMPARE(book.at(4, 6).value.toDouble(), 185.5);
        QCOMPARE(book.at(5, 4).value.toDouble(), 90.33);
        QCOMPARE(book.at(5, 5).value.toDouble(), 0.29);
        QCOMPARE(book.at(5, 6).value.toDouble(), 90.62);
        ComparePageSetup(book, QStringLiteral("portrait"), 2);
        QCOMPARE(book.at(7, 1).value.toString(), QStringLiteral("查询结果： 共查到3 条记录"));
        QCOMPARE(book.at(8, 1).value.toString(), QStringLiteral("合计："));
        QCOMPARE(book.at(8, 2).type, QStringLiteral("n"));
        QCOMPARE(book.at(8, 2).format, QStringLiteral("General"));   // under the dates, not one of them
        QCOMPARE(book.at(8, 3).value.toString(), QStringLiteral("元"));
        // The total is what the cells above it add up to, to the cent.
        double cells = 0;
        for (int row = 3; row <= 5; ++row)
            cells += book.at(row, 6).value.toDouble();
        QCOMPARE(book.at(8, 2).value.toDouble(), 376.12);
        QCOMPARE(qRound64(cells * 100), qint64(37612));
    }

    // Selected cells go to the clipboard as tab-separated lines; whole rows
    // come with the headings, without their padding spaces.
    void copyingSelectedCells()
    {
        cx_cxgn* w = OpenQueryWindow();
        QTest::keyClicks(w->Text1, "0101");
        QTest::keyClick(w->Text1, Qt::Key_Return);
        QTableView* view = w->DataGrid1->view();
        QCOMPARE(view->model()->rowCount(), 2);
        QItemSelectionModel* selection = view->selectionModel();
        const auto* m = view->model();

        selection->select(QItemSelection(m->index(0, 1), m->index(1, 2)), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(w->DataGrid1->selectedText(), QStringLiteral("2006-3-1\t2006-4-1\n2006-4-2\t2006-5-2\n"));

        view->selectRow(1);
        view->setFocus();
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("牌证号\t交纳日期\t有效日期\t租金\t罚金\t合计(元)\n0101\t2006-4-2\t2006-5-2\t90\t0\t90\n"));

        selection->clearSelection();
        QCOMPARE(w->DataGrid1->selectedText(), QString());
        // A caller's own entry comes after those of the menu.
        const int before = int(view->actions().size());
        AddGridMenuEntry(w->DataGrid1, QStringLiteral("其他"), [] {});
        QCOMPARE(view->actions().last()->text(), QStringLiteral("其他"));
        QCOMPARE(view->actions().size(), before + 1);
    }

    // A cancelled export leaves the earlier file as it was and nothing else;
    // a write that fails says why and leaves no temporary file.
    void cancelledOrFailedExportKeepsTheEarlierFile()
    {
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(3);
        w->Option1->setChecked(true);
        w->Command6->click();
        QAction* excel = w->DataGrid4->view()->actions().at(0);

        const QString file = path("list.xlsx");
        QFile earlier(file);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("the earlier workbook");
        earlier.close();
        const QStringList before = FilesIn(fx->dir());

        fx->progress.cancelNextAt(0);
        fx->dialogs.answerNext(file);
        excel->trigger();
        QVERIFY(fx->progress.tasks().last().cancelled);
        QCOMPARE(fx->messages.count(), 0);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("the earlier workbook"));
        earlier.close();
        QCOMPARE(FilesIn(fx->dir()), before);

        // A folder stands where the file would go: the rename fails.
        QVERIFY(QDir(fx->dir()).mkpath("taken.xlsx/inside"));
        fx->dialogs.answerNext(path("taken.xlsx"));
        excel->trigger();
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY2(fx->messages.last().text.contains("taken.xlsx"), qPrintable(fx->messages.last().text));
        QCOMPARE(FilesIn(fx->dir()), before);
        QVERIFY(QFileInfo(path("taken.xlsx/inside")).isDir());
    }
};

QTEST_MAIN(ExcelTest)
#include "tst_excel.moc"
