#include "main_window/viewer_window.h"

#include "group_assistant/group_window.h"
#include "main_window/measuring.h"
#include "main_window/pan_captions.h"
#include "main_window/start_arguments.h"
#include "main_window/welcome_ticker.h"
#include "render/constants.h"
#include "view3d/view3d_window.h"
#include "widgets/caption_button.h"
#include "widgets/elided_text.h"
#include "widgets/drawing_surface.h"
#include "desktop/file_follower.h"
#include "desktop/user_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

ViewerWindow::ViewerWindow(UserDialogs& dialogs, const QStringList& arguments)
    : dialogs_(dialogs), c_(createMainWindowControls(this)),
      measure_(std::make_unique<DistanceMeasure>(std::array{c_.linDist12, c_.linDist23, c_.linDist13})),
      ticker_(new WelcomeTicker(this, [this](const std::string& text) { setStatusText(text); }))
{
    setObjectName("frmViewer");
    setWindowTitle(kProgramTitle);
    setAcceptDrops(true);
    c_.client->installEventFilter(this);
    connectSignals();
    startUp(arguments);
}

// The other windows read this one's state; none may outlive it.
ViewerWindow::~ViewerWindow()
{
    delete frmGroups.data();
    delete frm3d.data();
}

void ViewerWindow::connectSignals()
{
    connect(c_.cmdLoad, &QPushButton::clicked, this, &ViewerWindow::cmdLoadClick);
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this, &ViewerWindow::cmdLoadClick);
    // The viewer writes no files: a picture of the panels leaves through the clipboard.
    connect(new QShortcut(QKeySequence::Copy, this), &QShortcut::activated, this,
            [this] { QGuiApplication::clipboard()->setImage(panelsPicture(panels())); });
    connect(c_.cmdShow, &QPushButton::clicked, this, &ViewerWindow::cmdShowClick);
    connect(c_.cmdClear, &QPushButton::clicked, this, &ViewerWindow::cmdClearClick);
    connect(c_.cmdQuick, &QPushButton::clicked, this, &ViewerWindow::cmdQuickClick);
    connect(c_.cmdGroup, &QPushButton::clicked, this, &ViewerWindow::cmdGroupClick);
    connect(c_.cmd3d, &QPushButton::clicked, this, &ViewerWindow::cmd3dClick);
    connect(c_.cmdUp, &QPushButton::clicked, this, [this] { pan(+1, 0); });
    connect(c_.cmdDown, &QPushButton::clicked, this, [this] { pan(-1, 0); });
    connect(c_.cmdRight, &QPushButton::clicked, this, [this] { pan(0, +1); });
    connect(c_.cmdLeft, &QPushButton::clicked, this, [this] { pan(0, -1); });
    connect(c_.cmdCenter, &QPushButton::clicked, this, &ViewerWindow::cmdCenterClick);

    const std::pair<DrawingSurface*, PanelPlane> planes[] = {
        {c_.pic12, PanelPlane::XY}, {c_.pic23, PanelPlane::YZ}, {c_.pic13, PanelPlane::XZ}};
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
    std::vector<std::string> words;
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    const StartRequest request = startRequest(words);
    if (request.follow) {
        following_ = true;
        // Its own place in the status bar, which the pointer's readout does not
        // overwrite; what does not fit is cut in the middle.
        lblFollow_ = new ElidedText(c_.sbAssistant);
        lblFollow_->setObjectName("lblFollow");
        c_.sbAssistant->addPermanentWidget(lblFollow_);
    }
    if (const auto named = fileFromArgumentText(argumentText(request.words)))
        setCurrentFile(QString::fromStdString(*named));
    ticker_->start();
}

void ViewerWindow::setCurrentFile(const QString& path)
{
    strFile = path;
    // The toolkit takes "[*]" in a title for its modified mark; doubled, it shows as it is.
    QString shown = path;
    shown.replace("[*]", "[*][*]");
    setWindowTitle(QString(kProgramTitle) + " - " + shown);
    if (following_)
        follow(path);
}

void ViewerWindow::follow(const QString& path)
{
    if (!followLater_) {
        followLater_ = new QTimer(this);
        followLater_->setSingleShot(true);
        followLater_->setInterval(100);
        connect(followLater_, &QTimer::timeout, this, &ViewerWindow::followedFileChanged);
    }
    follower_ = std::make_unique<FileFollower>(path);
    connect(follower_.get(), &FileFollower::changed, this, &ViewerWindow::followedFileChanged);
    connect(follower_.get(), &FileFollower::vanished, this,
            [this] { setFollowText(strFile + " has disappeared; it is drawn again when it comes back", true); });
    setFollowText("Following changes of " + path);
}

QString ViewerWindow::followText() const { return lblFollow_ ? lblFollow_->text() : QString(); }

void ViewerWindow::setFollowText(const QString& text, bool urgent)
{
    if (!lblFollow_)
        return;
    // A fault or a file gone has the room it needs first: the welcome text and
    // the readout yield. The routine message leaves them theirs.
    c_.statusText->setSizePolicy(urgent ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                                 c_.statusText->sizePolicy().verticalPolicy());
    lblFollow_->setText(text);
}

void ViewerWindow::groupDisplayed() { panelsDrew(PanelCommand::Display); }

void ViewerWindow::panelsDrew(PanelCommand command)
{
    if (panelsCleared_)
        panelCommands_.clear();
    panelsCleared_ = false;
    // Each command draws the same again: its last place in the order is what shows.
    std::erase(panelCommands_, command);
    panelCommands_.push_back(command);
}

// Draws again what the windows show, from the file as it is now; a fault
// shows in the status bar, and no box stops the next change.
void ViewerWindow::followedFileChanged()
{
    // A command or its box is up: the change is taken once they are done.
    // One look later, however many changes came meanwhile: one redraw at most.
    if (CommandRunner::busy() || QApplication::activeModalWidget()) {
        followLater_->start();
        return;
    }
    if (panelCommands_.empty() && !frm3d)
        return;
    setFollowText("Following changes of " + strFile);
    bool good = true;
    CommandRunner::QuietFaults quiet([this, &good](const QString& fault) {
        good = false;
        setFollowText(fault, true);
    });
    if (!panelCommands_.empty())
        for (DrawingSurface* panel : panels())
            panel->clear();
    for (const PanelCommand command : std::vector<PanelCommand>(panelCommands_)) {
        if (!good)
            break;
        if (command == PanelCommand::Show)
            showPoints();
        else if (command == PanelCommand::Quick)
            quickDraw();
        else if (frmGroups)
            frmGroups->displayAgain();
    }
    // The panels show these commands again, as if clicked now: a clearing
    // before the change no longer counts.
    if (!panelCommands_.empty())
        panelsCleared_ = false;
    if (frm3d && good) {
        frm3d->Clear();
        frm3d->Draw();
    }
}

int ViewerWindow::zoom() const { return c_.sldZoom->value(); }

PanelMapping ViewerWindow::mapping() const
{
    return PanelMapping{CentreX, CentreY, MoveLeftRight, MoveUpDown, zoom()};
}

Panels ViewerWindow::panels() const { return {c_.pic12, c_.pic23, c_.pic13}; }

QString ViewerWindow::statusText() const { return c_.statusText->text(); }

void ViewerWindow::setStatusText(const std::string& text) { c_.statusText->setText(QString::fromStdString(text)); }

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

void ViewerWindow::drawPanels(mesh::MeshGroupReader& reader, mesh::MeshSink& sink, Ending ending)
{
    CommandRunner(dialogs_).run(this, strFile, reader, sink, ending, [this] { repaintPanels(panels()); });
}

void ViewerWindow::cmdShowClick()
{
    panelsDrew(PanelCommand::Show);
    showPoints();
}

void ViewerWindow::showPoints()
{
    PointsSink sink(picturesOf(panels()), mapping(), kPointColour);
    mesh::MeshGroupReader reader;
    reader.setSplitBalance(&showBalance_);
    drawPanels(reader, sink, Ending::Silent);
}

void ViewerWindow::cmdQuickClick()
{
    panelsDrew(PanelCommand::Quick);
    quickDraw();
}

void ViewerWindow::quickDraw()
{
    mesh::VertexTable table(kPanelTableSize);
    EdgesSink sink(picturesOf(panels()), mapping(), kEdgeColour);
    mesh::MeshGroupReader reader(&table);
    reader.setSplitBalance(&quickBalance_);
    drawPanels(reader, sink, Ending::Beep);
}

void ViewerWindow::cmdClearClick()
{
    panelsCleared_ = true;
    for (DrawingSurface* panel : panels())
        panel->clear();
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
    const PanCaptions descriptions = panDescriptions(MoveUpDown, MoveLeftRight);
    const auto label = [](CaptionButton* button, const std::string& caption, const std::string& description) {
        button->setText(QString::fromStdString(caption));
        button->setAccessibleDescription(QString::fromStdString(description));
    };
    label(c_.cmdUp, captions.up, descriptions.up);
    label(c_.cmdDown, captions.down, descriptions.down);
    label(c_.cmdRight, captions.right, descriptions.right);
    label(c_.cmdLeft, captions.left, descriptions.left);
    cmdClearClick();
    const double y = CentreY + MoveUpDown * 10;
    for (LineShape* horizontal : {c_.Line2, c_.Line3, c_.Line6}) {
        horizontal->setY1(y);
        horizontal->setY2(y);
    }
    const double x = CentreX - MoveLeftRight * 10;
    for (LineShape* vertical : {c_.Line1, c_.Line4, c_.Line5}) {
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
    const MainLayout layout = computeMainLayout(W, H);
    placeMainLayout(c_, layout);
    CentreX = layout.centreX;
    CentreY = layout.centreY;
    ButtonsCapt();
}

void ViewerWindow::panelMouseDown(PanelPlane plane, float x, float y)
{
    if (c_.chkDistanceMode->isChecked())
        measure_->press(plane, x, y, mapping());
}

void ViewerWindow::panelMouseMove(PanelPlane plane, float x, float y)
{
    const PanelMapping m = mapping();
    if (const std::optional<std::string> distances = measure_->move(plane, x, y, m))
        setStatusText(*distances);
    else
        setStatusText(readoutText(plane, m.h(x), m.v(y)));
}

void ViewerWindow::panelMouseUp(PanelPlane plane) { measure_->release(plane); }

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == c_.client && event->type() == QEvent::MouseMove)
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
