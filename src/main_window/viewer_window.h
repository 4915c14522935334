// The main window: the current file, the three projection panels, the drawing
// commands, panning, the point assistant, the layout and the welcome ticker.
//
// It owns the state the other windows read: the current file, the zoom, the
// panel mapping and the panels themselves. They change none of it.
#pragma once

#include "main_window/panel_mapping.h"
#include "main_window/panel_painter.h"
#include "main_window/readout.h"

#include <QMainWindow>
#include <QPointer>

class CaptionButton;
class DrawingSurface;
class GroupWindow;
class LineShape;
class QLabel;
class QMimeData;
class QPushButton;
class QSlider;
class QStatusBar;
class QTimer;
class UserDialogs;
class View3DWindow;

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    // `arguments` are the program's arguments, all of them: the toolkit gets none.
    ViewerWindow(UserDialogs& dialogs, const QStringList& arguments);
    ~ViewerWindow() override;

    const QString& currentFile() const { return strFile; }
    int zoom() const;
    PanelMapping mapping() const;
    Panels panels() const;
    UserDialogs& dialogs() const { return dialogs_; }
    QString statusText() const;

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
    void createControls();
    void placeDesignControls();
    void setTabOrder();
    void connectSignals();
    void startUp(const QStringList& arguments);

    void cmdLoadClick();
    void cmdShowClick();
    void cmdClearClick();
    void cmdQuickClick();
    void cmdGroupClick();
    void cmd3dClick();
    void pan(double upDown, double leftRight);
    void cmdCenterClick();

    void layoutPass();
    void tmrInfoTimer();

    void panelMouseDown(PanelPlane plane, float x, float y);
    void panelMouseMove(PanelPlane plane, float x, float y);
    void panelMouseUp(PanelPlane plane);
    LineShape* measuringLine(PanelPlane plane) const;
    double& horizontalStart(PanelPlane plane);
    double& verticalStart(PanelPlane plane);
    void setStatusText(const std::string& text);
    void setCurrentFile(const QString& path);
    static std::optional<QString> droppedMeshFile(const QMimeData* data);

    UserDialogs& dialogs_;

    // State shared with the other windows and Parts of the program.
    QString strFile;
    double MoveUpDown = 0;
    double MoveLeftRight = 0;
    std::int32_t CentreX = 0;
    std::int32_t CentreY = 0;
    bool blnDistanceMode = false;
    double DstStX = 0, DstStY = 0, DstStZ = 0;
    std::int16_t Ad = 1;
    std::string AdText;

    CaptionButton* cmdLoad = nullptr;
    DrawingSurface* pic12 = nullptr;
    DrawingSurface* pic23 = nullptr;
    DrawingSurface* pic13 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    LineShape* Line1 = nullptr;
    LineShape* Line2 = nullptr;
    LineShape* Line3 = nullptr;
    LineShape* Line4 = nullptr;
    LineShape* Line5 = nullptr;
    LineShape* Line6 = nullptr;
    LineShape* linDist12 = nullptr;
    LineShape* linDist23 = nullptr;
    LineShape* linDist13 = nullptr;
    QLabel* lblZoom = nullptr;
    QSlider* sldZoom = nullptr;
    CaptionButton* cmdClear = nullptr;
    CaptionButton* cmdShow = nullptr;
    CaptionButton* cmd3d = nullptr;
    CaptionButton* cmdQuick = nullptr;
    CaptionButton* cmdGroup = nullptr;
    CaptionButton* chkDistanceMode = nullptr;
    CaptionButton* cmdUp = nullptr;
    CaptionButton* cmdDown = nullptr;
    CaptionButton* cmdLeft = nullptr;
    CaptionButton* cmdRight = nullptr;
    CaptionButton* cmdCenter = nullptr;
    QLabel* picOrbit = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblOrbit = nullptr;
    QStatusBar* sbAssistant = nullptr;
    QLabel* statusLabel_ = nullptr;
    QTimer* tmrInfo = nullptr;

    QPointer<GroupWindow> frmGroups;
    QPointer<View3DWindow> frm3d;
    bool laidOut_ = false;
    QSize laidOutSize_; // the outer size of the last layout pass
    bool inLayout_ = false;
};
