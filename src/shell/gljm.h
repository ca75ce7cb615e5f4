#pragma once
// The dashboard: a borderless child window with the title banner and the four
// buttons of the daily work. Its buttons close it and open their window.
// Under them stand the licences in arrears today and those due within seven
// days, counted each time the dashboard is shown, and a button that opens
// the query window's arrears page.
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
    QLabel* Label4;          // the two counts
    QPushButton* Command5;   // 欠费名单

    // Counts the arrears anew and shows them (run once the dashboard shows).
    void refreshArrears();
    QPushButton* Command6;   // 交班结算

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openInstead(WindowId id);
};
