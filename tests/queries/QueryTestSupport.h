#pragma once
// Small helpers shared by the query window tests.
#include <QAbstractItemView>
#include <QStringList>
#include <QtTest>

#include "DataGrid.h"
#include "Navigation.h"
#include "PickList.h"
#include "QueriesWindows.h"
#include "cx_cxgn.h"

inline cx_cxgn* OpenQueryWindow()
{
    return qobject_cast<cx_cxgn*>(Navigation::instance().show(WindowId::Query));
}

// The texts of one column of a grid, in the grid's order.
inline QStringList GridColumnTexts(const DataGrid* grid, int column)
{
    QStringList out;
    const auto* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->data(m->index(r, column)).toString();
    return out;
}

inline QStringList GridHeadings(const DataGrid* grid)
{
    QStringList out;
    const auto* m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Picks an entry in the drop-down list as an operator does: open it, move to
// the entry, press Enter.
inline void ChooseFromList(PickList* combo, int position)
{
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    view->setCurrentIndex(combo->model()->index(position, 0));
    QTest::keyClick(view, Qt::Key_Return);
}
