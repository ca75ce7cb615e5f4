#pragma once
// The program's keys that work in every window once the main window exists:
// Ctrl+A, Ctrl+S, Ctrl+D, Ctrl+E (also in a text field, which would claim
// them for itself, and in the windows beside the main window), and Alt+E
// shared by "信息维护(&E)" and "退出(&E)": each Alt+E moves between the two,
// and "退出(&E)" ends the program only when it is chosen (a click on it, or
// Enter while it is highlighted). All of them wait while a modal dialog is open.
#include <QObject>

class MDIForm1;
class QKeyEvent;

class GlobalKeys : public QObject {
    Q_OBJECT
public:
    explicit GlobalKeys(MDIForm1* main);
    ~GlobalKeys() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isProgramShortcut(const QKeyEvent* e) const;
    bool isAltE(const QKeyEvent* e) const;
    bool keysBlocked() const;
    void runShortcut(int key);
    void altE();

    MDIForm1* m_main;
};
