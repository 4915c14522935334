// What the group and 3D windows read of the main window, each time they use
// it. They change none of it; through this they need no main window header.
#pragma once

#include "render/panel_mapping.h"
#include "render/panel_painter.h"

#include <QImage>
#include <QString>

#include <array>

class DrawingSurface;
class UserDialogs;

using Panels = std::array<DrawingSurface*, 3>; // pic12 (XY), pic23 (YZ), pic13 (XZ)

PanelPictures picturesOf(const Panels& panels);
// The three panels as one picture, in their places, as the window shows them.
QImage panelsPicture(const Panels& panels);
// Paints the panels now: a fault's box may follow, and the drawing so far
// must be on the screen while it is up.
void repaintPanels(const Panels& panels);

class MainView {
public:
    virtual ~MainView() = default;
    virtual const QString& currentFile() const = 0;
    virtual int zoom() const = 0;
    virtual PanelMapping mapping() const = 0;
    virtual Panels panels() const = 0;
    virtual UserDialogs& dialogs() const = 0;
    // The group window drew its group over the panels.
    virtual void groupDisplayed() {}
};
