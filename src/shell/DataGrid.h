#pragma once
// A data grid: a caption above a read-only table that shows a PagedQueryModel.
#include <QLabel>
#include <QTableView>
#include <QWidget>

#include "PagedQueryModel.h"

class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const;
    void setColumns(const QList<GridColumn>& columns);
    // Shows the rows of the control's select; the first row becomes current.
    void bind(const QueryControl& control);
    // The same for a result (the first rows of a run still going, or a
    // result shown before).
    void bind(std::shared_ptr<const QueryResult> result);
    void clearRows();

    PagedQueryModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }
    int currentRow() const;          // -1 when there is no row
    qint64 currentKey() const;       // store id of the current row, -1 when none

    // The selected cells as tab-separated lines, in the grid's order, as a
    // spreadsheet pastes them; the headings (without their padding spaces)
    // first when whole rows are selected. Empty when nothing is selected.
    QString selectedText() const;
    // Puts selectedText() on the clipboard (the grid's "复制" and Ctrl+C).
    void copySelection() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_caption;
    QTableView* m_view;
    PagedQueryModel* m_model;
};
