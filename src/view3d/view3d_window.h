// The 3D view: the whole mesh as an oblique wireframe on a fixed surface,
// steered by pitch, yaw and zoom sliders and by mouse drags on the surface.
// Every redraw clears the surface and reads the file again.
#pragma once

#include "mesh/split_balance.h"

#include <QSlider>
#include <QWidget>

#include <cstdint>

class DrawingSurface;
class QLabel;
class QPushButton;
class MainView;

// A slider that reports a press and release on it, wherever it was pressed.
class ClickSlider : public QSlider {
    Q_OBJECT
public:
    using QSlider::QSlider;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

class View3DWindow : public QWidget {
    Q_OBJECT
public:
    // Loads the window: copies the main zoom and draws the current file, if any.
    explicit View3DWindow(MainView& viewer);

    float pitchFactor() const { return intPitch; }
    float yawFactor() const { return intYaw; }

    void Clear();
    void Draw();

private:
    void createControls();
    void connectSignals();
    void pic3DMouseDown(float x, float y);
    void pic3DMouseUp(Qt::MouseButton button, float x, float y);

    MainView& viewer_;
    float intPitch = 0;
    float intYaw = 0;
    std::int16_t intStMouseX = 0;
    std::int16_t intStMouseY = 0;
    // Redraws come in runs (a drag, a slider): each cuts a file read in two
    // parts where the last one's parts would have ended together.
    mesh::SplitBalance splitBalance_;

    DrawingSurface* pic3D = nullptr;
    QSlider* Slider1 = nullptr;
    QSlider* Slider2 = nullptr;
    ClickSlider* sldZoom = nullptr;
    QLabel* lblWait = nullptr;
    QPushButton* cmdDraw = nullptr;
    QPushButton* cmdClose = nullptr;
};
