#pragma once
// The amendment window: finds one practitioner by licence number, writes the
// edited details back or removes the practitioner.
#include <QString>
#include <QStringList>
#include <optional>

#include "ChildForm.h"
#include "FieldRules.h"
#include "RecordView.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class PictureBox;
class ProvinceButton;

class dj_cyryxg : public ChildForm {
    Q_OBJECT
public:
    explicit dj_cyryxg(QWidget* parent = nullptr);
    void load() override;
    bool confirmLeave() override;

    // Whether the details differ from what the last lookup showed (or from
    // the empty fields when nothing was looked up since they were emptied),
    // or a photo was chosen: an amendment typed and not stored.
    bool hasUnsavedDetails() const;

    QGroupBox* Frame1;
    QGroupBox* Frame2;
    QLineEdit* Text1;    // 牌证号, the search key
    ProvinceButton* Command5;   // the province picker beside Text1
    QLineEdit* Text2;    // 姓名
    QLineEdit* Text3;    // 出生年月
    QLineEdit* Text8;    // 性别
    QLineEdit* Text9;    // 联系电话
    QLineEdit* Text4;    // 户籍地
    QLineEdit* Text10;   // 社区
    QLineEdit* Text5;    // 身份证号
    QLineEdit* Text6;    // 家庭住址
    LimitedTextEdit* Text7;  // 备注, multi-line
    PictureBox* Image1;
    QLabel* Label11;     // placeholder in the photo box
    QPushButton* Command1;   // 清空
    QPushButton* Command2;   // 修改
    QPushButton* Command3;   // 删除
    QPushButton* Command4;   // 关闭
    RecordView Data1;

    // The name (no folder) of a photo chosen since the last lookup; empty when none.
    QString PhotoFile;

private:
    void lookup();
    void Text1_Change(const QString& text);
    void Image1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

    void emptyFields();
    void forgetLookup();
    QStringList detailTexts() const;
    void noteShownDetails();
    bool checkIdNumber(bool onlyWhenChanged);

    // The licence number the last successful lookup found, while Text1 still
    // holds it: "修   改" writes only that practitioner.
    std::optional<QString> m_lookedUp;
    QStringList m_shown;   // detailTexts() as the lookup or the emptying left them
    QString m_storedId;    // the identity number the lookup showed
    QString m_keptId;      // a wrong identity number the operator chose to keep

protected:
    void closeEvent(QCloseEvent* event) override;
};
