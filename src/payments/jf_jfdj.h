#pragma once
// The payment window: look a licence up with its overdue status, work out the
// period a rent buys, and record the payment in sf.
#include <QString>

#include "ChildForm.h"
#include "PaymentPeriod.h"
#include "RecordView.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ProvinceButton;

class jf_jfdj : public ChildForm {
    Q_OBJECT
public:
    explicit jf_jfdj(QWidget* parent = nullptr);
    void load() override;

    PaymentMode mode() const;

    // Controls, named as on the form.
    QGroupBox* Frame1;
    QGroupBox* Frame2;
    QLabel* Label4;
    QLineEdit* Text1;     // licence number
    ProvinceButton* Command5;   // the province picker beside Text1
    QLabel* Label19;
    QLineEdit* Text14;    // registration date
    QLabel* Label1;
    QLineEdit* Text2;     // name
    QLabel* Label2;
    QLineEdit* Text3;     // sex
    QLabel* Label3;
    QLineEdit* Text4;     // identity number
    QFrame* Line1;
    QLabel* Label5;
    QLineEdit* Text5;     // rent
    QLabel* Label6;
    QLineEdit* Text6;     // fine
    QLabel* Label18;
    QLineEdit* Text13;    // fee kind
    QLabel* Label7;
    QLineEdit* Text7;     // payment date, eight digits
    QLabel* Label16;
    QLabel* Label8;
    QLineEdit* Text10;    // computed valid-until date
    QLabel* Label20;      // 共N个月，有效期至 ...: what the rent and date buy
    QGroupBox* Frame6;
    QRadioButton* Option1;   // 当日交费
    QRadioButton* Option2;   // 以往补交
    QGroupBox* Frame3;
    QLabel* Image1;
    QFrame* Shape1;
    QLabel* Label9;
    QGroupBox* Frame5;
    QLabel* Label10;      // overdue status
    QLabel* Label13;
    QLabel* Label11;      // last payment date
    QLabel* Label14;
    QLabel* Label12;      // last valid-until date
    QGroupBox* Frame4;
    QPushButton* Command1;   // 确认交纳
    QPushButton* Command3;   // 查    询
    QPushButton* Command4;   // 关    闭
    QPushButton* Command6;   // 打印收据: the receipt of the payment just stored
    QCheckBox* Check1;       // the receipt printed at once after each payment

    RecordView Data1;     // cyry
    RecordView Data2;     // sf

    // Window-level values.
    QString bj;           // "1" after a lookup that found the licence overdue
    qint64 seenLast = 0;  // the id of the licence's latest payment at the lookup (0: none)
    PeriodValues values;  // yx, yx1, jn1, nf, yf, rq, nf1, yf1, rq1

private:
    void modeChange();
    bool Text1_KeyPress(QKeyEvent* event);
    void lookup();
    void forgetLookup();
    void lookupFailed(const StoreError& error);
    void Text1_Change(const QString& text);
    void rentCheck();
    void fineCheck();
    bool Text7_KeyPress(QKeyEvent* event);
    void computePeriod();
    void Command1_Click();   // records the payment
    // A today-mode payment whose valid-until date lies before the one the
    // licence is paid up to: true when the operator still wants it stored;
    // otherwise nothing is stored, and on "否" the window goes over to back
    // payment for the same licence.
    bool shorteningConfirmed(const QDate& validUntil);
    void switchToBackPayment(const QString& licence);
    void Command3_Click();   // opens the query window
    void Command6_Click();   // the receipt of the payment just stored
    void showMonths();
    void setStatus(QLabel* label, const QString& text);

    QString m_lookedUp;   // the licence of the last successful lookup
    qint64 m_lastPayment = -1;   // the payment this window stored last
};
