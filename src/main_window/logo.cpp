/*
 * Paints the logo in layers, each over the last: gradient, mesh strip, then the name.
 */
#include "main_window/logo.h"

#include <QLinearGradient>
#include <QPainter>

QPixmap makeLogo()
{
    QPixmap logo(256, 64);
    QPainter p(&logo);
    QLinearGradient sky(0, 0, 256, 64);
    sky.setColorAt(0, QColor(40, 40, 120));
    sky.setColorAt(1, QColor(128, 128, 255));
    p.fillRect(logo.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 110), 1));
    for (int i = 0; i < 9; ++i) {
        // Odd columns shift by 10 so that neighbours join: column 0 draws its lower edge from (8,
        // 54) to (22, 44), and column 1 goes on from there to (36, 54).
        const double x = 8 + i * 14, lift = (i % 2) * 10;
        p.drawLine(QPointF(x, 54 - lift), QPointF(x + 14, 44 + lift));
        p.drawLine(QPointF(x, 54 - lift), QPointF(x, 14 + lift));
        p.drawLine(QPointF(x, 14 + lift), QPointF(x + 14, 24 - lift));
    }
    p.setPen(Qt::white);
    QFont name("DejaVu Sans");
    name.setPixelSize(26);
    name.setBold(true);
    p.setFont(name);
    p.drawText(QRect(132, 0, 120, 64), Qt::AlignCenter, "Tessaro");
    return logo;
}
