/*
 * Keeps a picture in an image of the widget's size and paints it with the line shapes over it.
 * Drawing code writes to the image through pixels(), and the screen follows at the next update or
 * repaint. Line shapes are child objects that ask their surface to repaint when they change,
 * leaving the image alone. The focus mark is a sibling widget, so the surface has to move, stack
 * and show it itself.
 */
#include "widgets/drawing_surface.h"

#include "render/panel_overlay.h"
#include "render/picture.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

float twipsOf(qreal pixels) { return static_cast<float>(pixels * raster::kTwipsPerPixel); }

} // namespace

// A one-pixel dotted frame around a surface, on its parent and below it: a
// mark drawn on the surface itself would cover the picture's edge pixels.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* parent) : QWidget(parent)
    {
        // The ring lies partly in the parent's area, so clicks on it go through to what is
        // beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 0, Qt::DotLine));
        // drawRect with a one-pixel pen covers one pixel more than the width and height given, so
        // both are cut by one to keep the right and bottom edges inside.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

LineShape::LineShape(const QString& name, const QColor& colour, bool visible, DrawingSurface* surface)
    : QObject(surface), colour_(colour), visible_(visible)
{
    setObjectName(name);
}

void LineShape::changed()
{
    // The constructor made the surface this object's parent; update() only schedules a repaint, so
    // several changes in a row can share one.
    if (auto* surface = qobject_cast<QWidget*>(parent()))
        surface->update();
}

void LineShape::setX1(double x)
{
    x1_ = x;
    changed();
}

void LineShape::setY1(double y)
{
    y1_ = y;
    changed();
}

void LineShape::setX2(double x)
{
    x2_ = x;
    changed();
}

void LineShape::setY2(double y)
{
    y2_ = y;
    changed();
}

void LineShape::setVisible(bool visible)
{
    visible_ = visible;
    changed();
}

DrawingSurface::DrawingSurface(const QString& name, const QColor& background, QWidget* parent)
    : QWidget(parent), background_(background.rgb())
{
    setObjectName(name);
    // Qt skips erasing the background, so paintEvent must cover the whole widget; the image does,
    // being of the same size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves are reported with no button held as well, and mouseMove then carries an empty button
    // set.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // A surface without a parent has no ring, which is why placeRing tests for it.
    if (parent)
        ring_ = new FocusRing(parent);
}

void DrawingSurface::placeRing()
{
    if (!ring_)
        return;
    // One pixel larger on each side: a panel 266 pixels wide at x 48 gets a ring 268 wide at x 47.
    ring_->setGeometry(geometry().adjusted(-1, -1, 1, 1));
    ring_->stackUnder(this);
    // Run again on focus, move, size, show and hide events, as the ring does not follow the panel
    // by itself.
    ring_->setVisible(isVisible() && hasFocus());
}

void DrawingSurface::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    placeRing();
}

void DrawingSurface::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    placeRing();
}

void DrawingSurface::moveEvent(QMoveEvent*) { placeRing(); }
void DrawingSurface::showEvent(QShowEvent*) { placeRing(); }
void DrawingSurface::hideEvent(QHideEvent*) { placeRing(); }

// The picture follows the widget's size; a new size starts on the background.
void DrawingSurface::ensureImage()
{
    // A matching size leaves the picture untouched, so calling this before each use is cheap; a
    // resize discards what was drawn.
    if (image_.size() == size())
        return;
    image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(background_);
}

void DrawingSurface::clear()
{
    ensureImage();
    image_.fill(background_);
    update();
}

raster::PixelBuffer DrawingSurface::pixels()
{
    ensureImage();
    return pixelsOf(image_);
}

QRgb DrawingSurface::pixelAtTwips(double x, double y) const
{
    const QPoint at(raster::pixelIndex(x), raster::pixelIndex(y));
    // Points outside the picture, or asked for before any image exists, give the background
    // colour.
    return image_.valid(at) ? image_.pixel(at) : background_;
}

void DrawingSurface::paintEvent(QPaintEvent*)
{
    ensureImage();
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
    // Only direct children count, and they come in the order they were made, so a later line is
    // painted over an earlier one.
    for (const LineShape* line : findChildren<LineShape*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!line->isVisible())
            continue;
        paintOverlayLine(painter, line->colour(), line->x1(), line->y1(), line->x2(), line->y2());
    }
}

QImage DrawingSurface::shownPicture() { return grab().toImage(); }

void DrawingSurface::resizeEvent(QResizeEvent*)
{
    ensureImage();
    placeRing();
}

void DrawingSurface::mousePressEvent(QMouseEvent* event)
{
    // The base handler is not called: it would ignore the event and hand the press on to the
    // parent.
    emit mouseDown(event->button(), event->modifiers(), twipsOf(event->position().x()),
                   twipsOf(event->position().y()));
}

void DrawingSurface::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMove(event->buttons(), event->modifiers(), twipsOf(event->position().x()),
                   twipsOf(event->position().y()));
}

void DrawingSurface::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouseUp(event->button(), event->modifiers(), twipsOf(event->position().x()),
                 twipsOf(event->position().y()));
}

void placeTwips(QWidget* widget, double left, double top, double width, double height)
{
    widget->setGeometry(pixelRect(left, top, width, height));
}
