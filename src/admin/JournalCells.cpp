/*
 * Maps a journal cell to readable text: shownText finds the field by column and the raw values by
 * row, and initStyleOption swaps the result in at paint time.
 */
#include "JournalCells.h"

#include "Columns.h"
#include "Journal.h"
#include "PagedQueryModel.h"

QString JournalCellDelegate::shownText(const QModelIndex& index) const
{
    const auto* model = qobject_cast<const PagedQueryModel*>(index.model());
    if (!model || index.column() < 0 || index.column() >= model->columns().size())
        return index.data().toString();
    const QString field = model->columns().at(index.column()).field;
    const int row = index.row();
    const QString table = model->rawValue(row, Columns::kTable).toString();
    if (field == Columns::kTable)
        return Journal::TableText(table);
    const QString before = model->rawValue(row, Columns::kBefore).toString();
    if (field == Columns::kBefore)
        return Journal::ReadableValues(table, before);
    // The after column needs both stored versions, since it is shown as a change from before.
    if (field == Columns::kAfter)
        return Journal::ReadableChange(table, before, model->rawValue(row, Columns::kAfter).toString());
    return index.data().toString();
}

void JournalCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Must follow the base call, which sets text and HasDisplay; a null value leaves the flag
    // unset and the cell blank.
    if (option->features & QStyleOptionViewItem::HasDisplay)
        option->text = shownText(index);
}
