#include "gljm.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "CenterForm.h"
#include "Fonts.h"
#include "Keys.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "ShellResources.h"
#include "Twips.h"
#include "Workspace.h"

namespace {

QFrame* box(QWidget* parent, const char* name, QRect place, const QColor& colour)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setGeometry(place);
    f->setFrameShape(QFrame::Box);
    f->setLineWidth(1);
    QPalette pal = f->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, QColor(128, 128, 128));
    f->setPalette(pal);
    f->setAutoFillBackground(true);
    return f;
}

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

    // The banner and, behind it, three boxes each further down and to the
    // right: a stacked shadow. Created back to front.
    Picture1 = box(this, "Picture1", TwipsRect(2520, 465, 6855, 1095), Qt::black);
    Picture2 = box(this, "Picture2", TwipsRect(2400, 360, 6855, 1095), Qt::white);
    Picture3 = box(this, "Picture3", TwipsRect(2340, 285, 6855, 1095), Qt::white);
    Picture4 = box(this, "Picture4", TwipsRect(2280, 210, 6855, 1095), Qt::white);

    // The titles are placed as given for a Song face, whose ascent is 0.86 of
    // its size; a substituted face with a taller ascent is moved up by the
    // difference so that the text stands where it should and inside the box.
    auto title = [this](const char* name, double pt, QRect place) {
        auto* l = new QLabel(SystemTitle(), Picture4);
        l->setObjectName(QLatin1String(name));
        l->setFont(SongTi(pt));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(64, 64, 64));
        l->setPalette(p);
        l->adjustSize();
        const QFontMetrics fm(l->font());
        const int songAscent = qRound(0.86 * QFontInfo(l->font()).pixelSize());
        l->move(place.topLeft() - QPoint(0, qMax(0, fm.ascent() - songAscent)));
        return l;
    };
    Label3 = title("Label3", 24, TwipsRect(720, 120, 0, 0));
    Label1 = title("Label1", 21.75, TwipsRect(2040, 600, 0, 0));

    auto button = [this](const char* name, const QString& caption, int left, int width) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(TwipsRect(left, 2640, width, 855));
        return b;
    };
    Command1 = button("Command1", QStringLiteral("新车领用登记"), 1440, 1815);
    Command2 = button("Command2", QStringLiteral("车辆租金交纳登记"), 3720, 1935);
    Command3 = button("Command3", QStringLiteral("数据查询"), 6120, 1935);
    Command4 = button("Command4", QStringLiteral("数据库备份"), 8520, 1815);
    Command3->setIcon(QIcon(QStringLiteral(":/shell/icons/query.svg")));
    Command4->setIcon(QIcon(QStringLiteral(":/shell/icons/backup.svg")));
    Command3->setIconSize(TwipsSize(480, 480));
    Command4->setIconSize(TwipsSize(480, 480));
    Command1->setDefault(true);

    connect(Command1, &QPushButton::clicked, this, [this] { openInstead(WindowId::Register); });
    connect(Command2, &QPushButton::clicked, this, [this] { openInstead(WindowId::Payment); });
    connect(Command3, &QPushButton::clicked, this, [this] { openInstead(WindowId::Query); });
    connect(Command4, &QPushButton::clicked, this, [this] { openInstead(WindowId::Backup); });

    // Enter presses the button that has the focus; anywhere else in the
    // dashboard it presses the default button Command1.
    for (QPushButton* b : {Command1, Command2, Command3, Command4})
        PressOnEnter(b);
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
