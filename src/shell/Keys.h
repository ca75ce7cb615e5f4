#pragma once
// Key handling shared by the windows. A key handler sees the key before the
// field takes it; it returns true to consume the key.
#include <QKeyEvent>
#include <functional>

class QWidget;
class QAbstractButton;
class QPushButton;

bool IsEnter(const QKeyEvent* event);            // Return and keypad Enter alike
// Keys that count as key presses: those that type a character, Backspace, Enter.
bool CountsAsKeyPress(const QKeyEvent* event);

// Installs a handler that sees every key press of the widget before the widget.
void OnKeyPress(QWidget* widget, std::function<bool(QKeyEvent*)> handler);
// Runs fn on Enter in the widget and consumes the key (no line break, no
// returnPressed twice); other keys go to the widget.
void OnEnter(QWidget* widget, std::function<void()> fn);
// Enter on a focused push button presses it.
void PressOnEnter(QAbstractButton* button);
// The button shows plainly while it has the focus, however the focus came
// (an Enter chain moves it without the keyboard's focus frame): it takes the
// default button's look, and gives it up when the focus goes.
void ShowFocusAsDefault(QPushButton* button);
