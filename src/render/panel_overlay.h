// What a projection panel shows over its picture: the axis lines and the
// caption in its top-left corner. The viewer's panels and the pictures of
// tessaro-render paint both through these, so the two agree pixel for pixel.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <array>

class QPainter;

// XY, YZ, XZ
inline const std::array<const char*, 3> kPanelCaptions = {"XY", "YZ", "XZ"};

// Where a control placed at twips (left, top, width, height) lies in pixels.
QRect pixelRect(double left, double top, double width, double height);

// A one-pixel line between the pixels holding two positions in twips.
void paintOverlayLine(QPainter& painter, const QColor& colour, double x1, double y1, double x2, double y2);

// The caption box of the panel's top-left corner, in the panel's pixels.
QRect panelCaptionRect();
QFont panelCaptionFont();
// The caption as the panel's label shows it: white, bold, left and centred
// vertically in its box.
void paintPanelCaption(QPainter& painter, const QString& caption);
