#include "QueryGridMenus.h"

#include <QAction>
#include <QInputDialog>
#include <memory>

#include "CashDesk.h"
#include "Columns.h"
#include "Journal.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "SharedValues.h"
#include "StoreMessage.h"
#include "DateText.h"
#include "GridMenu.h"
#include "cx_cxgn.h"
#include "ReportLayout.h"

namespace {

using report::SheetLine;

// What a grid listed, taken when its rows were put in (the query window's
// fields may have changed since).
struct Listed {
    QString what;
};

// Keeps the description of a grid's rows up to date: describe runs each time
// the grid is given new rows.
std::shared_ptr<Listed> Track(DataGrid* grid, const std::function<QString()>& describe)
{
    auto listed = std::make_shared<Listed>();
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid,
                     [listed, describe] { listed->what = describe(); });
    return listed;
}

// "查询结果： 共查到3 条记录" as the grid shows it, or a count of its own.
SheetLine CountLine(const DataGrid* grid)
{
    const QString caption = grid->caption();
    if (caption.contains(QStringLiteral("共查到")))
        return SheetLine {{caption}, {}, false};
    return SheetLine {{QStringLiteral("共%1 条记录").arg(grid->model()->totalRows())}, {}, false};
}

// The total line under a grid's rows, with the caption and unit of the
// page's total ("合计:" ... "元"): the sum of the grid's 合计 cells as the
// workbook holds them, so that the sheet adds up (the page's own figure
// rounds each row or the running sum to whole yuan).
SheetLine TotalLine(const DataGrid* grid, const QString& caption, const QString& unit)
{
    SheetLine line {{caption, 0.0, unit}, {}, true};
    const QList<GridColumn>& columns = grid->model()->columns();
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).field == Columns::kTotal)
            line.sumOfColumn = c;
    return line;
}

GridSheetInfo Info(const QString& name, const QString& title, const QList<SheetLine>& foot)
{
    GridSheetInfo info;
    info.name = name;
    info.head << SheetLine {{title}, {}, true};
    info.foot = foot;
    info.fileName = report::FileNameOf(name, QStringLiteral("xlsx"));
    return info;
}

const QString kVoidTitle = QStringLiteral("作废交费记录");

VoidReasonAsker& Asker()
{
    static VoidReasonAsker asker;
    return asker;
}

std::optional<QString> AskReason(QWidget* parent)
{
    if (Asker())
        return Asker()(parent);
    bool ok = false;
    const QString text = QInputDialog::getText(parent, kVoidTitle, QStringLiteral("作废原因（必须填写）："),
                                               QLineEdit::Normal, QString(), &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

// An administrator: the operator logged in without the restricted right.
bool Administrator()
{
    return UserRole != QLatin1String("2");
}

} // namespace

void SetVoidReasonAsker(VoidReasonAsker asker)
{
    Asker() = std::move(asker);
}

bool DeleteAllowed(qint64 paymentKey, QWidget* parent)
{
    StoreError error;
    const auto closing = CashDesk::ClosingOfPayment(paymentKey, &error);
    if (!closing) {
        ShowStoreFailure(error, StoreAccess::Read, QStringLiteral("删除交费记录"), parent);
        return false;
    }
    if (!closing->closed)
        return true;
    ShowMessage(QStringLiteral("这笔交费所在的那一天已经结账（结账人 %1，%2），不能删除。\n"
                               "如确需更正，请由管理员在此记录上选“作废…”并写明原因。")
                    .arg(closing->by, closing->at),
                QStringLiteral("删除交费记录"), MsgButtons::Ok, MsgIcon::Warning, parent);
    return false;
}

void VoidChosenPayment(cx_cxgn& w)
{
    const qint64 key = w.DataGrid1->currentKey();
    if (key < 0) {
        ShowMessage(QStringLiteral("请先在查询结果中选中一条交费记录。"), kVoidTitle);
        return;
    }
    StoreError error;
    const auto closing = CashDesk::ClosingOfPayment(key, &error);
    if (!closing) {
        ShowStoreFailure(error, StoreAccess::Read, kVoidTitle, &w);
        return;
    }
    if (closing->closed && !Administrator()) {
        ShowMessage(QStringLiteral("这笔交费所在的那一天已经结账（结账人 %1，%2），只有管理员可以作废它。")
                        .arg(closing->by, closing->at),
                    kVoidTitle, MsgButtons::Ok, MsgIcon::Warning, &w);
        return;
    }
    const auto reason = AskReason(&w);
    if (!reason)
        return;
    if (reason->trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("作废原因不能为空，这笔交费没有作废。"), kVoidTitle, MsgButtons::Ok,
                    MsgIcon::Warning, &w);
        return;
    }
    bool alreadyVoid = false;
    if (!CashDesk::VoidPayment(key, reason->trimmed(), &alreadyVoid, &error)) {
        if (alreadyVoid)
            ShowMessage(QStringLiteral("这笔交费已经作废过了。"), kVoidTitle);
        else
            ShowStoreFailure(error, StoreAccess::Write, kVoidTitle, &w, QStringLiteral("这笔交费没有作废："));
        return;
    }
    ShowMessage(QStringLiteral("这笔交费已作废。它不再计入任何合计与报表；此后打印的收据印有“作废”。"), kVoidTitle);
    // The licence shown again, its total without the void payment.
    auto* again = qobject_cast<cx_cxgn*>(Navigation::instance().reopen(WindowId::Query));
    if (again)
        again->redisplayAfterDelete();
}

void InstallQueryGridMenus(cx_cxgn& w)
{
    // Page 0: one licence's payments, with the count and the history total.
    auto licence = Track(w.DataGrid1, [t = w.Text1] { return t->text(); });
    InstallGridMenu(w.DataGrid1, [&w, licence] {
        QList<SheetLine> foot {CountLine(w.DataGrid1)};
        if (w.Label13->text().startsWith(QStringLiteral("合计:")))
            foot << TotalLine(w.DataGrid1, QStringLiteral("合计:"), QStringLiteral("元"));
        return Info(QStringLiteral("交费情况 ") + licence->what,
                    QStringLiteral("单个车辆交费情况  牌证号：") + licence->what, foot);
    });
    auto* voidAction = new QAction(QStringLiteral("作废…"), w.DataGrid1);
    voidAction->setObjectName(QStringLiteral("actionVoidPayment"));
    QObject::connect(voidAction, &QAction::triggered, w.DataGrid1, [&w] { VoidChosenPayment(w); });
    AddGridRowAction(w.DataGrid1, voidAction, GridEntryPlace::Last);

    // Page 1: the payments overdue at the cut-off.
    auto cutoff = Track(w.DataGrid3, [p = w.DTPicker4] { return DateDisplayText(p->date()); });
    InstallGridMenu(w.DataGrid3, [&w, cutoff] {
        return Info(QStringLiteral("过期车辆 截") + cutoff->what,
                    QStringLiteral("租金过期车辆情况  截止日期：") + cutoff->what, {CountLine(w.DataGrid3)});
    });

    // Page 2: the payments of a span, of one kind or all, with their total.
    auto span = Track(w.DataGrid2, [&w] {
        const int kind = w.Combo1->chosenPosition();
        return DateDisplayText(w.DTPicker1->date()) + QStringLiteral("至") + DateDisplayText(w.DTPicker2->date())
               + u'|' + (kind >= 0 ? w.Combo1->itemText(kind) : QString());
    });
    InstallGridMenu(w.DataGrid2, [&w, span] {
        const QString dates = span->what.section(u'|', 0, 0);
        const QString kind = span->what.section(u'|', 1);
        QString title = QStringLiteral("时间段费用收入情况  ") + dates;
        if (!kind.isEmpty())
            title += QStringLiteral("  交费方式：") + kind;
        return Info(QStringLiteral("收入 ") + dates, title,
                    {CountLine(w.DataGrid2), TotalLine(w.DataGrid2, w.Label10->text(), w.Label11->text())});
    });

    // Page 3: all practitioners, or those the search dialog found.
    InstallGridMenu(w.DataGrid4, [&w] {
        const QString what = w.Option1->isChecked() ? QStringLiteral("全部记录") : QStringLiteral("查询结果");
        return Info(QStringLiteral("从业人员 ") + what, QStringLiteral("从业人员汇表  ") + what,
                    {CountLine(w.DataGrid4)});
    });
}
