/*
 * Paints a panel's axis lines and caption, taking positions in twips and turning them into whole
 * pixels first. Both the lines and the caption box go through raster's pixel rounding, so they
 * land on the same grid.
 */
#include "render/panel_overlay.h"

#include "render/fonts.h"
#include "render/raster.h"

#include <QPainter>

QRect pixelRect(double left, double top, double width, double height)
{
    return QRect(raster::pixelIndex(left), raster::pixelIndex(top), raster::pixelExtent(width),
                 raster::pixelExtent(height));
}

namespace {

QPointF pixelCentre(double x, double y) { return {raster::pixelIndex(x) + 0.5, raster::pixelIndex(y) + 0.5}; }

} // namespace

void paintOverlayLine(QPainter& painter, const QColor& colour, double x1, double y1, double x2, double y2)
{
    // Width 0 is Qt's cosmetic pen, one pixel wide under any painter scaling.
    painter.setPen(QPen(colour, 0));
    const QPointF from = pixelCentre(x1, y1);
    const QPointF to = pixelCentre(x2, y2);
    // Ends in the same pixel would make a line of no length, so that pixel is drawn as a point.
    if (from == to)
        painter.drawPoint(from);
    else
        painter.drawLine(from, to);
}

QRect panelCaptionRect() { return pixelRect(0, 0, 255, 255); }

QFont panelCaptionFont() { return designFont(8.25, true); }

void paintPanelCaption(QPainter& painter, const QString& caption)
{
    // A label paints its text with these, in its own box.
    painter.setFont(panelCaptionFont());
    painter.setPen(Qt::white);
    painter.drawText(panelCaptionRect(), Qt::AlignLeft | Qt::AlignVCenter, caption);
}
