// The main window's controls: what each one is and where the design puts it.
// The window builds them once and owns them through its widget tree; its
// behaviour lives in ViewerWindow.
#pragma once

#include "layout/main_layout.h"

class CaptionButton;
class DrawingSurface;
class LineShape;
class QLabel;
class QMainWindow;
class QSlider;
class QStatusBar;
class QWidget;

struct MainWindowControls {
    QWidget* client = nullptr; // the window's background, under every control
    CaptionButton* cmdLoad = nullptr;
    DrawingSurface* pic12 = nullptr;
    DrawingSurface* pic23 = nullptr;
    DrawingSurface* pic13 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    LineShape* Line1 = nullptr; // pic12: vertical, horizontal
    LineShape* Line2 = nullptr;
    LineShape* Line4 = nullptr; // pic23
    LineShape* Line3 = nullptr;
    LineShape* Line5 = nullptr; // pic13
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
    QLabel* statusText = nullptr; // the status bar's one text
};

// Creates every control in `window` with its design settings, places and tab
// order, and gives the keyboard focus to Load file.
MainWindowControls createMainWindowControls(QMainWindow* window);

// Moves and sizes the controls that the layout pass places.
void placeMainLayout(const MainWindowControls& c, const MainLayout& layout);
