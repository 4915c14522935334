// The group list's entries as the list view reads them, row by row, only for
// the rows it shows.
#pragma once

#include "group_assistant/group_entries.h"

#include <QAbstractListModel>

class GroupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(GroupEntries entries);
    void clear() { setEntries(GroupEntries()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    GroupEntries entries_;
};
