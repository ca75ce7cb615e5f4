#pragma once
// Operator maintenance (操作员维护): adds operators, changes passwords, deletes
// operators in the table gl, and reads the journal (操作日志) of who did what.
// A restricted operator (UserRole "2") gets only the page "操作员维护".
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "ChildForm.h"
#include "QueryControl.h"
#include "RecordView.h"

class DataGrid;

class Form1 : public ChildForm {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);

    void load() override;

    // The permission stored for a text of Combo1: "1", "2", or no value.
    static QVariant PermissionFor(const QString& comboText);

    QTabWidget* SSTab1;
    QGroupBox* czygl;
    QGroupBox* Frame1;
    QGroupBox* Frame2;
    QGroupBox* Frame3;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;

    QLineEdit* Text1;
    QLineEdit* Text2;
    QComboBox* Combo1;
    QLineEdit* Text3;
    QLineEdit* Text4;
    QLineEdit* Text5;
    QLineEdit* Text7;
    QLineEdit* Text6;

    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QPushButton* Command7;
    QPushButton* Command6;

    // Page 3, the journal: a span of days, an operator code or all, an action or all.
    QDateEdit* DTPicker1;
    QDateEdit* DTPicker2;
    QComboBox* Combo2;
    QComboBox* Combo3;
    QPushButton* Command8;
    QPushButton* Command9;
    QPushButton* Command10;   // 校验: the journal's chain walked
    QLabel* Label13;          // the hash of the journal's last row
    DataGrid* DataGrid1;

    RecordView Data1;
    RecordView Data2;
    RecordView Data3;
    QueryControl Adodc1;

    // The page of the journal; the window is wider while it is in front.
    static constexpr int kJournalPage = 3;

private:
    void Command8_Click();
    void Command10_Click();
    void showLastHash();
    void SSTab1_Change(int page);
    void fillOperatorCodes();

    // Whether the journal page has listed its rows since the window opened.
    bool m_journalListed = false;
    // What the grid lists, for its export.
    QDate m_listedFrom;
    QDate m_listedTo;
    QString m_listedOperator;
    QString m_listedAction;
    void Command1_Click();
    void Command3_Click();
    void Command4_Click();
    void Command7_Click();
};
