#pragma once
// The search dialog "单个记录查询": a window of its own beside the main window
// that finds practitioners by exact licence number or exact name and shows
// them in the query window's DataGrid4. While the operator types, List1 lists
// the practitioners whose licence, name or telephone hold the text (those
// beginning with it first, at most kShownMatches of them); Enter on one shows
// that licence as Enter in Text1 would.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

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
    QTreeWidget* List1;         // the matches of the text typed so far
    QLabel* Label2;             // how many matches List1 shows
    QueryControl Adodc1;

    // The most matches List1 shows; the operator types more to narrow them.
    static constexpr int kShownMatches = 200;
    // How long typing rests before the matches are looked up.
    static constexpr int kTypingPauseMs = 150;
    // Looks the matches of Text1 up now (the pause after typing ends in this).
    void refreshMatches();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose(const QString& prompt);
    void search();
    // The search of Enter: a licence exactly, or a name.
    void searchFor(bool byLicence, const QString& typed);
    void List1_Enter();

    QTimer m_typing;
};
