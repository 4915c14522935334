/*
 * Paints one line of text, working out the shortened form from the present width at each call, so
 * a resize leaves nothing stale to refresh.
 */
#include "widgets/elided_text.h"

#include <QPainter>

ElidedText::ElidedText(QWidget* parent) : QWidget(parent) {}

void ElidedText::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setToolTip(text);
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QString ElidedText::shown() const { return fontMetrics().elidedText(text_, Qt::ElideMiddle, width()); }

QSize ElidedText::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height()};
}

QSize ElidedText::minimumSizeHint() const
{
    // Room for a letter, the ellipsis and a letter, so a layout may shrink the widget far below
    // its full text.
    return {fontMetrics().horizontalAdvance(QStringLiteral("A\u2026Z")), fontMetrics().height()};
}

void ElidedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown());
}
