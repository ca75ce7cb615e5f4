#pragma once
// How the journal page's grid shows its cells: the table by its Chinese name,
// 修改前 and 修改后 as readable text (Journal::ReadableValues and
// ReadableChange). Only what is painted changes: the model keeps the values
// as stored, so a cell's tooltip, the grid's copy and its export give the
// JSON exactly as the journal holds it.
#include <QStyledItemDelegate>

class JournalCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text the cell shows.
    QString shownText(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
