/*
 * Derives the main window's places from its outer size: the panel size is rounded first, and the
 * lower row and both button columns are fixed offsets from it.
 */
#include "layout/main_layout.h"

#include <cmath>

MainLayout computeMainLayout(double W, double H)
{
    MainLayout L;
    L.loadLeft = W / 2 - 1387;
    // At the minimum 6315 x 7335, 2392.5 gives a = 2392 and 3157.5 gives b = 3158, so t = 3007 and
    // c1 = 4253.
    L.a = roundHalfEven(H / 2 - 1275);
    L.b = roundHalfEven(W / 2);
    L.t = L.a + 615;
    L.c1 = L.b + 1095;
    L.c2 = L.c1 + 1080;

    L.pic12 = {0, 615, double(L.b), double(L.a)};
    L.pic23 = {double(L.b), 615, double(L.b), double(L.a)};
    L.pic13 = {0, double(L.t), double(L.b), double(L.a)};
    L.picOrbit = {W / 2 - 1950, H - 1970, 3900, 1020};
    L.lblOrbit = {W / 2 - 1950, H - 950, 3900, 255};
    L.lblZoom = {double(L.b), double(L.t), 1095, 255};
    L.sldZoom = {double(L.b + 240), double(L.a + 870), 675, 1815};

    const double c1 = L.c1, c2 = L.c2, t = L.t;
    L.cmdClear = {c1, t, 975, 255};
    L.cmdShow = {c1, t + 255, 975, 255};
    L.cmd3d = {c1, t + 500, 975, 375};
    L.cmdQuick = {c1, t + 875, 975, 495};
    L.cmdGroup = {c1, t + 1370, 975, 495};
    L.chkDistanceMode = {c1, t + 1865, 975, 495};
    L.cmdUp = {c2, t, 855, 375};
    L.cmdDown = {c2, t + 375, 855, 375};
    L.cmdLeft = {c2, t + 750, 855, 375};
    L.cmdRight = {c2, t + 1125, 855, 375};
    L.cmdCenter = {c2, t + 1500, 855, 375};

    // Dividing by 2.0 keeps the half for rounding: b = 3307 gives 1654, where integer division
    // would give 1653.
    L.centreX = roundHalfEven(L.b / 2.0);
    L.centreY = roundHalfEven(L.a / 2.0);
    return L;
}
