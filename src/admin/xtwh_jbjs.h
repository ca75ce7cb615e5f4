#pragma once
// The shift's settlement (系统管理——【交班结算】): the money an operator took
// on a day, counted by when it was taken; the cash the clerk counted against
// it; the sheet printed; the day closed (结账).
#include <QPointer>
#include <optional>

#include "CashDesk.h"
#include "ChildForm.h"
#include "ReportPreview.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class xtwh_jbjs : public ChildForm {
    Q_OBJECT
public:
    explicit xtwh_jbjs(QWidget* parent = nullptr);
    void load() override;

    const CashDesk::Settlement& settlement() const { return m_settlement; }
    ReportPreview* preview() const { return m_preview; }

    QLabel* Label1;
    QDateEdit* DTPicker1;    // the day
    QLabel* Label2;
    QComboBox* Combo1;       // the operator, or 全部 (administrators)
    QPushButton* Command1;   // 统  计
    QListWidget* List1;      // the figures
    QLabel* Label3;
    QLineEdit* Text1;        // the cash counted
    QLabel* Label4;          // the difference, red when not zero
    QLabel* Label5;          // closed or not
    QPushButton* Command2;   // 打  印
    QPushButton* Command3;   // 结  账
    QPushButton* Command4;   // 关  闭

private:
    QString chosenOperator() const;   // empty: every operator
    void Command1_Click();
    void Text1_Change();
    void Command2_Click();
    void Command3_Click();
    std::optional<qint64> cashCounted(bool* typedWrong) const;

    CashDesk::Settlement m_settlement;
    bool m_read = false;
    QPointer<ReportPreview> m_preview;
};
