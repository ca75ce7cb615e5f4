#pragma once
// The search dialog "单个记录查询": a window of its own beside the main window
// that finds practitioners by exact licence number or exact name and shows
// them in the query window's DataGrid4.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "ChildForm.h"
#include "ProvinceButton.h"
#include "QueryControl.h"

class cx_cxgn_dg : public ChildForm {
    Q_OBJECT
public:
    explicit cx_cxgn_dg(QWidget* parent = nullptr);
    void load() override;

    QGroupBox* Frame1;
    QRadioButton *Option1, *Option2;
    QGroupBox* Frame2;
    QLabel* Label1;
    QLineEdit* Text1;
    ProvinceButton* Command1;   // the province picker, while a licence is searched for
    QueryControl Adodc1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose(const QString& prompt);
    void search();
};
