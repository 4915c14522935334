// The main window: the current file, the three projection panels, the drawing
// commands, panning, the point assistant, the layout and the welcome ticker.
//
// It owns the state the other windows read through MainView: the current
// file, the zoom, the panel mapping and the panels themselves. They change
// none of it.
#pragma once

#include "main_window/main_controls.h"
#include "main_window/readout.h"
#include "mesh/split_balance.h"
#include "desktop/command_runner.h"
#include "widgets/main_view.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

class DistanceMeasure;
class ElidedText;
class FileFollower;
class GroupWindow;
class QLabel;
class QMimeData;
class QTimer;
class View3DWindow;
class WelcomeTicker;

class ViewerWindow : public QMainWindow, public MainView {
    Q_OBJECT
    enum class PanelCommand { Show, Quick, Display };

public:
    // `arguments` are the program's arguments, all of them: the toolkit gets none.
    ViewerWindow(UserDialogs& dialogs, const QStringList& arguments);
    ~ViewerWindow() override;

    const QString& currentFile() const override { return strFile; }
    int zoom() const override;
    PanelMapping mapping() const override;
    Panels panels() const override;
    UserDialogs& dialogs() const override { return dialogs_; }
    QString statusText() const;
    // With --watch: what the status bar says of the followed file; empty otherwise.
    QString followText() const;
    void groupDisplayed() override;

    // Pan captions, clearing of the panels, axis lines at the drawing origin.
    void ButtonsCapt();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectSignals();
    void startUp(const QStringList& arguments);

    void cmdLoadClick();
    void cmdShowClick();
    void cmdClearClick();
    void cmdQuickClick();
    void showPoints();
    void quickDraw();
    void follow(const QString& path);
    void followedFileChanged();
    void setFollowText(const QString& text, bool urgent = false);
    void panelsDrew(PanelCommand command);
    void cmdGroupClick();
    void cmd3dClick();
    void pan(double upDown, double leftRight);
    void cmdCenterClick();
    void drawPanels(mesh::MeshGroupReader& reader, mesh::MeshSink& sink, Ending ending);

    void layoutPass();

    void panelMouseDown(PanelPlane plane, float x, float y);
    void panelMouseMove(PanelPlane plane, float x, float y);
    void panelMouseUp(PanelPlane plane);
    void setStatusText(const std::string& text);
    void setCurrentFile(const QString& path);
    static std::optional<QString> droppedMeshFile(const QMimeData* data);

    UserDialogs& dialogs_;
    MainWindowControls c_;
    std::unique_ptr<DistanceMeasure> measure_;
    WelcomeTicker* ticker_ = nullptr;

    // State shared with the other windows and Parts of the program.
    QString strFile;
    double MoveUpDown = 0;
    double MoveLeftRight = 0;
    std::int32_t CentreX = 0;
    std::int32_t CentreY = 0;

    // Where Show and Quick draw cut a file read in two parts, each learnt from its last runs.
    mesh::SplitBalance showBalance_;
    mesh::SplitBalance quickBalance_;

    // With --watch: the followed file, and the commands that drew what the
    // panels show (or showed before their last clearing), in order, to draw
    // it again on a change.
    std::vector<PanelCommand> panelCommands_;
    bool panelsCleared_ = false;
    bool following_ = false;
    std::unique_ptr<FileFollower> follower_;
    ElidedText* lblFollow_ = nullptr;
    QTimer* followLater_ = nullptr; // a change that came while a command or box was up

    QPointer<GroupWindow> frmGroups;
    QPointer<View3DWindow> frm3d;
    bool laidOut_ = false;
    QSize laidOutSize_; // the outer size of the last layout pass
    bool inLayout_ = false;
};
