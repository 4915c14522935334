// The group assistant: lists the current file's groups and draws one of them
// in green over the main window's panels. It keeps nothing but its list.
#pragma once

#include "group_assistant/group_entries.h"

#include <QDialog>

class GroupListModel;
class QListView;
class QPushButton;
class MainView;

class GroupWindow : public QDialog {
    Q_OBJECT
public:
    // A window of its own, with no owner; it deletes itself when closed. The
    // list keeps at most `ceiling` entries.
    explicit GroupWindow(MainView& viewer, std::size_t ceiling = kMaxGroupEntries);
    // Display of the selected group once more, for a followed file; nothing
    // when no group is selected.
    void displayAgain();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cmdGetListClick();
    void cmdDisplayClick();
    void display(int group);

    MainView& viewer_;
    std::size_t ceiling_;
    GroupListModel* model_ = nullptr;
    QListView* lstGroups = nullptr;
    QPushButton* cmdGetList = nullptr;
    QPushButton* cmdDisplay = nullptr;
    QPushButton* cmdClose = nullptr;
};
