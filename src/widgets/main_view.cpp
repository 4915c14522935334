/*
 * Helpers that treat the three panels as a set: their pixel buffers for drawing, one joined
 * picture, and an immediate repaint.
 */
#include "widgets/main_view.h"

#include "widgets/drawing_surface.h"

#include <QPainter>

PanelPictures picturesOf(const Panels& panels)
{
    return {panels[0]->pixels(), panels[1]->pixels(), panels[2]->pixels()};
}

QImage panelsPicture(const Panels& panels)
{
    QRect bounds;
    for (const DrawingSurface* panel : panels)
        bounds = bounds.united(panel->geometry());
    // The size is in device pixels, while the ratio set next keeps painting in widget units:
    // bounds 300 wide at ratio 2 give 600 pixels.
    QImage picture(bounds.size() * panels[0]->devicePixelRatioF(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(panels[0]->devicePixelRatioF());
    // Gaps between the panels show the window colour.
    picture.fill(panels[0]->palette().color(QPalette::Window));
    QPainter painter(&picture);
    // In the order they were made: a later panel lies over an earlier one where they touch.
    for (DrawingSurface* panel : panels)
        painter.drawImage(panel->geometry().topLeft() - bounds.topLeft(), panel->shownPicture());
    return picture;
}

void repaintPanels(const Panels& panels)
{
    for (DrawingSurface* panel : panels)
        panel->repaint();
}
