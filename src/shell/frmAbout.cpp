/*
 * Builds the about box from a table of controls, fills in its texts and closes it through
 * Navigation. The constructor creates the widgets and connects buttons and keys; load then sets
 * the texts, the position and the focus. Enter and Escape click cmdOK rather than closing the box
 * themselves, so keys and mouse share one handler.
 */
#include "frmAbout.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "FormBuilder.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "ShellResources.h"
#include "SysInfo.h"
#include "Twips.h"
#include "Version.h"

namespace {

using namespace ui;
using enum ui::Style;

// The header gives the widget pointers no initial value and the constructor uses them right after
// Build, so a member used there must keep its row here.
constexpr Control kControls[] = {
    {kind::Label, into<&frmAbout::picIcon>, "", "", 240, 240, 540, 540, Centred},
    {kind::Label, into<&frmAbout::lblTitle>, "", "", 1050, 240, 3885, 480, TopLeft | Wrapped},
    {kind::Label, into<&frmAbout::lblVersion>, "", "", 1050, 780, 3885, 225, TopLeft | Wrapped},
    {kind::Label, into<&frmAbout::lblDescription>, "", "", 1050, 1125, 3885, 1170, TopLeft | Wrapped},
    {kind::Label, into<&frmAbout::lblDisclaimer>, "", "", 255, 2625, 3870, 825, TopLeft | Wrapped},
    {kind::Shape, into<&frmAbout::Line1>, "", "", 225, 2400, 5310, 30, HLine | Sunken},
    {kind::Button, into<&frmAbout::cmdOK>, "", "确定", 4245, 2625, 1260, 345, DefaultButton},
    {kind::Button, into<&frmAbout::cmdSysInfo>, "", "系统信息(&S)...", 4260, 3075, 1245, 345, EnterPresses},
};

} // namespace

frmAbout::frmAbout(QWidget* parent)
    : ChildForm(WindowId::About, parent)
{
    // Must come before the icon is loaded below, since its path points into the shell's resources.
    InitShellResources();
    setObjectName(QStringLiteral("frmAbout"));
    setFormSize(5730, 3555);
    Build(this, kControls);

    picIcon->setPixmap(QIcon(QStringLiteral(":/shell/icons/app.svg")).pixmap(TwipsSize(480, 480)));
    // The title's font is the window's, half as large again and bold: no named look.
    QFont titleFont = lblTitle->font();
    // A 9-point window font gives a 13.5-point title, hence the fractional size.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    // cmdOK is the default and the cancel button: Enter presses it unless
    // cmdSysInfo has the focus (which it presses), Esc presses it always.
    OnKeyPress(this, [this](QKeyEvent* e) {
        if (IsEnter(e) || e->key() == Qt::Key_Escape) {
            cmdOK->click();
            return true;
        }
        return false;
    });
    // Only Escape is taken here: clicking cmdOK on Enter too would close the box instead of
    // starting the tool.
    OnKeyPress(cmdSysInfo, [this](QKeyEvent* e) {
        if (e->key() != Qt::Key_Escape)
            return false;
        cmdOK->click();
        return true;
    });
}

QString frmAbout::VersionText()
{
    return QStringLiteral("版本 %1.%2.%3").arg(TAVRISK_VERSION_MAJOR).arg(TAVRISK_VERSION_MINOR).arg(TAVRISK_VERSION_PATCH);
}

void frmAbout::load()
{
    const QString title = SystemTitle();
    setWindowTitle(QStringLiteral("关于 ") + title);
    lblTitle->setText(title);
    lblVersion->setText(VersionText());
    lblDescription->setText(SystemTitle());
    lblDisclaimer->setText(QStringLiteral("警告: ..."));
    // The frame around the form is moved, not the form within it.
    frameWindow()->move(TwipsToPx(2340), TwipsToPx(1935));
    cmdOK->setFocus();
}

void frmAbout::cmdOK_Click()
{
    // The id must match the one the constructor passes to ChildForm.
    Navigation::instance().close(WindowId::About);
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}
