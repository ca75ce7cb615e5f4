/*
 * Finds the help page that belongs to a widget and shows it in one help window, which is made on
 * demand and used again while it is open. F1 arrives through an event filter on the application,
 * the menu command and ShowHelpForFocus() through direct calls; these routes use HelpPageFor() to
 * climb from a widget to its page and HelpWindow::show() to load it. The filter and the window
 * share g_window.
 */
#include "Help.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ChildForm.h"
#include "ShellResources.h"
#include "Twips.h"

namespace {

const QString kLoginPage = QStringLiteral("frmlogon");
const QString kMainPage = QStringLiteral("MDIForm1");

// The window deletes itself on closing; the QPointer then turns null, so the next show() makes a
// new window instead of using a dead pointer.
QPointer<HelpWindow> g_window;

// F1 anywhere but in a modal dialog (a message box waits for its answer).
class HelpKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter on the application also sees the key on its way to the window object; only its
        // delivery to a widget counts.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || QApplication::activeModalWidget())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        // The key arrives once at the widget with the focus (and again at
        // its parents when it goes unused): answer it once.
        if (w != QApplication::focusWidget() && QApplication::focusWidget())
            return false;
        // F1 inside the help window is consumed. HelpPageFor() would find no form above it and
        // replace the page being read with the main one.
        if (w->window() == g_window.data())
            return true;
        HelpWindow::show(HelpPageFor(w));
        return true;
    }
};

} // namespace

// A window without a case here, such as WindowId::TakingsChart, gets the main window's page. A new
// page needs its case here and its id in HelpPageNames().
QString HelpPageName(WindowId id)
{
    switch (id) {
    case WindowId::Dashboard: return QStringLiteral("gljm");
    case WindowId::Register: return QStringLiteral("dj_cyrydj");
    case WindowId::Amend: return QStringLiteral("dj_cyryxg");
    case WindowId::Payment: return QStringLiteral("jf_jfdj");
    case WindowId::Query: return QStringLiteral("cx_cxgn");
    case WindowId::SearchDialog: return QStringLiteral("cx_cxgn_dg");
    case WindowId::Operators: return QStringLiteral("Form1");
    case WindowId::Backup: return QStringLiteral("xtwh_sjbf");
    case WindowId::About: return QStringLiteral("frmAbout");
    }
    return kMainPage;
}

QStringList HelpPageNames()
{
    QStringList names = {kMainPage, kLoginPage};
    for (WindowId id : {WindowId::Dashboard, WindowId::Register, WindowId::Amend, WindowId::Payment, WindowId::Query,
                        WindowId::SearchDialog, WindowId::Operators, WindowId::Backup, WindowId::About})
        names << HelpPageName(id);
    return names;
}

QString HelpPagePath(const QString& page)
{
    return QStringLiteral(":/help/%1.html").arg(page);
}

// The nearest ancestor decides, so a field in a child form gives that form's page even while
// another child window is active. A null widget skips the loop and gives the main page.
QString HelpPageFor(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto* form = qobject_cast<const ChildForm*>(w))
            return HelpPageName(form->windowId());
        if (w->objectName() == kLoginPage)
            return kLoginPage;
        // Reached from the main window itself, its menus or its toolbar, which lie in no child
        // form: the active child window stands in for them.
        if (const auto* main = qobject_cast<const QMainWindow*>(w)) {
            if (const auto* area = qobject_cast<const QMdiArea*>(main->centralWidget()))
                if (const QMdiSubWindow* sub = area->activeSubWindow())
                    if (const auto* form = qobject_cast<const ChildForm*>(sub->widget()))
                        return HelpPageName(form->windowId());
            return kMainPage;
        }
    }
    return kMainPage;
}

HelpWindow::HelpWindow()
    : QWidget(nullptr, Qt::Window)
{
    InitShellResources();
    setObjectName(QStringLiteral("HelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    TextBrowser1 = new QTextBrowser(this);
    TextBrowser1->setObjectName(QStringLiteral("TextBrowser1"));
    TextBrowser1->setOpenLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TextBrowser1);
    resize(TwipsSize(6600, 6000));
    connect(TextBrowser1, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(QStringLiteral("帮助 - ") + TextBrowser1->documentTitle()); });
}

// This static show() hides the inherited one, hence the qualified QWidget::show() below.
HelpWindow* HelpWindow::show(const QString& page)
{
    if (!g_window)
        g_window = new HelpWindow;
    // A page missing from the resources falls back to the main page. QTextBrowser wants a URL, so
    // ":/help/MDIForm1.html" becomes "qrc:/help/MDIForm1.html".
    const QString path = QFile::exists(HelpPagePath(page)) ? HelpPagePath(page) : HelpPagePath(kMainPage);
    g_window->TextBrowser1->setSource(QUrl(QStringLiteral("qrc") + path));
    g_window->QWidget::show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

HelpWindow* HelpWindow::instance()
{
    return g_window;
}

// From "qrc:/help/dj_cyrydj.html" fileName() leaves "dj_cyrydj.html", and the part before the
// first dot is "dj_cyrydj".
QString HelpWindow::page() const
{
    return TextBrowser1->source().fileName().section(QLatin1Char('.'), 0, 0);
}

void HelpWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShowHelpForFocus()
{
    QWidget* at = QApplication::focusWidget();
    if (!at)
        at = QApplication::activeWindow();
    HelpWindow::show(HelpPageFor(at));
}

void InstallHelpKey()
{
    static HelpKey* key = nullptr;
    if (key)
        return;
    key = new HelpKey(qApp);
    qApp->installEventFilter(key);
}
