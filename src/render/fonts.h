// The windows' one font family, "MS Sans Serif", at a given size; where the
// system lacks it, the nearest metric match it has.
#pragma once

#include <QFont>

QFont designFont(double points, bool bold);
