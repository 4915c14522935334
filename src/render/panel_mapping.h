// From model coordinates to a projection panel's twips and back.
//
// A model point (h, v) in a panel's plane ((X, Y) in XY, (Y, Z) in YZ, (X, Z)
// in XZ) lies at x = CentreX - 10 MoveLeftRight - h zoom and
// y = CentreY + 10 MoveUpDown - v zoom, in double precision: the horizontal
// axis grows to the left in every panel, the vertical one upwards. The inverse
// gives the model coordinates that the drawing puts under a panel position.
#pragma once

struct PanelMapping {
    int centreX = 0, centreY = 0;
    double moveLeftRight = 0, moveUpDown = 0;
    int zoom = 1;

    double x(double h) const { return centreX - 10 * moveLeftRight - h * zoom; }
    double y(double v) const { return centreY + 10 * moveUpDown - v * zoom; }
    double h(double x) const { return (centreX - 10 * moveLeftRight - x) / zoom; }
    double v(double y) const { return (centreY - y + 10 * moveUpDown) / zoom; }
};
