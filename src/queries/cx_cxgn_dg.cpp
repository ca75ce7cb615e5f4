#include "cx_cxgn_dg.h"

#include "CenterForm.h"
#include "ConnString.h"
#include "FieldRules.h"
#include "FormBuilder.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "QueryTotals.h"
#include "StoreMessage.h"
#include "cx_cxgn.h"

namespace {

using namespace ui;
using enum ui::Style;

const QString kTitle = QStringLiteral("查询");

// Label1's prompt follows the option chosen.
constexpr Control kControls[] = {
    {kind::Frame, "Frame1", "", "选择查询条件", 120, 120, 3855, 615},
    {kind::Option, "Option1", "Frame1", "按牌证号", 240, 240, 1455, 255},
    {kind::Option, "Option2", "Frame1", "按姓名", 2160, 240, 1575, 255},
    {kind::Frame, "Frame2", "", "", 120, 720, 3855, 735},
    {kind::Label, "Label1", "Frame2", "", 480, 360, 0, 0, FitText, "Text1"},
    {kind::Line, "Text1", "Frame2", "", 1800, 240, 1695, 375},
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
    setFormSize(4080, 1530);

    Build(this, kControls);
    Bind(this, {{Frame1, "Frame1"}, {Option1, "Option1"}, {Option2, "Option2"}, {Frame2, "Frame2"},
                {Label1, "Label1"}, {Text1, "Text1"}});

    // A licence is typed in plain ASCII whatever input method is on; a name
    // takes the input method.
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        SetLatinOnly(Text1, on, QStringLiteral("牌证号"));
        if (on)
            choose(QStringLiteral("输入牌证号:"));
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            choose(QStringLiteral("输入姓名:"));
    });
    OnEnter(Text1, [this] { search(); });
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

void cx_cxgn_dg::choose(const QString& prompt)
{
    Label1->setText(prompt);
    Label1->adjustSize();
    Text1->setFocus();
}

void cx_cxgn_dg::search()
{
    QString column;
    if (Option1->isChecked())
        column = QStringLiteral("牌证号");
    else if (Option2->isChecked())
        column = QStringLiteral("姓名");
    else
        return;
    Adodc1.setQuery(Select{QStringLiteral("cyry"), {}, QLatin1Char('"') + column + QStringLiteral("\" = ?"),
                           {Text1->text()}});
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
