/*
 * Gives navigation windows their fixed size, their outer frame and their way back to the
 * dashboard, and reports their closing to Navigation.
 */
#include "ChildForm.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

#include "Navigation.h"
#include "Twips.h"

ChildForm::ChildForm(WindowId id, QWidget* parent)
    : QWidget(parent), m_id(id)
{
}

void ChildForm::setFormSize(int widthTwips, int heightTwips)
{
    setFixedSize(TwipsSize(widthTwips, heightTwips));
}

QWidget* ChildForm::frameWindow()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub;
    return this;
}

void ChildForm::closeAndShowDashboard()
{
    Navigation::instance().closeAndShowDashboard(m_id);
}

void ChildForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // A close that was refused leaves the form known to the navigation, as it is still open.
    if (event->isAccepted())
        Navigation::instance().forget(this);
}
