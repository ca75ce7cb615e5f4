#include "frmAbout.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "Keys.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "ShellResources.h"
#include "SysInfo.h"
#include "Twips.h"

#ifndef TAVRISK_VERSION_MAJOR
#define TAVRISK_VERSION_MAJOR 1
#define TAVRISK_VERSION_MINOR 0
#define TAVRISK_VERSION_PATCH 0
#endif

frmAbout::frmAbout(QWidget* parent)
    : ChildForm(WindowId::About, parent)
{
    InitShellResources();
    setObjectName(QStringLiteral("frmAbout"));
    setFormSize(5730, 3555);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setGeometry(TwipsRect(240, 240, 540, 540));
    picIcon->setPixmap(QIcon(QStringLiteral(":/shell/icons/app.svg")).pixmap(TwipsSize(480, 480)));
    picIcon->setAlignment(Qt::AlignCenter);

    auto label = [this](const char* name, QRect place) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(place);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setWordWrap(true);
        return l;
    };
    lblTitle = label("lblTitle", TwipsRect(1050, 240, 3885, 480));
    QFont titleFont = lblTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblVersion = label("lblVersion", TwipsRect(1050, 780, 3885, 225));
    lblDescription = label("lblDescription", TwipsRect(1050, 1125, 3885, 1170));
    lblDisclaimer = label("lblDisclaimer", TwipsRect(255, 2625, 3870, 825));

    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    Line1->setGeometry(TwipsRect(225, 2400, 5310, 30));

    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(TwipsRect(4245, 2625, 1260, 345));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("系统信息(&S)..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setGeometry(TwipsRect(4260, 3075, 1245, 345));
    setTabOrder(cmdOK, cmdSysInfo);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    // cmdOK is the default and the cancel button: Enter presses it unless
    // cmdSysInfo has the focus, Esc presses it always.
    PressOnEnter(cmdSysInfo);
    OnKeyPress(this, [this](QKeyEvent* e) {
        if (IsEnter(e) || e->key() == Qt::Key_Escape) {
            cmdOK->click();
            return true;
        }
        return false;
    });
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
    frameWindow()->move(TwipsToPx(2340), TwipsToPx(1935));
    cmdOK->setFocus();
}

void frmAbout::cmdOK_Click()
{
    Navigation::instance().close(WindowId::About);
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}
