#include "PickList.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWheelEvent>

PickList::PickList(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);   // typed text never becomes an entry
    setCompleter(nullptr);                  // nor completes into one
    connect(this, &QComboBox::activated, this, &PickList::onActivated);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        m_chosen = -1;
        m_fromList = false;
    });
}

void PickList::showUnchosen(const QString& text)
{
    setCurrentIndex(-1);
    setEditText(text);
    m_chosen = -1;
}

void PickList::hidePopup()
{
    // The list closes just before it reports the entry picked in it; the
    // report follows at once, in the same event.
    m_fromList = true;
    QTimer::singleShot(0, this, [this] { m_fromList = false; });
    QComboBox::hidePopup();
}

void PickList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!(event->modifiers() & Qt::AltModifier)) {
            m_fromList = true;
            QComboBox::keyPressEvent(event);
            m_fromList = false;
            return;
        }
        break;
    default:
        break;
    }
    // Typing: whatever follows comes from the text, not from the list.
    m_fromList = false;
    QComboBox::keyPressEvent(event);
}

void PickList::wheelEvent(QWheelEvent* event)
{
    m_fromList = true;
    QComboBox::wheelEvent(event);
    m_fromList = false;
}

void PickList::onActivated(int index)
{
    if (m_fromList)
        m_chosen = index;
}
