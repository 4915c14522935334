/*
 * Serves the kept group entries to a Qt list view, converting an entry's UTF-8 text to a QString
 * only when that row is asked for.
 */
#include "group_assistant/group_list_model.h"

void GroupListModel::setEntries(GroupEntries entries)
{
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int GroupListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant GroupListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    const std::string_view text = entries_.text(static_cast<std::size_t>(index.row()));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
