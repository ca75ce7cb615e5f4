/*
 * Creates windows on demand from registered factories and tracks at most one form per id. show()
 * builds, frames and loads a closed window or brings an existing one back to the front; close()
 * drops the tracking first and leaves the deletion to the event loop. Entries hold guarded
 * pointers, so a form deleted elsewhere simply reads as closed. setMdiArea() has to come before
 * show() for child windows, which otherwise get no sub-window.
 */
#include "Navigation.h"

#include <QMdiSubWindow>

#include "CenterForm.h"
#include "ChildForm.h"

Navigation& Navigation::instance()
{
    static Navigation nav;
    return nav;
}

void Navigation::registerWindow(WindowId id, std::function<ChildForm*()> factory, Placement placement)
{
    // Registering an id again swaps its factory and placement but keeps tracking a form that is
    // already open.
    Entry& e = m_entries[int(id)];
    e.factory = std::move(factory);
    e.placement = placement;
}

bool Navigation::isRegistered(WindowId id) const
{
    return m_entries.contains(int(id)) && m_entries.value(int(id)).factory;
}

void Navigation::setMdiArea(QMdiArea* area)
{
    m_area = area;
}

ChildForm* Navigation::window(WindowId id) const
{
    auto it = m_entries.constFind(int(id));
    return it == m_entries.cend() ? nullptr : it->form.data();
}

bool Navigation::isShown(WindowId id) const
{
    ChildForm* f = window(id);
    return f && f->frameWindow()->isVisible() && f->isVisible();
}

ChildForm* Navigation::show(WindowId id)
{
    auto it = m_entries.find(int(id));
    if (it == m_entries.end() || !it->factory)
        return nullptr;
    if (ChildForm* f = it->form.data()) {
        QWidget* frame = f->frameWindow();
        // The form and its frame can be hidden separately, and isShown() wants both visible.
        f->show();
        frame->show();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frame); sub && m_area)
            m_area->setActiveSubWindow(sub);
        frame->raise();
        frame->activateWindow();
        return f;
    }
    ChildForm* f = it->factory();
    if (!f)
        return nullptr;
    // Stored before load() runs, so that lookups during loading find the window and a close() from
    // there clears this entry, which the check after loading relies on.
    it->form = f;
    const bool child = it->placement == Placement::Child && m_area;
    if (child) {
        QMdiSubWindow* sub = m_area->addSubWindow(f, f->frameFlags());
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setOption(QMdiSubWindow::RubberBandResize, false);
        sub->adjustSize();
        sub->setFixedSize(sub->sizeHint());
    } else {
        f->setAttribute(Qt::WA_DeleteOnClose);
        if (it->placement == Placement::Side)
            addSideWindow(f);
    }
    f->load();
    emit windowLoaded(id, f);
    // load() may have closed the window again.
    if (ChildForm* still = it->form.data()) {
        QWidget* frame = still->frameWindow();
        frame->show();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frame); sub && m_area)
            m_area->setActiveSubWindow(sub);
        frame->raise();
        frame->activateWindow();
    }
    return it->form.data();
}

void Navigation::hide(WindowId id)
{
    if (ChildForm* f = window(id))
        f->frameWindow()->hide();
}

void Navigation::forget(ChildForm* form)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->form.data() == form) {
            it->form.clear();
            emit windowClosed(WindowId(it.key()));
        }
    }
}

void Navigation::close(WindowId id)
{
    ChildForm* f = window(id);
    if (!f)
        return;
    QWidget* frame = f->frameWindow();
    // Forgetting first frees the id at once, so reopen() gets a new form while the old one still
    // waits for deletion. The deferred deletion also lets a window close itself from its own
    // handler.
    forget(f);
    frame->hide();
    frame->deleteLater();
}

void Navigation::closeAndShowDashboard(WindowId id)
{
    close(id);
    if (id != WindowId::Dashboard)
        show(WindowId::Dashboard);
}

ChildForm* Navigation::reopen(WindowId id)
{
    close(id);
    return show(id);
}

void Navigation::addSideWindow(QWidget* window)
{
    // Side windows deleted since the last call have left null pointers behind.
    m_side.removeAll(nullptr);
    if (!m_side.contains(window))
        m_side << window;
}

bool Navigation::confirmLeaveAll()
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (ChildForm* f = it->form.data(); f && !f->confirmLeave())
            return false;
    return true;
}

void Navigation::closeAll()
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->form)
            close(WindowId(it.key()));
    // The loop runs over a copy, so closing a window may change the member list.
    const auto side = m_side;
    m_side.clear();
    for (const QPointer<QWidget>& w : side)
        if (w) {
            w->close();
            w->deleteLater();
        }
}

void Navigation::reset()
{
    // Windows go first, since closeAll() finds them through the entries that are cleared next.
    closeAll();
    m_entries.clear();
    m_area.clear();
}
