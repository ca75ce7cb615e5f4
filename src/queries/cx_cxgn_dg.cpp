#include "cx_cxgn_dg.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

#include "CenterForm.h"
#include "Columns.h"
#include "ConnString.h"
#include "FieldRules.h"
#include "FormBuilder.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "PractitionerSearch.h"
#include "QueryTotals.h"
#include "Statement.h"
#include "StoreMessage.h"
#include "Twips.h"
#include "cx_cxgn.h"

namespace {

using namespace ui;
using enum ui::Style;

const QString kTitle = QStringLiteral("查询");

namespace kindOf {
inline constexpr auto Matches = KindOf<QTreeWidget>();   // rows of columns, one picked
}

// Label1's prompt follows the option chosen.
constexpr Control kControls[] = {
    {kind::Frame, into<&cx_cxgn_dg::Frame1>, "", "选择查询条件", 120, 120, 3855, 615},
    {kind::Option, into<&cx_cxgn_dg::Option1>, "Frame1", "按牌证号", 240, 240, 1455, 255},
    {kind::Option, into<&cx_cxgn_dg::Option2>, "Frame1", "按姓名", 2160, 240, 1575, 255},
    {kind::Frame, into<&cx_cxgn_dg::Frame2>, "", "", 120, 720, 3855, 735},
    {kind::Label, into<&cx_cxgn_dg::Label1>, "Frame2", "", 480, 360, 0, 0, FitText, "Text1"},
    // The box leaves room for the province picker, shown while a licence is searched for.
    {kind::Line, into<&cx_cxgn_dg::Text1>, "Frame2", "", 1800, 240, 1455, 375},
    {kind::Province, into<&cx_cxgn_dg::Command1>, "Frame2", "省", 3300, 240, 375, 375, Plain, "Text1"},
    {kindOf::Matches, into<&cx_cxgn_dg::List1>, "", "", 120, 1560, 3855, 2640},
    {kind::Label, into<&cx_cxgn_dg::Label2>, "", "", 120, 4260, 3855, 480, TopLeft | Wrapped},
};

} // namespace

cx_cxgn_dg::cx_cxgn_dg(QWidget* parent)
    : ChildForm(WindowId::SearchDialog, parent)
{
    // A window of its own: fixed single border, no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("cx_cxgn_dg"));
    setWindowTitle(QStringLiteral("单个记录查询"));
    setFormSize(4080, 4860);

    Build(this, kControls);

    // A licence is typed with the input method off (its province character
    // from the picker); a name takes the input method.
    Command1->hide();
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        SetFieldChars(Text1, on ? FieldChars::Licence : FieldChars::Any, Columns::kLicence);
        Command1->setVisible(on);
        if (on)
            choose(QStringLiteral("输入牌证号:"));
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            choose(QStringLiteral("输入姓名:"));
    });
    OnEnter(Text1, [this] { search(); });

    // The matches follow the text however it arrives (keys, paste, the
    // picker, an input method), once typing rests for a moment.
    List1->setColumnCount(3);
    List1->setHeaderLabels({QStringLiteral("牌证号"), QStringLiteral("姓名"), QStringLiteral("联系电话")});
    List1->setRootIsDecorated(false);
    List1->setUniformRowHeights(true);
    List1->setAllColumnsShowFocus(true);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->header()->setStretchLastSection(true);
    List1->setColumnWidth(0, TwipsToPx(1100));
    List1->setColumnWidth(1, TwipsToPx(900));
    Label2->setText(QStringLiteral("输入牌证号、姓名或电话的一部分，即列出相符的人员"));
    m_typing.setSingleShot(true);
    m_typing.setInterval(kTypingPauseMs);
    connect(&m_typing, &QTimer::timeout, this, &cx_cxgn_dg::refreshMatches);
    connect(Text1, &QLineEdit::textChanged, this, [this] { m_typing.start(); });
    // Down in the text goes to the matches; Enter (or a double click) on one shows it.
    OnKeyPress(Text1, [this](QKeyEvent* e) {
        if (e->key() != Qt::Key_Down || List1->topLevelItemCount() == 0)
            return false;
        List1->setFocus();
        if (!List1->currentItem())
            List1->setCurrentItem(List1->topLevelItem(0));
        return true;
    });
    OnEnter(List1, [this] { List1_Enter(); });
    connect(List1, &QTreeWidget::itemDoubleClicked, this, [this] { List1_Enter(); });
}

void cx_cxgn_dg::refreshMatches()
{
    m_typing.stop();
    List1->clear();
    const QString typed = Text1->text().trimmed();
    if (typed.isEmpty()) {
        Label2->setText(QStringLiteral("输入牌证号、姓名或电话的一部分，即列出相符的人员"));
        return;
    }
    PractitionerMatches found;
    StoreError error;
    // A busy ledger is not waited for while typing: the list says so, and
    // the next key or Enter tries again.
    if (!FindPractitioners(Adodc1.database(), typed, kShownMatches, &found, &error)) {
        Label2->setText(QStringLiteral("暂时无法列出相符的人员：") + StoreFailureReason(error.failure, error.onServer));
        return;
    }
    QList<QTreeWidgetItem*> items;
    items.reserve(found.rows.size());
    for (const PractitionerMatch& m : found.rows)
        items << new QTreeWidgetItem(QStringList{m.licence, m.name, m.phone});
    List1->addTopLevelItems(items);
    if (found.rows.isEmpty())
        Label2->setText(QStringLiteral("没有相符的人员"));
    else if (found.more)
        Label2->setText(QStringLiteral("只列出前%1个相符的人员，请多输入几个字").arg(kShownMatches));
    else
        Label2->setText(QStringLiteral("相符的人员：%1个").arg(found.rows.size()));
}

void cx_cxgn_dg::List1_Enter()
{
    QTreeWidgetItem* item = List1->currentItem();
    if (!item)
        return;
    // The row's licence exactly, as if it had been typed with 按牌证号.
    searchFor(true, item->text(0));
}

void cx_cxgn_dg::load()
{
    CenterForm(this);
    Adodc1.setConnection(ConnString());
    Adodc1.setQuery(AllOf(QStringLiteral("cyry")));
    // The first control in the tab order takes the focus, which chooses it:
    // the dialog opens ready for a licence number.
    Option1->setChecked(true);
}

void cx_cxgn_dg::showEvent(QShowEvent* event)
{
    ChildForm::showEvent(event);
    // Opened by a click in the main window, which is still handling that
    // click (and takes the activation back when it ends): come to the front
    // once it is over.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
    });
}

void cx_cxgn_dg::choose(const QString& prompt)
{
    Label1->setText(prompt);
    Label1->adjustSize();
    Text1->setFocus();
}

void cx_cxgn_dg::search()
{
    if (!Option1->isChecked() && !Option2->isChecked())
        return;
    // A licence or a name goes without the blanks around it.
    searchFor(Option1->isChecked(), TypedLicence(Text1));
}

void cx_cxgn_dg::searchFor(bool byLicence, const QString& typed)
{
    if (byLicence) {
        Adodc1.setQuery(
            Select{QStringLiteral("cyry"), {}, store::Quoted(Columns::kLicence) + QStringLiteral(" = ?"), {typed}});
    } else {
        // The exact name first, then the names that hold the text anywhere
        // ("张伟" finds 张伟 and then 张伟明). Containing is tested without
        // a pattern, so % and _ in the text are letters like the others.
        const QString name = store::Quoted(Columns::kName);
        Select byName{QStringLiteral("cyry"), {},
                      QStringLiteral("%1 = ? OR length(replace(%1, ?, '')) < length(%1)").arg(name),
                      {typed, typed}};
        byName.firstWhere = name + QStringLiteral(" = ?");
        byName.firstBinds = {typed};
        Adodc1.setQuery(byName);
    }
    if (!Adodc1.refresh()) {
        ShowStoreFailure(Adodc1.failure(), StoreAccess::Read, kTitle, this, QStringLiteral("查询失败："));
        return;
    }
    // A search while the query window is closed opens it first (its setup
    // runs); the result then stands on its page 3.
    Navigation& nav = Navigation::instance();
    auto* window = qobject_cast<cx_cxgn*>(nav.window(WindowId::Query));
    if (!window) {
        window = qobject_cast<cx_cxgn*>(nav.show(WindowId::Query));
        if (!window)
            return;
        window->SSTab1->setCurrentIndex(3);
    }
    // The grid's model keeps the rows: they stay after this dialog has closed.
    window->showSearchResult(Adodc1);
    if (Adodc1.rowCount() == 0)
        ShowMessage(QStringLiteral("数据库中无记录"), kTitle, MsgButtons::Ok, MsgIcon::None, this);
}
