#pragma once
// The registration window: enters one new practitioner at a time into cyry.
#include <QString>

#include "ChildForm.h"
#include "DateText.h"
#include "FieldRules.h"
#include "RecordView.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class PictureBox;
class ProvinceButton;

class dj_cyrydj : public ChildForm {
    Q_OBJECT
public:
    explicit dj_cyrydj(QWidget* parent = nullptr);
    void load() override;
    bool confirmLeave() override;

    // Whether the fields hold details the operator typed (or a photo chosen)
    // that are not stored: any field but the stamped registration date that
    // holds more than blanks.
    bool hasUnsavedDetails() const;

    QGroupBox* Frame1;
    QGroupBox* Frame2;
    QLineEdit* Text1;    // 牌证号
    ProvinceButton* Command5;   // the province picker beside Text1
    QLineEdit* Text2;    // 姓名
    QLineEdit* Text3;    // 登记日期
    QComboBox* Combo1;   // 性别
    QLineEdit* Text8;    // 出生年月, eight digits
    QLineEdit* Text4;    // 户籍地
    QLineEdit* Text9;    // 联系电话
    QLineEdit* Text10;   // 社区
    QLineEdit* Text5;    // 身份证号
    QLineEdit* Text6;    // 家庭住址
    LimitedTextEdit* Text7;  // 备注, multi-line
    PictureBox* Image1;
    QLabel* Label11;     // placeholder in the photo box
    QPushButton* Command1;   // 清空
    QPushButton* Command2;   // 添加
    QPushButton* Command3;   // 交费
    QPushButton* Command4;   // 关闭
    RecordView Data1;

    // The name (no folder) of the photo last chosen, and the birth date text
    // built from Text8 by Enter there.
    QString PhotoFile;
    QString BirthDateText;
    // A wrong identity number the operator chose to keep (asked once per number).
    QString KeptIdNumber;
    // The operator picked the sex himself: the identity number no longer sets it.
    bool SexChosen = false;

private:
    struct ChainStep {
        QWidget* field;
        bool required;
        bool (dj_cyrydj::*sideEffect)();   // false: the focus stays in the field
        QWidget* next;
    };
    void enterInField(const ChainStep& step);
    bool stampRegistrationDate();
    bool disableAdd();
    bool buildBirthDate();
    bool enableAdd();
    bool checkIdNumber();
    // A date field that the operator typed into and that does not hold a
    // date it takes: the message, the focus on the field, and true.
    bool refuseTypedDate(QLineEdit* field, const QString& fieldName, TypedDateForm form, const DateRange& range);

    void Image1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

    void emptyFields();
    bool m_settingSex = false;   // the identity number sets the sex, not the operator

protected:
    void closeEvent(QCloseEvent* event) override;
};
