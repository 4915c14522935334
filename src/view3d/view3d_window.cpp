/*
 * Steers and draws the wireframe: slider moves and mouse drags set pitch, yaw and zoom, and Draw
 * reads the file through a CommandRunner into a sink that projects onto the surface's pixels.
 * Pitch and yaw redraw from valueChanged but zoom redraws from clicked, so setting the zoom in
 * code draws nothing by itself. A drag is measured from the press position kept by pic3DMouseDown
 * to the release handled by pic3DMouseUp. The controls must exist before connectSignals, which
 * uses their pointers.
 */
#include "view3d/view3d_window.h"

#include "render/constants.h"
#include "render/fonts.h"
#include "render/oblique_painter.h"
#include "layout/rounding.h"
#include "view3d/drag_steps.h"
#include "desktop/command_runner.h"
#include "widgets/drawing_surface.h"
#include "widgets/main_view.h"
#include "desktop/user_dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>

void ClickSlider::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    QSlider::mousePressEvent(event);
}

void ClickSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class finishes its own release handling first, so the slots of clicked find the
    // slider's final value and state.
    QSlider::mouseReleaseEvent(event);
    if (pressed_) {
        // Cleared before the signal, because its slot reads a whole file; a release without a
        // press before it emits nothing.
        pressed_ = false;
        emit clicked();
    }
}

View3DWindow::View3DWindow(MainView& viewer) : QWidget(nullptr), viewer_(viewer)
{
    setObjectName("frm3d");
    setWindowTitle("3D View - Tessaro");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Closing deletes the window, so it must be made with new, and a plain pointer kept elsewhere
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(raster::pixelExtent(5625), raster::pixelExtent(6285));
    createControls();
    connectSignals();

    // Load: the main zoom is copied once; a chosen file is drawn at once, uncleared.
    sldZoom->setValue(viewer_.zoom());
    // Without this test, opening the window with no file would raise the runner's message box,
    // since Draw does not check the name itself.
    if (!viewer_.currentFile().isEmpty())
        Draw();
}

void View3DWindow::createControls()
{
    pic3D = new DrawingSurface("pic3D", kSurfaceBackground, this);
    placeTwips(pic3D, 730, 420, 4000, 4000);
    pic3D->setCursor(Qt::CrossCursor);
    pic3D->setAccessibleName("3D view");

    // Shared set-up for the three sliders. It runs before any signal is connected, so values
    // adjusted by setRange cause no drawing.
    const auto makeSlider = [this](QSlider* slider, const char* name, int minimum, int maximum, int ticks) {
        slider->setObjectName(name);
        slider->setRange(minimum, maximum);
        slider->setSingleStep(1);
        slider->setPageStep(5);
        slider->setTickInterval(ticks);
        slider->setTickPosition(QSlider::TicksBelow);
        if (slider->orientation() == Qt::Vertical)
            slider->setInvertedAppearance(true); // the smallest value at the top
        return slider;
    };
    Slider1 = makeSlider(new QSlider(Qt::Vertical, this), "Slider1", 0, 10, 1);
    Slider1->setAccessibleName("Pitch");
    placeTwips(Slider1, 4800, 1080, 675, 3255);
    // The cast back is valid because makeSlider returns the very object it was given, here a
    // ClickSlider.
    sldZoom = static_cast<ClickSlider*>(makeSlider(new ClickSlider(Qt::Vertical, this), "sldZoom", 1, 500, 50));
    sldZoom->setAccessibleName("Zoom factor");
    placeTwips(sldZoom, 120, 1080, 555, 3255);
    Slider2 = makeSlider(new QSlider(Qt::Horizontal, this), "Slider2", -10, 10, 1);
    Slider2->setAccessibleName("Yaw");
    placeTwips(Slider2, 720, 4560, 3975, 495);

    const auto makeLabel = [this](const char* name, const char* text, double left, double top, double width,
                                  double height) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        placeTwips(label, left, top, width, height);
        return label;
    };
    makeLabel("Label1", "Pitch", 4800, 720, 615, 255)->setFont(designFont(8.25, true));
    makeLabel("Label5", "Zoom factor", 0, 480, 615, 495)->setFont(designFont(8.25, true));
    makeLabel("Label2", "Yaw", 720, 5160, 3975, 255)->setFont(designFont(8.25, true));
    makeLabel("Label3",
              "Hold left mouse button on the field and move mouse to rotate or hold right button and move "
              "up/down to zoom.",
              240, 5520, 5175, 615)
        ->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblWait = makeLabel("lblWait", "Wait for mesh to be drawn...", 120, 120, 5175, 255);
    lblWait->hide();

    // Hidden buttons whose click actions are the draw and clear operations.
    cmdDraw = new QPushButton("DRAW", this);
    cmdDraw->setObjectName("cmdDraw");
    cmdClose = new QPushButton("CLEAR", this);
    cmdClose->setObjectName("cmdClose");
    for (QPushButton* hidden : {cmdDraw, cmdClose}) {
        hidden->setFont(designFont(9.75, true));
        hidden->hide();
    }
    placeTwips(cmdDraw, 4560, 4800, 975, 375);
    placeTwips(cmdClose, 4560, 5160, 960, 375);

    setTabOrder(pic3D, Slider1);
    setTabOrder(Slider1, sldZoom);
    setTabOrder(sldZoom, Slider2);
}

void View3DWindow::connectSignals()
{
    connect(new QShortcut(QKeySequence::Copy, this), &QShortcut::activated, this,
            [this] { QGuiApplication::clipboard()->setImage(pic3D->shownPicture()); });
    connect(cmdDraw, &QPushButton::clicked, this, &View3DWindow::Draw);
    connect(cmdClose, &QPushButton::clicked, this, &View3DWindow::Clear);
    // The factor is stored before Draw, which builds its projection from it: slider value 7 gives
    // a pitch of 0.7. Clear comes first because Draw adds to whatever the surface already holds.
    connect(Slider1, &QSlider::valueChanged, this, [this](int value) {
        intPitch = oblique::factorFor(value);
        Clear();
        Draw();
    });
    connect(Slider2, &QSlider::valueChanged, this, [this](int value) {
        intYaw = oblique::factorFor(value);
        Clear();
        Draw();
    });
    // Answers clicked, not valueChanged, so a drag of the handle costs one file read at its end
    // and not one for each value passed.
    connect(sldZoom, &ClickSlider::clicked, this, [this] {
        Clear();
        Draw();
    });
    // The button is dropped here: a press of any button sets a new starting point for the drag.
    connect(pic3D, &DrawingSurface::mouseDown, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, float x, float y) { pic3DMouseDown(x, y); });
    connect(pic3D, &DrawingSurface::mouseUp, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, float x, float y) { pic3DMouseUp(button, x, y); });
}

void View3DWindow::Clear() { pic3D->clear(); }

void View3DWindow::Draw()
{
    lblWait->show();
    // Painted now: the read that follows does not return to the event loop.
    lblWait->repaint();
    // The table and reader last for one draw. Only the split balance outlives them, which lets one
    // read's timing guide the next.
    mesh::VertexTable table(kObliqueTableSize);
    // The slider value and both factors are taken now, so they must be set before Draw is called.
    ObliqueSink sink(pic3D->pixels(), oblique::Projection{sldZoom->value(), intPitch, intYaw}, kEdgeColour);
    mesh::MeshGroupReader reader(&table);
    reader.setSplitBalance(&splitBalance_);
    // The callback puts the finished or partial picture on the screen before the runner opens a
    // fault's message box.
    CommandRunner(viewer_.dialogs())
        .run(this, viewer_.currentFile(), reader, sink, Ending::Beep, [this] { pic3D->repaint(); });
    lblWait->hide();
}

void View3DWindow::pic3DMouseDown(float x, float y)
{
    // The start is rounded to whole twips, while the release position is used as it comes.
    intStMouseX = static_cast<std::int16_t>(roundHalfEven(x));
    intStMouseY = static_cast<std::int16_t>(roundHalfEven(y));
}

void View3DWindow::pic3DMouseUp(Qt::MouseButton button, float x, float y)
{
    using namespace view3d;
    // Vertical movement turns the pitch and horizontal movement the yaw. Pressed at y 1000 and
    // released at y 1900, 900 / 400 is 2.25, so 2 steps: pitch slider 3 becomes 5. Rounding goes
    // downwards, so 100 twips down gives 0 steps but 100 twips up gives -1. A drag that changes
    // both sliders draws twice.
    if (button == Qt::LeftButton) {
        // Each slider redraws from its own change action, and only when its value changes.
        Slider1->setValue(draggedValue(Slider1->value(), dragSteps(y - intStMouseY, kRotateStepTwips),
                                       Slider1->minimum(), Slider1->maximum()));
        Slider2->setValue(draggedValue(Slider2->value(), dragSteps(x - intStMouseX, kRotateStepTwips),
                                       Slider2->minimum(), Slider2->maximum()));
    } else if (button == Qt::RightButton) {
        sldZoom->setValue(draggedValue(sldZoom->value(), dragSteps(y - intStMouseY, kZoomStepTwips),
                                       sldZoom->minimum(), sldZoom->maximum()));
        // Setting the zoom emits no clicked, so the redraw is asked for here, and it happens even
        // when the value stayed the same.
        Clear();
        Draw();
    }
}
