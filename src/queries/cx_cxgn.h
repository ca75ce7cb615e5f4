#pragma once
// The query window: one practitioner's payment history (page 0), overdue
// payments (page 1), rent collected in a span (page 2), the list of
// practitioners (page 3) and the licences in arrears (page 4), in a tabbed
// page set.
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractTableModel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include "Arrears.h"
#include "ChildForm.h"
#include "DataGrid.h"
#include "PickList.h"
#include "ProvinceButton.h"
#include "QueryControl.h"
#include "RecordView.h"

// The rows of the arrears page, as the grid shows them: licence, name,
// phone, valid-until date, days overdue.
class ArrearsTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(QList<ArrearsRow> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<ArrearsRow> m_rows;
};

class cx_cxgn : public ChildForm {
    Q_OBJECT
public:
    explicit cx_cxgn(QWidget* parent = nullptr);
    void load() override;

    // The search dialog's result, shown in DataGrid4 (the grid's model keeps it).
    void showSearchResult(const QueryControl& search);

    // The payment history redisplayed after a delete has reopened the window:
    // the practitioner of CurrentPlate again.
    void redisplayAfterDelete();

    QTabWidget* SSTab1;

    // Page 0: one practitioner.
    QGroupBox* Frame1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QLineEdit *Text1, *Text2, *Text3, *Text4, *Text5, *Text6;
    ProvinceButton* Command13;   // the province picker beside Text1
    QLabel* Image1;
    QFrame* Shape1;
    QLabel* Label7;
    DataGrid* DataGrid1;
    QLabel* Label13;
    QPushButton *Command12, *Command10, *Command11;

    // Page 1: overdue payments.
    QGroupBox* Frame3;
    QLabel* Label14;
    QDateEdit* DTPicker4;
    QPushButton *Command2, *Command3, *Command9;
    DataGrid* DataGrid3;

    // Page 2: rent collected in a span.
    QGroupBox* Frame2;
    QLabel *Label8, *Label9, *Label16;
    QDateEdit *DTPicker1, *DTPicker2;
    PickList* Combo1;
    QPushButton* Command1;
    QLabel* Label15;
    DataGrid* DataGrid2;
    QLabel *Label10, *Label12, *Label11;
    QPushButton *Command5, *Command4;

    // Page 3: practitioners.
    QGroupBox* Frame4;
    DataGrid* DataGrid4;
    QFrame* Shape2;
    QRadioButton *Option1, *Option2;
    QPushButton *Command6, *Command8, *Command7;

    // Page 4: the licences in arrears at a cut-off, with the count of those
    // due within some days.
    QGroupBox* Frame5;
    QLabel *Label17, *Label18, *Label19, *Label20;
    QDateEdit* DTPicker5;
    QSpinBox* Spin1;
    QPushButton *Command14, *Command15, *Command16;
    QTableView* ArrearsGrid;
    ArrearsTableModel* arrearsModel = nullptr;
    // The rows of the last arrears query and what they were asked with.
    QList<ArrearsRow> arrearsRows;
    QDate arrearsCutoff;
    ArrearsCounts arrearsCounts;
    int arrearsDays = 7;
    // Shows page 4 with a fresh list at today's date (the dashboard's button
    // calls it by name: the shell does not know this window's class).
    Q_INVOKABLE void showArrearsToday();

    // The hidden views and data controls.
    RecordView Data1;   // cyry, narrowed to one licence by each lookup
    RecordView Data3;   // sf, used by the delete
    QueryControl Adodc1, Adodc2, Adodc3, Adodc4;

private:
    bool Text1_KeyPress(QKeyEvent* event);
    // Looks the licence up (the practitioner into Data1, with the licence's
    // history in the same statement) and shows details, photo and history.
    void forgetPractitioner();
    void showPractitioner(const QString& licence, bool afterDelete);
    void Command12_Click();   // deletes the chosen payment
    void Command2_Click();    // the overdue query
    void Command1_Click();    // the period query
    void Command6_Click();    // lists every practitioner
    void Command14_Click();   // the arrears query
    void Command15_Click();   // the arrears list printed
    // A query or a removal that the store could not do.
    void failed(const StoreError& error, StoreAccess access = StoreAccess::Read);
};

// Headings of a grid's caption: 查询结果： 共查到3 条记录.
QString FoundCaption(qint64 rows);
// The arrears page's line of counts: 欠费车辆：12 辆    7 天内到期：3 辆.
QString ArrearsCaption(const ArrearsCounts& counts, int days);
