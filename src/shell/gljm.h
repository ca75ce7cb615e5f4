#pragma once
// The dashboard: a borderless child window with the title banner and the four
// buttons of the daily work. Its buttons close it and open their window.
#include "ChildForm.h"

class QFrame;
class QLabel;
class QPushButton;

class gljm : public ChildForm {
    Q_OBJECT
public:
    explicit gljm(QWidget* parent = nullptr);
    void load() override;

    Qt::WindowFlags frameFlags() const override { return Qt::SubWindow | Qt::FramelessWindowHint; }

    QFrame* Picture1;
    QFrame* Picture2;
    QFrame* Picture3;
    QFrame* Picture4;
    QLabel* Label3;
    QLabel* Label1;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;   // 交班结算

private:
    void openInstead(WindowId id);
};
