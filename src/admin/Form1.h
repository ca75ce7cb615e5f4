#pragma once
// Operator maintenance (操作员维护): adds operators, changes passwords, deletes
// operators in the table gl. A restricted operator (UserRole "2") gets only the
// page "操作员维护".
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "ChildForm.h"
#include "RecordView.h"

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

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;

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

    RecordView Data1;
    RecordView Data2;
    RecordView Data3;

private:
    void Command1_Click();
    void Command3_Click();
    void Command4_Click();
    void Command7_Click();
};
