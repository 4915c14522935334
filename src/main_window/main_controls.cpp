/*
 * Builds the main window's widgets and later moves them. createMainWindowControls makes the client
 * background first, since it is the parent of the panels, commands and logo, then creates each
 * group with its settings, and last applies the opening places and the tab order. The result is a
 * struct of plain pointers. placeMainLayout overwrites the opening places from a computed
 * MainLayout, so it needs a struct that createMainWindowControls has filled. Places are in twips,
 * and the raster functions turn them into pixels.
 */
#include "main_window/main_controls.h"

#include "main_window/logo.h"
#include "main_window/readout.h"
#include "main_window/ticker.h"
#include "render/constants.h"
#include "render/fonts.h"
#include "render/panel_overlay.h"
#include "widgets/caption_button.h"
#include "widgets/drawing_surface.h"

#include <QLabel>
#include <QMainWindow>
#include <QSlider>
#include <QStatusBar>

namespace {

// Returns the panel and hands its caption back through `label`. The caption is a child of the
// panel, so it moves with it and needs no place in the layout.
DrawingSurface* makePanel(QWidget* client, const char* name, const char* caption, const char* accessibleName,
                          QLabel*& label)
{
    auto* panel = new DrawingSurface(name, kSurfaceBackground, client);
    panel->setAccessibleName(accessibleName);
    label = new QLabel(caption, panel);
    label->setFont(panelCaptionFont());
    QPalette white = label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(white);
    label->setGeometry(panelCaptionRect());
    // Without this the caption would take the presses and moves made over it, and the panel
    // beneath would miss them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return panel;
}

void setEnds(LineShape* line, double x1, double y1, double x2, double y2)
{
    line->setX1(x1);
    line->setY1(y1);
    line->setX2(x2);
    line->setY2(y2);
}

void createPanels(MainWindowControls& c)
{
    c.pic12 = makePanel(c.client, "pic12", kPanelCaptions[0], "XY projection", c.Label1);
    c.pic23 = makePanel(c.client, "pic23", kPanelCaptions[1], "YZ projection", c.Label3);
    c.pic13 = makePanel(c.client, "pic13", kPanelCaptions[2], "XZ projection", c.Label4);
    c.Label1->setObjectName("Label1");
    c.Label3->setObjectName("Label3");
    c.Label4->setObjectName("Label4");

    // Axis lines keep the toolkit's default line colour; the measuring lines start hidden.
    const QColor measure = QColor::fromRgb(kMeasureColour);
    c.Line1 = new LineShape("Line1", Qt::black, true, c.pic12);
    c.Line2 = new LineShape("Line2", Qt::black, true, c.pic12);
    c.linDist12 = new LineShape("linDist12", measure, false, c.pic12);
    c.Line4 = new LineShape("Line4", Qt::black, true, c.pic23);
    c.Line3 = new LineShape("Line3", Qt::black, true, c.pic23);
    c.linDist23 = new LineShape("linDist23", measure, false, c.pic23);
    c.Line5 = new LineShape("Line5", Qt::black, true, c.pic13);
    c.Line6 = new LineShape("Line6", Qt::black, true, c.pic13);
    c.linDist13 = new LineShape("linDist13", measure, false, c.pic13);
    // The opening panels are 3000 by 3000, so 1500 puts each axis line through the middle;
    // placeMainLayout later moves only the far ends.
    for (LineShape* vertical : {c.Line1, c.Line4, c.Line5})
        setEnds(vertical, 1500, 0, 1500, 3000);
    for (LineShape* horizontal : {c.Line2, c.Line3, c.Line6})
        setEnds(horizontal, 0, 1500, 3000, 1500);
    // Starting ends only: DistanceMeasure::press() sets all four coordinates before it makes a
    // line visible.
    setEnds(c.linDist12, 840, 840, 840, 2400);
    setEnds(c.linDist23, 600, 840, 600, 2400);
    setEnds(c.linDist13, 840, 600, 840, 2160);
}

void createCommands(MainWindowControls& c)
{
    c.lblZoom = new QLabel("Zoom factor", c.client);
    c.lblZoom->setObjectName("lblZoom");
    c.lblZoom->setAlignment(Qt::AlignCenter);
    c.lblZoom->setFont(designFont(8.25, true));

    c.sldZoom = new QSlider(Qt::Vertical, c.client);
    c.sldZoom->setObjectName("sldZoom");
    c.sldZoom->setAccessibleName("Zoom factor");
    c.sldZoom->setRange(1, 500);
    c.sldZoom->setValue(1);
    c.sldZoom->setSingleStep(1);
    c.sldZoom->setPageStep(5);
    c.sldZoom->setTickInterval(50);
    c.sldZoom->setTickPosition(QSlider::TicksRight);
    c.sldZoom->setInvertedAppearance(true); // the smallest zoom at the top

    // The last argument is the mnemonic. The letters differ from each other and from the L of Load
    // file, since a shared letter would make the shortcut ambiguous.
    c.cmdClear = new CaptionButton("cmdClear", "Clear", c.client, 'C');
    c.cmdShow = new CaptionButton("cmdShow", "Show", c.client, 'S');
    c.cmdShow->setFont(designFont(9.75, false));
    c.cmdShow->setToolTip("Draws mesh.");
    c.cmd3d = new CaptionButton("cmd3d", "Draw 3D", c.client, 'D');
    c.cmdQuick = new CaptionButton("cmdQuick", "Quick draw", c.client, 'Q');
    c.cmdQuick->setFont(designFont(8.25, true));
    c.cmdGroup = new CaptionButton("cmdGroup", "Group assistant", c.client, 'G');
    c.chkDistanceMode = new CaptionButton("chkDistanceMode", "Measure distance", c.client, 'M');
    // Checkable, so the button stays down after a click and its state can hold the mode.
    c.chkDistanceMode->setCheckable(true);
    c.cmdUp = new CaptionButton("cmdUp", "UP [0]", c.client);
    c.cmdDown = new CaptionButton("cmdDown", "DWN [0]", c.client);
    c.cmdLeft = new CaptionButton("cmdLeft", "LFT [0]", c.client);
    c.cmdRight = new CaptionButton("cmdRight", "RHT [0]", c.client);
    c.cmdCenter = new CaptionButton("cmdCenter", "CNT", c.client);
    c.cmdCenter->setAccessibleDescription("Pan back to the centre");
}

void createLogoAndStatus(QMainWindow* window, MainWindowControls& c)
{
    c.picOrbit = new QLabel(c.client);
    c.picOrbit->setObjectName("picOrbit");
    c.picOrbit->setAccessibleName("Tessaro logo");
    c.picOrbit->setPixmap(makeLogo());
    c.picOrbit->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    c.picOrbit->setLineWidth(2);
    c.picOrbit->setCursor(Qt::CrossCursor);
    // A label takes no keyboard focus by default; this lets Tab reach the logo, which
    // setTabOrder() puts between Quick draw and Group assistant.
    c.picOrbit->setFocusPolicy(Qt::TabFocus);
    c.Label2 = new QLabel("Label2", c.picOrbit);
    c.Label2->setObjectName("Label2");
    placeTwips(c.Label2, 0, 960, 3855, 15);

    c.lblOrbit = new QLabel(kWebAddress, c.client);
    c.lblOrbit->setObjectName("lblOrbit");
    c.lblOrbit->setAlignment(Qt::AlignCenter);

    // The status bar belongs to the window, not the client, so the client's direct children do not
    // include it.
    c.sbAssistant = new QStatusBar(window);
    c.sbAssistant->setObjectName("sbAssistant");
    c.sbAssistant->setSizeGripEnabled(false);
    c.sbAssistant->setFixedHeight(raster::pixelExtent(255));
    c.statusText = new QLabel(kIdlePrompt, c.sbAssistant);
    c.sbAssistant->addWidget(c.statusText, 1);
    window->setStatusBar(c.sbAssistant);
}

// Places for the opening size. placeMainLayout replaces most of them, but the top and size of
// cmdLoad come from here alone.
void placeDesign(QMainWindow* window, const MainWindowControls& c)
{
    window->resize(raster::pixelExtent(kDesignWidth), raster::pixelExtent(kDesignHeight));
    placeTwips(c.cmdLoad, 1920, 0, 2775, 615);
    placeTwips(c.pic12, 240, 960, 3000, 3000);
    placeTwips(c.pic23, 3360, 960, 3000, 3000);
    placeTwips(c.pic13, 240, 4080, 3000, 3000);
    placeTwips(c.lblZoom, 3360, 4200, 1095, 255);
    placeTwips(c.sldZoom, 3600, 4440, 675, 1815);
    placeTwips(c.cmdClear, 4560, 4080, 975, 255);
    placeTwips(c.cmdShow, 4560, 4320, 975, 255);
    placeTwips(c.cmd3d, 4560, 4560, 975, 375);
    placeTwips(c.cmdQuick, 4560, 4920, 975, 495);
    placeTwips(c.cmdGroup, 4560, 5400, 975, 495);
    placeTwips(c.chkDistanceMode, 4560, 5880, 975, 495);
    placeTwips(c.cmdUp, 5640, 4080, 855, 375);
    placeTwips(c.cmdDown, 5640, 4440, 855, 375);
    placeTwips(c.cmdLeft, 5640, 4800, 855, 375);
    placeTwips(c.cmdRight, 5640, 5160, 855, 375);
    placeTwips(c.cmdCenter, 5640, 5520, 855, 375);
    placeTwips(c.picOrbit, 1440, 7150, 3900, 1020);
    placeTwips(c.lblOrbit, 1440, 8160, 3900, 255);
}

void setTabOrder(const MainWindowControls& c)
{
    QWidget* const order[] = {c.cmdLoad,  c.pic12,    c.pic23,           c.pic13, c.sldZoom, c.cmdShow,
                              c.cmdClear, c.cmd3d,    c.cmdQuick,        c.picOrbit, c.cmdGroup,
                              c.chkDistanceMode,      c.cmdUp,           c.cmdDown, c.cmdLeft, c.cmdRight,
                              c.cmdCenter};
    // Each call puts one widget right after another, so the pairs must run front to back to form a
    // single chain: 17 controls take 16 calls.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    c.cmdLoad->setFocus();
}

} // namespace

MainWindowControls createMainWindowControls(QMainWindow* window)
{
    MainWindowControls c;
    c.client = new QWidget(window);
    c.client->setObjectName("client");
    c.client->setMouseTracking(true);
    window->setCentralWidget(c.client);
    // Children that set no font of their own inherit this one.
    window->setFont(designFont(8.25, false));

    c.cmdLoad = new CaptionButton("cmdLoad", "Load file", c.client, 'L');
    createPanels(c);
    createCommands(c);
    createLogoAndStatus(window, c);
    // Controls keep their pointer moves: only the bare background shows the idle prompt.
    for (QWidget* control : c.client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        control->setAttribute(Qt::WA_NoMousePropagation);
    placeDesign(window, c);
    setTabOrder(c);
    return c;
}

void placeMainLayout(const MainWindowControls& c, const MainLayout& L)
{
    const auto place = [](QWidget* w, const Place& p) { placeTwips(w, p.left, p.top, p.width, p.height); };
    // Only the left edge follows the window width; the current y is passed back so the top stays.
    c.cmdLoad->move(raster::pixelIndex(L.loadLeft), c.cmdLoad->y());
    place(c.pic12, L.pic12);
    // The far end of each axis line follows the panel's new height or width; its offset across the
    // panel is not touched here.
    c.Line1->setY2(L.a);
    c.Line2->setX2(L.b);
    place(c.pic23, L.pic23);
    c.Line4->setY2(L.a);
    c.Line3->setX2(L.b);
    place(c.pic13, L.pic13);
    c.Line5->setY2(L.a);
    c.Line6->setX2(L.b);
    // Only left and top of this place are used; adjustSize() then fits the label to its contents:
    // the 256 x 64 logo plus a frame 2 wide on each side gives 260 x 68 pixels.
    c.picOrbit->move(raster::pixelIndex(L.picOrbit.left), raster::pixelIndex(L.picOrbit.top));
    c.picOrbit->adjustSize();
    place(c.lblOrbit, L.lblOrbit);
    place(c.lblZoom, L.lblZoom);
    place(c.sldZoom, L.sldZoom);
    place(c.cmdClear, L.cmdClear);
    place(c.cmdShow, L.cmdShow);
    place(c.cmd3d, L.cmd3d);
    place(c.cmdQuick, L.cmdQuick);
    place(c.cmdGroup, L.cmdGroup);
    place(c.chkDistanceMode, L.chkDistanceMode);
    place(c.cmdUp, L.cmdUp);
    place(c.cmdDown, L.cmdDown);
    place(c.cmdLeft, L.cmdLeft);
    place(c.cmdRight, L.cmdRight);
    place(c.cmdCenter, L.cmdCenter);
}
