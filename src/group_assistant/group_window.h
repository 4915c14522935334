// The group assistant: lists the current file's groups and draws one of them
// in green over the main window's panels. It keeps nothing but its list.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class MainView;

class GroupWindow : public QDialog {
    Q_OBJECT
public:
    // A window of its own, with no owner; it deletes itself when closed.
    explicit GroupWindow(MainView& viewer);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cmdGetListClick();
    void cmdDisplayClick();

    MainView& viewer_;
    QListWidget* lstGroups = nullptr;
    QPushButton* cmdGetList = nullptr;
    QPushButton* cmdDisplay = nullptr;
    QPushButton* cmdClose = nullptr;
};
