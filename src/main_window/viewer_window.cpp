#include "main_window/viewer_window.h"

#include "group_assistant/group_window.h"
#include "main_window/caption_button.h"
#include "main_window/drawing_surface.h"
#include "main_window/main_layout.h"
#include "main_window/mesh_command.h"
#include "main_window/pan_captions.h"
#include "main_window/start_arguments.h"
#include "main_window/ticker.h"
#include "main_window/user_dialogs.h"
#include "view3d/view3d_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QShortcut>
#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

namespace {

const QColor kPanelBackground(128, 128, 255);
const QColor kPointColour(255, 0, 0);
const QColor kEdgeColour(0, 0, 0);
const QColor kMeasureColour(255, 255, 0);
constexpr std::size_t kVertexTableSize = 100001;

// Our logo: a strip of mesh over a blue gradient, with the program's name.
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

QFont windowFont(double points, bool bold)
{
    QFont font("MS Sans Serif");
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

ViewerWindow::ViewerWindow(UserDialogs& dialogs, const QStringList& arguments) : dialogs_(dialogs)
{
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Arimo", "DejaVu Sans"});
    setObjectName("frmViewer");
    setWindowTitle(kProgramTitle);
    setAcceptDrops(true);
    createControls();
    placeDesignControls();
    setTabOrder();
    connectSignals();
    startUp(arguments);
}

// The other windows read this one's state; none may outlive it.
ViewerWindow::~ViewerWindow()
{
    delete frmGroups.data();
    delete frm3d.data();
}

void ViewerWindow::createControls()
{
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setMouseTracking(true);
    client->installEventFilter(this);
    setCentralWidget(client);
    setFont(windowFont(8.25, false));

    cmdLoad = new CaptionButton("cmdLoad", "Load file", client, 'L');
    const auto makePanel = [&](const char* name, const char* caption, QLabel*& label) {
        auto* panel = new DrawingSurface(name, kPanelBackground, client);
        label = new QLabel(caption, panel);
        label->setFont(windowFont(8.25, true));
        QPalette white = label->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(white);
        placeTwips(label, 0, 0, 255, 255);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return panel;
    };
    pic12 = makePanel("pic12", "XY", Label1);
    pic23 = makePanel("pic23", "YZ", Label3);
    pic13 = makePanel("pic13", "XZ", Label4);
    Label1->setObjectName("Label1");
    Label3->setObjectName("Label3");
    Label4->setObjectName("Label4");

    // Axis lines keep the toolkit's default line colour; the measuring lines start hidden.
    Line1 = new LineShape("Line1", Qt::black, true, pic12);
    Line2 = new LineShape("Line2", Qt::black, true, pic12);
    linDist12 = new LineShape("linDist12", kMeasureColour, false, pic12);
    Line4 = new LineShape("Line4", Qt::black, true, pic23);
    Line3 = new LineShape("Line3", Qt::black, true, pic23);
    linDist23 = new LineShape("linDist23", kMeasureColour, false, pic23);
    Line5 = new LineShape("Line5", Qt::black, true, pic13);
    Line6 = new LineShape("Line6", Qt::black, true, pic13);
    linDist13 = new LineShape("linDist13", kMeasureColour, false, pic13);
    const auto setEnds = [](LineShape* line, double x1, double y1, double x2, double y2) {
        line->setX1(x1);
        line->setY1(y1);
        line->setX2(x2);
        line->setY2(y2);
    };
    for (LineShape* vertical : {Line1, Line4, Line5})
        setEnds(vertical, 1500, 0, 1500, 3000);
    for (LineShape* horizontal : {Line2, Line3, Line6})
        setEnds(horizontal, 0, 1500, 3000, 1500);
    setEnds(linDist12, 840, 840, 840, 2400);
    setEnds(linDist23, 600, 840, 600, 2400);
    setEnds(linDist13, 840, 600, 840, 2160);

    lblZoom = new QLabel("Zoom factor", client);
    lblZoom->setObjectName("lblZoom");
    lblZoom->setAlignment(Qt::AlignCenter);
    lblZoom->setFont(windowFont(8.25, true));

    sldZoom = new QSlider(Qt::Vertical, client);
    sldZoom->setObjectName("sldZoom");
    sldZoom->setRange(1, 500);
    sldZoom->setValue(1);
    sldZoom->setSingleStep(1);
    sldZoom->setPageStep(5);
    sldZoom->setTickInterval(50);
    sldZoom->setTickPosition(QSlider::TicksRight);
    sldZoom->setInvertedAppearance(true); // the smallest zoom at the top

    cmdClear = new CaptionButton("cmdClear", "Clear", client, 'C');
    cmdShow = new CaptionButton("cmdShow", "Show", client, 'S');
    cmdShow->setFont(windowFont(9.75, false));
    cmdShow->setToolTip("Draws mesh.");
    cmd3d = new CaptionButton("cmd3d", "Draw 3D", client, 'D');
    cmdQuick = new CaptionButton("cmdQuick", "Quick draw", client, 'Q');
    cmdQuick->setFont(windowFont(8.25, true));
    cmdGroup = new CaptionButton("cmdGroup", "Group assistant", client, 'G');
    chkDistanceMode = new CaptionButton("chkDistanceMode", "Measure distance", client, 'M');
    chkDistanceMode->setCheckable(true);
    cmdUp = new CaptionButton("cmdUp", "UP [0]", client);
    cmdDown = new CaptionButton("cmdDown", "DWN [0]", client);
    cmdLeft = new CaptionButton("cmdLeft", "LFT [0]", client);
    cmdRight = new CaptionButton("cmdRight", "RHT [0]", client);
    cmdCenter = new CaptionButton("cmdCenter", "CNT", client);

    picOrbit = new QLabel(client);
    picOrbit->setObjectName("picOrbit");
    picOrbit->setPixmap(makeLogo());
    picOrbit->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picOrbit->setLineWidth(2);
    picOrbit->setCursor(Qt::CrossCursor);
    picOrbit->setFocusPolicy(Qt::TabFocus);
    Label2 = new QLabel("Label2", picOrbit);
    Label2->setObjectName("Label2");
    placeTwips(Label2, 0, 960, 3855, 15);

    lblOrbit = new QLabel(kWebAddress, client);
    lblOrbit->setObjectName("lblOrbit");
    lblOrbit->setAlignment(Qt::AlignCenter);

    sbAssistant = new QStatusBar(this);
    sbAssistant->setObjectName("sbAssistant");
    sbAssistant->setSizeGripEnabled(false);
    sbAssistant->setFixedHeight(raster::pixelExtent(255));
    statusLabel_ = new QLabel(kIdlePrompt, sbAssistant);
    sbAssistant->addWidget(statusLabel_, 1);
    setStatusBar(sbAssistant);

    tmrInfo = new QTimer(this);
    tmrInfo->setObjectName("tmrInfo");
    tmrInfo->setInterval(kTickerIntervalMs);

    // Controls keep their pointer moves: only the bare background shows the idle prompt.
    for (QWidget* control : client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        control->setAttribute(Qt::WA_NoMousePropagation);
}

void ViewerWindow::placeDesignControls()
{
    resize(raster::pixelExtent(6615), raster::pixelExtent(8655));
    placeTwips(cmdLoad, 1920, 0, 2775, 615);
    placeTwips(pic12, 240, 960, 3000, 3000);
    placeTwips(pic23, 3360, 960, 3000, 3000);
    placeTwips(pic13, 240, 4080, 3000, 3000);
    placeTwips(lblZoom, 3360, 4200, 1095, 255);
    placeTwips(sldZoom, 3600, 4440, 675, 1815);
    placeTwips(cmdClear, 4560, 4080, 975, 255);
    placeTwips(cmdShow, 4560, 4320, 975, 255);
    placeTwips(cmd3d, 4560, 4560, 975, 375);
    placeTwips(cmdQuick, 4560, 4920, 975, 495);
    placeTwips(cmdGroup, 4560, 5400, 975, 495);
    placeTwips(chkDistanceMode, 4560, 5880, 975, 495);
    placeTwips(cmdUp, 5640, 4080, 855, 375);
    placeTwips(cmdDown, 5640, 4440, 855, 375);
    placeTwips(cmdLeft, 5640, 4800, 855, 375);
    placeTwips(cmdRight, 5640, 5160, 855, 375);
    placeTwips(cmdCenter, 5640, 5520, 855, 375);
    placeTwips(picOrbit, 1440, 7150, 3900, 1020);
    placeTwips(lblOrbit, 1440, 8160, 3900, 255);
}

void ViewerWindow::setTabOrder()
{
    const QWidget* order[] = {cmdLoad, pic12,   pic23,    pic13,   sldZoom, cmdShow,
                              cmdClear, cmd3d,  cmdQuick, picOrbit, cmdGroup, chkDistanceMode,
                              cmdUp,   cmdDown, cmdLeft,  cmdRight, cmdCenter};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
    cmdLoad->setFocus();
}

void ViewerWindow::connectSignals()
{
    connect(cmdLoad, &QPushButton::clicked, this, &ViewerWindow::cmdLoadClick);
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this, &ViewerWindow::cmdLoadClick);
    connect(cmdShow, &QPushButton::clicked, this, &ViewerWindow::cmdShowClick);
    connect(cmdClear, &QPushButton::clicked, this, &ViewerWindow::cmdClearClick);
    connect(cmdQuick, &QPushButton::clicked, this, &ViewerWindow::cmdQuickClick);
    connect(cmdGroup, &QPushButton::clicked, this, &ViewerWindow::cmdGroupClick);
    connect(cmd3d, &QPushButton::clicked, this, &ViewerWindow::cmd3dClick);
    connect(cmdUp, &QPushButton::clicked, this, [this] { pan(+1, 0); });
    connect(cmdDown, &QPushButton::clicked, this, [this] { pan(-1, 0); });
    connect(cmdRight, &QPushButton::clicked, this, [this] { pan(0, +1); });
    connect(cmdLeft, &QPushButton::clicked, this, [this] { pan(0, -1); });
    connect(cmdCenter, &QPushButton::clicked, this, &ViewerWindow::cmdCenterClick);
    connect(tmrInfo, &QTimer::timeout, this, &ViewerWindow::tmrInfoTimer);

    const std::pair<DrawingSurface*, PanelPlane> planes[] = {
        {pic12, PanelPlane::XY}, {pic23, PanelPlane::YZ}, {pic13, PanelPlane::XZ}};
    for (const auto& [panel, plane] : planes) {
        connect(panel, &DrawingSurface::mouseDown, this,
                [this, plane](Qt::MouseButton, Qt::KeyboardModifiers, float x, float y) {
                    panelMouseDown(plane, x, y);
                });
        connect(panel, &DrawingSurface::mouseMove, this,
                [this, plane](Qt::MouseButtons, Qt::KeyboardModifiers, float x, float y) {
                    panelMouseMove(plane, x, y);
                });
        connect(panel, &DrawingSurface::mouseUp, this,
                [this, plane](Qt::MouseButton, Qt::KeyboardModifiers, float, float) { panelMouseUp(plane); });
    }
}

void ViewerWindow::startUp(const QStringList& arguments)
{
    MoveUpDown = 0;
    MoveLeftRight = 0;
    Ad = 1;
    AdText = welcomeBanner(kWebAddress);
    std::vector<std::string> words;
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    if (const auto named = fileFromArgumentText(argumentText(words)))
        setCurrentFile(QString::fromStdString(*named));
    tmrInfo->start();
}

void ViewerWindow::setCurrentFile(const QString& path)
{
    strFile = path;
    // The toolkit takes "[*]" in a title for its modified mark; doubled, it shows as it is.
    QString shown = path;
    shown.replace("[*]", "[*][*]");
    setWindowTitle(QString(kProgramTitle) + " - " + shown);
}

int ViewerWindow::zoom() const { return sldZoom->value(); }

PanelMapping ViewerWindow::mapping() const
{
    return PanelMapping{CentreX, CentreY, MoveLeftRight, MoveUpDown, zoom()};
}

Panels ViewerWindow::panels() const { return {pic12, pic23, pic13}; }

QString ViewerWindow::statusText() const { return statusLabel_->text(); }

void ViewerWindow::setStatusText(const std::string& text) { statusLabel_->setText(QString::fromStdString(text)); }

void ViewerWindow::cmdLoadClick()
{
    // A cancel keeps the current file.
    if (const std::optional<QString> chosen = dialogs_.chooseMeshFile(this))
        setCurrentFile(*chosen);
}

// A dropped mesh file becomes the current file, as Load file makes it.
std::optional<QString> ViewerWindow::droppedMeshFile(const QMimeData* data)
{
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (!path.endsWith(".msh", Qt::CaseInsensitive))
        return std::nullopt;
    return path;
}

void ViewerWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedMeshFile(event->mimeData()))
        event->acceptProposedAction();
}

void ViewerWindow::dropEvent(QDropEvent* event)
{
    if (const std::optional<QString> path = droppedMeshFile(event->mimeData())) {
        setCurrentFile(*path);
        event->acceptProposedAction();
    }
}

void ViewerWindow::cmdShowClick()
{
    if (strFile.isEmpty()) {
        dialogs_.message(this, kNoFileLoaded);
        return;
    }
    PanelPainter painter(panels(), mapping());
    PointsSink sink(painter, kPointColour.rgb());
    mesh::MeshGroupReader reader;
    runMeshCommand(strFile, reader, sink, dialogs_, this);
}

void ViewerWindow::cmdClearClick()
{
    pic12->clear();
    pic23->clear();
    pic13->clear();
}

void ViewerWindow::cmdQuickClick()
{
    if (strFile.isEmpty()) {
        dialogs_.message(this, kNoFileLoaded);
        return;
    }
    mesh::VertexTable table(kVertexTableSize);
    PanelPainter painter(panels(), mapping());
    EdgesSink sink(painter, kEdgeColour.rgb());
    mesh::MeshGroupReader reader(&table);
    if (runMeshCommand(strFile, reader, sink, dialogs_, this))
        dialogs_.beep();
}

namespace {

void bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// A second click only brings the open window to the front.
void ViewerWindow::cmdGroupClick()
{
    if (!frmGroups)
        frmGroups = new GroupWindow(*this);
    bringToFront(frmGroups);
}

void ViewerWindow::cmd3dClick()
{
    if (!frm3d)
        frm3d = new View3DWindow(*this);
    bringToFront(frm3d);
}

void ViewerWindow::pan(double upDown, double leftRight)
{
    MoveUpDown += upDown;
    MoveLeftRight += leftRight;
    ButtonsCapt();
}

void ViewerWindow::cmdCenterClick()
{
    MoveUpDown = 0;
    MoveLeftRight = 0;
    ButtonsCapt();
}

void ViewerWindow::ButtonsCapt()
{
    const PanCaptions captions = panCaptions(MoveUpDown, MoveLeftRight);
    cmdUp->setText(QString::fromStdString(captions.up));
    cmdDown->setText(QString::fromStdString(captions.down));
    cmdRight->setText(QString::fromStdString(captions.right));
    cmdLeft->setText(QString::fromStdString(captions.left));
    cmdClearClick();
    const double y = CentreY + MoveUpDown * 10;
    for (LineShape* horizontal : {Line2, Line3, Line6}) {
        horizontal->setY1(y);
        horizontal->setY2(y);
    }
    const double x = CentreX - MoveLeftRight * 10;
    for (LineShape* vertical : {Line1, Line4, Line5}) {
        vertical->setX1(x);
        vertical->setX2(x);
    }
}

void ViewerWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!laidOut_)
        layoutPass();
}

void ViewerWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (isVisible())
        layoutPass();
}

// A window manager frames the window after it is first shown: the outer size
// grows without any change of the inner size, so no resize event tells of it.
void ViewerWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (laidOut_ && isVisible() && frameGeometry().size() != laidOutSize_)
        layoutPass();
}

void ViewerWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if ((change->oldState() & Qt::WindowMinimized) && !isMinimized())
        layoutPass();
}

void ViewerWindow::layoutPass()
{
    if (isMinimized() || inLayout_)
        return;
    laidOut_ = true;
    // The pass works on the outer size, frame and title bar included.
    const QSize outer = frameGeometry().size();
    const QSize frame = outer - size();
    setMinimumSize(raster::pixelExtent(kMinOuterWidth) - frame.width(),
                   raster::pixelExtent(kMinOuterHeight) - frame.height());
    double W = outer.width() * raster::kTwipsPerPixel;
    double H = outer.height() * raster::kTwipsPerPixel;
    if (H < kMinOuterHeight || W < kMinOuterWidth) {
        H = std::max(H, kMinOuterHeight);
        W = std::max(W, kMinOuterWidth);
        // The pass goes on with the corrected size; the resize's own pass would give the same.
        inLayout_ = true;
        resize(raster::pixelExtent(W) - frame.width(), raster::pixelExtent(H) - frame.height());
        inLayout_ = false;
    }
    laidOutSize_ = frameGeometry().size();
    const MainLayout L = computeMainLayout(W, H);
    const auto place = [](QWidget* w, const Place& p) { placeTwips(w, p.left, p.top, p.width, p.height); };
    cmdLoad->move(raster::pixelIndex(L.loadLeft), cmdLoad->y());
    place(pic12, L.pic12);
    Line1->setY2(L.a);
    Line2->setX2(L.b);
    place(pic23, L.pic23);
    Line4->setY2(L.a);
    Line3->setX2(L.b);
    place(pic13, L.pic13);
    Line5->setY2(L.a);
    Line6->setX2(L.b);
    picOrbit->move(raster::pixelIndex(L.picOrbit.left), raster::pixelIndex(L.picOrbit.top));
    picOrbit->adjustSize();
    place(lblOrbit, L.lblOrbit);
    place(lblZoom, L.lblZoom);
    place(sldZoom, L.sldZoom);
    place(cmdClear, L.cmdClear);
    place(cmdShow, L.cmdShow);
    place(cmd3d, L.cmd3d);
    place(cmdQuick, L.cmdQuick);
    place(cmdGroup, L.cmdGroup);
    place(chkDistanceMode, L.chkDistanceMode);
    place(cmdUp, L.cmdUp);
    place(cmdDown, L.cmdDown);
    place(cmdLeft, L.cmdLeft);
    place(cmdRight, L.cmdRight);
    place(cmdCenter, L.cmdCenter);
    CentreX = L.centreX;
    CentreY = L.centreY;
    ButtonsCapt();
}

void ViewerWindow::tmrInfoTimer()
{
    const TickerStep step = tickerStep(AdText, Ad);
    setStatusText(step.shown);
    Ad = step.nextAd;
    if (step.stop)
        tmrInfo->stop();
}

void ViewerWindow::panelMouseDown(PanelPlane plane, float x, float y)
{
    if (!chkDistanceMode->isChecked())
        return;
    blnDistanceMode = true;
    const PanelMapping m = mapping();
    LineShape* line = measuringLine(plane);
    line->setX1(x);
    line->setX2(x);
    horizontalStart(plane) = m.h(x);
    line->setY1(y);
    line->setY2(y);
    verticalStart(plane) = m.v(y);
    line->setVisible(true);
}

void ViewerWindow::panelMouseMove(PanelPlane plane, float x, float y)
{
    const PanelMapping m = mapping();
    if (!blnDistanceMode) {
        setStatusText(readoutText(plane, m.h(x), m.v(y)));
        return;
    }
    LineShape* line = measuringLine(plane);
    line->setX2(x);
    line->setY2(y);
    const Distances d = distancesBetween(horizontalStart(plane), verticalStart(plane), m.h(x), m.v(y));
    setStatusText(measureText(plane, d));
}

void ViewerWindow::panelMouseUp(PanelPlane plane)
{
    blnDistanceMode = false;
    measuringLine(plane)->setVisible(false);
}

LineShape* ViewerWindow::measuringLine(PanelPlane plane) const
{
    return plane == PanelPlane::XY ? linDist12 : plane == PanelPlane::YZ ? linDist23 : linDist13;
}

// Each panel's measurement reads and writes only its own two starts.
double& ViewerWindow::horizontalStart(PanelPlane plane) { return plane == PanelPlane::YZ ? DstStY : DstStX; }

double& ViewerWindow::verticalStart(PanelPlane plane) { return plane == PanelPlane::XY ? DstStY : DstStZ; }

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == centralWidget() && event->type() == QEvent::MouseMove)
        setStatusText(kIdlePrompt);
    return QMainWindow::eventFilter(watched, event);
}

void ViewerWindow::closeEvent(QCloseEvent* event)
{
    // The program ends with its main window.
    if (frmGroups)
        frmGroups->close();
    if (frm3d)
        frm3d->close();
    QMainWindow::closeEvent(event);
}
