#pragma once
// Small helpers shared by the query window tests.
#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTimer>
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

// Sends a context menu event to the widget and, while the menu is open,
// chooses the entry as an operator does (a click, or Enter from the keyboard). Gives the menu's
// entries and whether the entry was enabled; the menu is closed in any case.
inline QStringList ChooseFromContextMenu(QWidget* target, QContextMenuEvent::Reason reason, const QPoint& pos,
                                         const QString& entry, bool* enabled)
{
    QStringList seen;
    *enabled = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            seen << a->text();
            if (a->text() == entry)
                chosen = a;
        }
        if (chosen && chosen->isEnabled()) {
            *enabled = true;
            // A mouse user clicks the entry; from the keyboard one Enter chooses it.
            if (reason == QContextMenuEvent::Mouse)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            else
                QTest::keyClick(menu, Qt::Key_Return);
        }
        if (menu->isVisible())
            menu->close();
    });
    QContextMenuEvent event(reason, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
    QCoreApplication::processEvents();
    return seen;
}
