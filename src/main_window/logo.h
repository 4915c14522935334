#pragma once

#include <QPixmap>

// Our logo, 256 x 64: a strip of mesh over a blue gradient, with the program's name.
QPixmap makeLogo();
