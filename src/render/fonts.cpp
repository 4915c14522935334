/*
 * Registers fallback families with Qt once, on the first call, then builds a fresh font for each
 * request.
 */
#include "render/fonts.h"

#include <QStringList>

QFont designFont(double points, bool bold)
{
    static const bool substituted = [] {
        QFont::insertSubstitutions("MS Sans Serif", QStringList{"Liberation Sans", "Arimo", "DejaVu Sans"});
        return true;
    }();
    (void)substituted;
    QFont font("MS Sans Serif");
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}
