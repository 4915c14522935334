// A drawing panel that keeps its picture.
//
// Commands draw into the panel's own image; paintEvent copies the image and
// lays the line shapes (axis lines, measuring line) on top, and child labels
// sit above both. Clearing touches the image only, so the shapes and labels
// survive it. Positions are twips from the top-left corner (see raster.h for
// the one rule that turns them into pixels). Mouse events are reported in
// twips; the toolkit's implicit grab keeps a drag with the panel where it began.
#pragma once

#include "render/raster.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class DrawingSurface;
class FocusRing;

// A line laid over a surface; it is no part of the picture.
class LineShape : public QObject {
    Q_OBJECT
public:
    LineShape(const QString& name, const QColor& colour, bool visible, DrawingSurface* surface);

    double x1() const { return x1_; }
    double y1() const { return y1_; }
    double x2() const { return x2_; }
    double y2() const { return y2_; }
    void setX1(double x);
    void setY1(double y);
    void setX2(double x);
    void setY2(double y);
    bool isVisible() const { return visible_; }
    void setVisible(bool visible);
    QColor colour() const { return colour_; }

private:
    void changed();

    double x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    QColor colour_;
    bool visible_;
};

class DrawingSurface : public QWidget {
    Q_OBJECT
public:
    DrawingSurface(const QString& name, const QColor& background, QWidget* parent);

    void clear();
    // Commands draw points and segments into these pixels with the raster
    // functions (millions of them: one call each would cost far more), then
    // call update().
    raster::PixelBuffer pixels();

    const QImage& picture() const { return image_; }
    // What the panel shows: picture, lines and labels. The focus is marked
    // just outside the panel, so it is never part of this or of the drawing.
    QImage shownPicture();
    QRgb pixelAtTwips(double x, double y) const;
    QRgb background() const { return background_; }

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, float x, float y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ensureImage();
    void placeRing();

    QImage image_;
    QRgb background_;
    FocusRing* ring_ = nullptr;
};

// Places a widget at a position and size in twips of its parent.
void placeTwips(QWidget* widget, double left, double top, double width, double height);
