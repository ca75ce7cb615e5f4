/*
 * Watches key presses and focus changes of single widgets through small event filter objects. Each
 * filter is a child of the widget it watches and dies with it, so callers keep no pointer.
 * PressOnEnter() builds on OnEnter(), and that on OnKeyPress(). Qt asks the filter installed last
 * first: of several handlers on a widget the newest sees the key first, and its true keeps it from
 * the older ones.
 */
#include "Keys.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QObject>
#include <QWidget>

namespace {

class KeyHook : public QObject {
public:
    KeyHook(QWidget* w, std::function<bool(QKeyEvent*)> fn)
        : QObject(w), m_fn(std::move(fn))
    {
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched == parent())
            return m_fn(static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    std::function<bool(QKeyEvent*)> m_fn;
};

class FocusLook : public QObject {
public:
    explicit FocusLook(QPushButton* button)
        : QObject(button), m_button(button)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is only observed: returning false lets the button handle its focus as usual.
        if (watched == m_button && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            m_button->setDefault(event->type() == QEvent::FocusIn);
        return false;
    }

private:
    QPushButton* m_button;
};

} // namespace

bool IsEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool CountsAsKeyPress(const QKeyEvent* event)
{
    // Tested first, because the text of these keys is a control character that isPrint() would
    // refuse; they count with Ctrl or Alt held too. Tab and F5 end as false below.
    if (IsEnter(event) || event->key() == Qt::Key_Backspace)
        return true;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString t = event->text();
    return !t.isEmpty() && t.at(0).isPrint();
}

void OnKeyPress(QWidget* widget, std::function<bool(QKeyEvent*)> handler)
{
    new KeyHook(widget, std::move(handler));
}

void OnEnter(QWidget* widget, std::function<void()> fn)
{
    OnKeyPress(widget, [fn = std::move(fn)](QKeyEvent* e) {
        if (!IsEnter(e))
            return false;
        fn();
        return true;
    });
}

void ShowFocusAsDefault(QPushButton* button)
{
    new FocusLook(button);
}

void PressOnEnter(QAbstractButton* button)
{
    OnEnter(button, [button] {
        if (button->isEnabled())
            button->click();
    });
}
