#include "gljm.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "Arrears.h"
#include "Clock.h"
#include "Database.h"
#include "CenterForm.h"
#include "FormBuilder.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "ShellResources.h"
#include "Twips.h"
#include "Workspace.h"

namespace {

using namespace ui;
using enum ui::Style;

// The banner and, behind it, three boxes each further down and to the right:
// a stacked shadow, created back to front. The titles lie in the banner.
constexpr Control kControls[] = {
    {kind::Shape, into<&gljm::Picture1>, "", "", 2520, 465, 6855, 1095, Box | Filled | Black},
    {kind::Shape, into<&gljm::Picture2>, "", "", 2400, 360, 6855, 1095, Box | Filled},
    {kind::Shape, into<&gljm::Picture3>, "", "", 2340, 285, 6855, 1095, Box | Filled},
    {kind::Shape, into<&gljm::Picture4>, "", "", 2280, 210, 6855, 1095, Box | Filled},
    {kind::Label, into<&gljm::Label3>, "Picture4", "", 720, 120, 0, 0, Song24 | FitText | Adjusted},
    {kind::Label, into<&gljm::Label1>, "Picture4", "", 2040, 600, 0, 0, Song2175 | FitText | Adjusted},
    {kind::Button, into<&gljm::Command1>, "", "新车领用登记", 1440, 2640, 1815, 855, DefaultButton | EnterPresses},
    {kind::Button, into<&gljm::Command2>, "", "车辆租金交纳登记", 3720, 2640, 1935, 855, EnterPresses},
    {kind::Button, into<&gljm::Command3>, "", "数据查询", 6120, 2640, 1935, 855, EnterPresses},
    {kind::Button, into<&gljm::Command4>, "", "数据库备份", 8520, 2640, 1815, 855, EnterPresses},
    {kind::Label, into<&gljm::Label4>, "", "", 1440, 4020, 0, 0, Song12Bold | FitText},
    {kind::Button, into<&gljm::Command5>, "", "欠费名单", 8520, 3840, 1815, 495, EnterPresses},
    {kind::Button, into<&gljm::Command6>, "", "交班结算", 8520, 4440, 1815, 495, EnterPresses},
};

// Days ahead that the dashboard counts as due soon.
constexpr int kDueSoonDays = 7;

} // namespace

gljm::gljm(QWidget* parent)
    : ChildForm(WindowId::Dashboard, parent)
{
    InitShellResources();
    setObjectName(QStringLiteral("gljm"));
    setWindowTitle(QStringLiteral("管理界面"));
    setFormSize(11070, 5070);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WorkspaceColour());
    setPalette(pal);
    setAutoFillBackground(true);

    Build(this, kControls);

    // The titles are placed as given for a Song face, whose ascent is 0.86 of
    // its size; a substituted face with a taller ascent is moved up by the
    // difference so that the text stands where it should and inside the box.
    for (QLabel* l : {Label3, Label1}) {
        l->setText(SystemTitle());
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(64, 64, 64));
        l->setPalette(p);
        l->adjustSize();
        const QFontMetrics fm(l->font());
        const int songAscent = qRound(0.86 * QFontInfo(l->font()).pixelSize());
        l->move(l->pos() - QPoint(0, qMax(0, fm.ascent() - songAscent)));
    }

    Command3->setIcon(QIcon(QStringLiteral(":/shell/icons/query.svg")));
    Command4->setIcon(QIcon(QStringLiteral(":/shell/icons/backup.svg")));
    Command3->setIconSize(TwipsSize(480, 480));
    Command4->setIconSize(TwipsSize(480, 480));

    connect(Command1, &QPushButton::clicked, this, [this] { openInstead(WindowId::Register); });
    connect(Command2, &QPushButton::clicked, this, [this] { openInstead(WindowId::Payment); });
    connect(Command3, &QPushButton::clicked, this, [this] { openInstead(WindowId::Query); });
    connect(Command4, &QPushButton::clicked, this, [this] { openInstead(WindowId::Backup); });
    // The query window opens on its arrears page, listed at today's date.
    connect(Command5, &QPushButton::clicked, this, [this] {
        Navigation& nav = Navigation::instance();
        if (!nav.isRegistered(WindowId::Query))
            return;
        nav.close(WindowId::Dashboard);
        if (QWidget* w = nav.show(WindowId::Query))
            QMetaObject::invokeMethod(w, "showArrearsToday");
    });
    connect(Command6, &QPushButton::clicked, this, [this] { openInstead(WindowId::Settlement); });

    // Enter presses the button that has the focus; anywhere else in the
    // dashboard it presses the default button Command1.
    OnEnter(this, [this] { Command1->click(); });
}

void gljm::load()
{
    CenterForm(this);
    Command1->setFocus();
}

void gljm::openInstead(WindowId id)
{
    Navigation& nav = Navigation::instance();
    if (!nav.isRegistered(id))   // a window of a later part: nothing yet
        return;
    nav.close(WindowId::Dashboard);
    nav.show(id);
}

void gljm::showEvent(QShowEvent* event)
{
    ChildForm::showEvent(event);
    // The dashboard is drawn first; the counts follow at once after.
    Label4->setText(QStringLiteral("正在统计欠费车辆……"));
    Label4->adjustSize();
    QTimer::singleShot(0, this, &gljm::refreshArrears);
}

void gljm::refreshArrears()
{
    ArrearsCounts counts;
    QString text;
    if (CountArrears(Database::shared(), Today(), kDueSoonDays, &counts))
        text = QStringLiteral("欠费车辆：%1 辆    %2 天内到期：%3 辆").arg(counts.overdue).arg(kDueSoonDays).arg(counts.dueSoon);
    else
        text = QStringLiteral("欠费车辆暂时无法统计");
    Label4->setText(text);
    Label4->adjustSize();
}
