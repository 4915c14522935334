// The main window through its real widgets, command by command. Over 500
// lines on purpose: one fixture drives every test, and the commands' tests
// read as the window's own walk-through.
#include "main_window/readout.h"
#include "layout/main_layout.h"
#include "render/raster.h"
#include "support/window_fixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <set>

namespace {

// At the minimum size the panel centre is (1579, 1196), as the design's example gives it.
constexpr int kCx = 1579, kCy = 1196;

// Where a place in twips lands on the screen: pixel i covers twips [15 i, 15 i + 15).
QRect pixelRect(const Place& p)
{
    // Position and size are converted separately: a left of 1579 twips falls in pixel 105, because
    // 105 x 15 = 1575, while sizes round up to whole pixels.
    return QRect(raster::pixelIndex(p.left), raster::pixelIndex(p.top), raster::pixelExtent(p.width),
                 raster::pixelExtent(p.height));
}

// Adds two lookups to the shared fixture. Both name the panel first, because each panel owns its
// own line shapes and its own picture.
class ViewerWindowTest : public WindowTest {
protected:
    LineShape* line(const char* panelName, const char* name) const
    {
        // A missing line is reported by name with EXPECT, since a fatal ASSERT can only be used in
        // a function that returns void.
        auto* found = panel(panelName)->findChild<LineShape*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Takes twips, not pixels, so a test can write the same centre - value x zoom sums that the
    // mapping uses.
    QRgb pixel(const char* panelName, double x, double y) const { return panel(panelName)->pixelAtTwips(x, y); }
};

TEST_F(ViewerWindowTest, StartUpTakesTheFileFromTheArguments)
{
    // The arguments are joined with a space and the quotes removed, so "/my" and "data.msh" become
    // one path. A quoted empty name still puts the dash in the title, while a lone quote counts as
    // no file at all.
    const struct {
        QStringList arguments;
        const char* file;
        const char* title;
    } cases[] = {
        {{}, "", "Tessaro"},
        {{"/data/part.msh"}, "/data/part.msh", "Tessaro - /data/part.msh"},
        {{"\"/my data/part.msh\""}, "/my data/part.msh", "Tessaro - /my data/part.msh"},
        {{"/my", "data.msh"}, "/my data.msh", "Tessaro - /my data.msh"},
        {{"\"\""}, "", "Tessaro - "},
        {{"\""}, "", "Tessaro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case opens a new window through the fixture, so no file or title carries over from
        // the case before.
        open(c.arguments);
        EXPECT_EQ(viewer->currentFile(), c.file);
        EXPECT_EQ(viewer->windowTitle(), c.title);
        EXPECT_TRUE(dialogs.messages.isEmpty()); // nothing is read at start-up
    }
}

TEST_F(ViewerWindowTest, HasEveryControlInTabOrderWithFocusOnLoad)
{
    open();
    // picOrbit is a label, yet it stands in this order, so it has to accept focus; the walk below
    // would otherwise skip it.
    const char* order[] = {"cmdLoad", "pic12",    "pic23",    "pic13",           "sldZoom", "cmdShow",
                           "cmdClear", "cmd3d",   "cmdQuick", "picOrbit",        "cmdGroup", "chkDistanceMode",
                           "cmdUp",   "cmdDown",  "cmdLeft",  "cmdRight",        "cmdCenter"};
    QWidget* w = control("cmdLoad");
    EXPECT_EQ(viewer->focusWidget(), w);
    for (const char* name : order) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), name);
        w = w->nextInFocusChain();
        // Qt's focus chain is a ring that also holds widgets without focus, such as plain labels.
        // These are skipped, and the test for cmdLoad ends the skipping once the ring has come
        // round.
        while (w->focusPolicy() == Qt::NoFocus && w != control("cmdLoad"))
            w = w->nextInFocusChain();
    }
    const struct {
        const char* name;
        const char* caption;
    } captions[] = {{"cmdLoad", "Load file"},  {"cmdClear", "Clear"},  {"cmdShow", "Show"},
                    {"cmd3d", "Draw 3D"},      {"cmdQuick", "Quick draw"}, {"cmdGroup", "Group assistant"},
                    {"chkDistanceMode", "Measure distance"}, {"cmdUp", "UP [0]"}, {"cmdDown", "DWN [0]"},
                    {"cmdLeft", "LFT [0]"},    {"cmdRight", "RHT [0]"}, {"cmdCenter", "CNT"}};
    for (const auto& c : captions)
        EXPECT_EQ(caption(c.name), c.caption);
    EXPECT_EQ(control<QPushButton>("cmdShow")->toolTip(), "Draws mesh.");
    EXPECT_TRUE(control<QPushButton>("cmdQuick")->font().bold());
    EXPECT_TRUE(control<QPushButton>("chkDistanceMode")->isCheckable());
    EXPECT_FALSE(control<QPushButton>("chkDistanceMode")->isChecked());
    auto* zoom = control<QSlider>("sldZoom");
    EXPECT_EQ(zoom->minimum(), 1);
    EXPECT_EQ(zoom->maximum(), 500);
    EXPECT_EQ(zoom->value(), 1);
    EXPECT_EQ(zoom->pageStep(), 5);
    EXPECT_EQ(zoom->tickInterval(), 50);
    EXPECT_EQ(control<QLabel>("Label1")->text(), "XY");
    EXPECT_EQ(control<QLabel>("Label3")->text(), "YZ");
    EXPECT_EQ(control<QLabel>("Label4")->text(), "XZ");
    EXPECT_EQ(control<QLabel>("picOrbit")->pixmap().size(), QSize(256, 64));
    EXPECT_EQ(control<QLabel>("Label2")->text(), "Label2");
    EXPECT_EQ(viewer->statusText(), kIdlePrompt);
    // 255 twips high, rounded up to whole pixels as every size is.
    EXPECT_EQ(control<QStatusBar>("sbAssistant")->height(), raster::pixelExtent(255));
    auto* ticker = viewer->findChild<QTimer*>("tmrInfo");
    ASSERT_NE(ticker, nullptr);
    EXPECT_TRUE(ticker->isActive());
    EXPECT_EQ(ticker->interval(), 100);
}

// The toolkit reads "[*]" in a title as its modified mark; a path shows as it is.
TEST_F(ViewerWindowTest, APathWithTheModifiedMarkShowsAsItIs)
{
    // The path holds the mark both alone and doubled, because Qt reads a doubled mark as an
    // escaped one. Escaping has to bring both forms through unchanged.
    open({"/data/a[*]b[*][*].msh"});
    EXPECT_EQ(viewer->currentFile(), "/data/a[*]b[*][*].msh");
    ASSERT_NE(viewer->windowHandle(), nullptr);
    // Read from the native window's title, where Qt has already handled the marks; the widget's
    // windowTitle() would return the text as it was set.
    EXPECT_EQ(viewer->windowHandle()->title(), "Tessaro - /data/a[*]b[*][*].msh");
}

TEST_F(ViewerWindowTest, ShowWithoutAFileSaysSoAndDrawsNothing)
{
    open();
    click("cmdShow");
    click("cmdQuick");
    // Each command gives one box of its own, and neither goes on to the beep that ends a finished
    // quick draw.
    EXPECT_EQ(dialogs.messages, QStringList({"No file loaded!", "No file loaded!"}));
    EXPECT_EQ(dialogs.beeps, 0);
    EXPECT_TRUE(blank(panel("pic12")));
}

TEST_F(ViewerWindowTest, ShowPlotsEveryVertexInTheThreePanels)
{
    // One vertex and one triangle that uses it three times. Show plots vertices only, so the
    // triangle must add no ink and each panel ends with a single red pixel.
    TempMesh file("GEOM 1 1\n2 3 4\n0 0 0\n");
    openWith(file);
    setZoom(100);
    click("cmdShow");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.beeps, 0); // Show ends silently
    // x = centre - h zoom, y = centre - v zoom: (X, Y), (Y, Z), (X, Z).
    EXPECT_EQ(pixel("pic12", kCx - 200, kCy - 300), kRed);
    EXPECT_EQ(pixel("pic23", kCx - 300, kCy - 400), kRed);
    EXPECT_EQ(pixel("pic13", kCx - 200, kCy - 400), kRed);
    for (const char* name : {"pic12", "pic23", "pic13"})
        EXPECT_EQ(inked(panel(name), kRed), 1) << name;

    // A deep copy keeps the first picture for comparison while the second Show draws. Show does
    // not clear first, so equality means that it hit the same pixel again.
    const QImage once = panel("pic12")->picture().copy();
    click("cmdShow");
    EXPECT_EQ(panel("pic12")->picture(), once);
    // At zoom 1 the vertex falls at (1577, 1193), pixel (105, 79), well away from pixel (91, 59)
    // of zoom 100, so the two points can be counted apart.
    setZoom(1);
    click("cmdShow"); // the earlier scale stays beside the new one
    EXPECT_EQ(inked(panel("pic12"), kRed), 2);
}

TEST_F(ViewerWindowTest, ClearEmptiesThePanelsButNotTheirOverlays)
{
    TempMesh file("GEOM 2 1\n0 0 0\n10 10 10\n0 1 0\n");
    openWith(file);
    control<QPushButton>("chkDistanceMode")->setChecked(true);
    // A press without a release leaves the measuring line up, so the test can see that Clear
    // spares it.
    mouse(panel("pic13"), QEvent::MouseButtonPress, 300, 400);
    click("cmdQuick");
    ASSERT_FALSE(blank(panel("pic12")));
    const double axisX = line("pic12", "Line1")->x1();
    click("cmdClear");
    for (const char* name : {"pic12", "pic23", "pic13"})
        EXPECT_TRUE(blank(panel(name))) << name;
    // The axis lines, the measuring line and the labels are widgets lying over the picture. Clear
    // wipes the picture alone and must neither move nor hide them.
    EXPECT_EQ(line("pic12", "Line1")->x1(), axisX);
    EXPECT_TRUE(line("pic12", "Line1")->isVisible());
    EXPECT_TRUE(line("pic13", "linDist13")->isVisible());
    EXPECT_TRUE(control<QLabel>("Label4")->isVisible());
}

TEST_F(ViewerWindowTest, LoadFileSetsTheFileAndACancelKeepsIt)
{
    open({"/first.msh"});
    // An empty optional stands for a cancelled dialog: it was shown, which the count proves, but
    // file and title stay as they were.
    dialogs.nextFile = std::nullopt;
    click("cmdLoad");
    EXPECT_EQ(dialogs.fileDialogs, 1);
    EXPECT_EQ(viewer->currentFile(), "/first.msh");
    EXPECT_EQ(viewer->windowTitle(), "Tessaro - /first.msh");
    // The space in this path must survive, as a path from the dialog is one name and not a list of
    // arguments.
    dialogs.nextFile = "/other place/second.msh";
    click("cmdLoad");
    EXPECT_EQ(viewer->currentFile(), "/other place/second.msh");
    EXPECT_EQ(viewer->windowTitle(), "Tessaro - /other place/second.msh");
}

TEST_F(ViewerWindowTest, QuickDrawDrawsOneBlackEdgePerTriangleAndBeeps)
{
    TempMesh file("GEOM 3 1\n0 0 0\n10 20 30\n7 7 7\n0 1 2\n");
    openWith(file);
    // At 15 twips to the pixel, zoom 15 makes one model unit exactly one pixel, which lets the
    // edge be counted in rows below.
    setZoom(15);
    click("cmdQuick");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.beeps, 1);
    // a (0, 0, 0) to b (10, 20, 30); c takes no part.
    EXPECT_EQ(pixel("pic12", kCx, kCy), kBlack);
    EXPECT_EQ(pixel("pic12", kCx - 150, kCy - 300), kBlack);
    EXPECT_EQ(pixel("pic23", kCx - 300, kCy - 450), kBlack);
    EXPECT_EQ(pixel("pic13", kCx - 150, kCy - 450), kBlack);
    // The place of c (7, 7, 7). An edge from b to c or from c to a would blacken it, while the
    // edge from a to b passes beside it.
    EXPECT_EQ(pixel("pic12", kCx - 105, kCy - 105), panel("pic12")->background());
    // In XY the edge runs from row 1196 / 15 = 79 up to row 896 / 15 = 59, which is 21 rows with
    // both ends counted.
    EXPECT_EQ(inked(panel("pic12"), kBlack), 21); // steep: one pixel a row

    // The same triangle listed b, c, a draws another edge.
    file.write("GEOM 3 1\n0 0 0\n10 20 30\n7 7 7\n1 2 0\n");
    // Drawings add up in the picture, so without this Clear the first edge would still cover the
    // centre that is checked below.
    click("cmdClear");
    click("cmdQuick");
    // Only the first two numbers of a triangle make the edge. Listed as 1 2 0 it runs from (10,
    // 20, 30) to (7, 7, 7) and leaves the origin untouched.
    EXPECT_EQ(pixel("pic12", kCx - 105, kCy - 105), kBlack);
    EXPECT_EQ(pixel("pic12", kCx, kCy), panel("pic12")->background());
}

// The box of a fault is modal: what was drawn before it must already be painted.
TEST_F(ViewerWindowTest, TheDrawingSoFarIsPaintedBeforeAFaultsBox)
{
    // The first group is complete and gives both commands something to draw; the second breaks at
    // its second vertex, after that drawing was made.
    TempMesh file("GEOM 3 1\n0 0 0\n100 100 100\n50 0 0\n0 1 2\nGEOM 3 1\n0 0 0\nbroken\n");
    openWith(file);
    for (const char* command : {"cmdQuick", "cmdShow"}) {
        SCOPED_TRACE(command);
        PaintCounter* counter = new PaintCounter(panel("pic13"));
        // -1 means that no box came and 0 that it came before any paint; the check below fails on
        // both.
        int paintsAtBox = -1;
        // The count is taken while the box is up. Read after the command, it would also include
        // paints that came once the box had closed.
        dialogs.onMessage = [&] { paintsAtBox = counter->paints; };
        click(command);
        EXPECT_GT(paintsAtBox, 0);
        // Deleted in every round, so the next command starts with a new counter at zero.
        delete counter;
    }
}

TEST_F(ViewerWindowTest, AStoppedCommandKeepsItsDrawingWithNeitherBoxNorBeep)
{
    // A first group, megabytes of notes, and a second group far from the first.
    std::string text = "GEOM 3 1\n0 0 0\n100 100 100\n50 0 0\n0 1 2\n";
    // 3 MiB on a single line keep the reader busy for several blocks between the two groups, which
    // gives the command time to be stopped between them.
    text.append(3 << 20, '#');
    text += '\n';
    text += "GEOM 3 1\n-100 -100 -100\n-50 -50 -50\n-60 -90 0\n0 1 2\n";
    TempMesh file(text);
    openWith(file);
    dialogs.stopAtAsk = 3; // past the first block, well before the end
    click("cmdQuick");
    // A stop is neither a fault nor a normal end, so it gives no box and no beep, and the edge
    // already drawn is not taken back.
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.beeps, 0);
    EXPECT_EQ(pixel("pic12", kCx - 100, kCy - 100), kBlack); // the first group's edge stays
    EXPECT_EQ(pixel("pic12", kCx + 100, kCy + 100), panel("pic12")->background());
    // Qt keeps override cursors on a stack. Null means that each one set was also restored, on the
    // stopped path as well.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // With 0 no ask stops the command, so the same file is now read to its end and the second
    // group's edge appears.
    dialogs.stopAtAsk = 0;
    click("cmdQuick"); // the next command runs whole
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_EQ(pixel("pic12", kCx + 100, kCy + 100), kBlack);
}

TEST_F(ViewerWindowTest, ALongReadShowsItsDrawingAsItGrows)
{
    std::string text = "GEOM 3 1\n0 0 0\n100 100 100\n50 0 0\n0 1 2\n";
    // 8 MiB after the only group: the edge is drawn early, and the rest of the read gives time for
    // paints in between.
    text.append(8 << 20, '#');
    text += '\n';
    TempMesh file(text);
    openWith(file);
    auto* counter = new PaintCounter(panel("pic12"));
    int paintsAtEnd = -1;
    bool drawnMidway = false;
    // The beep marks the end of the command, so the count taken here leaves out paints that come
    // after it.
    dialogs.onBeep = [&] { paintsAtEnd = counter->paints; };
    dialogs.onAsk = [&] {
        // A slow disk: each block takes 50 ms, the read over 0.4 s.
        dialogs.advanced += std::chrono::milliseconds(50);
        // Once true it stays true, since the asks before the first paint find nothing yet. A paint
        // alone is not enough; the edge must be in the picture too.
        drawnMidway = drawnMidway || (counter->paints > 0 && pixel("pic12", kCx - 100, kCy - 100) == kBlack);
    };
    click("cmdQuick");
    EXPECT_GE(paintsAtEnd, 2); // the drawing so far at least once, and the whole at the end
    EXPECT_TRUE(drawnMidway);
    delete counter;
    // The callback refers to locals of this test, the deleted counter among them, so it must not
    // outlive them in dialogs.
    dialogs.onAsk = {};
}

TEST_F(ViewerWindowTest, QuickDrawEndings)
{
    // Two vertices without triangles and then an empty group: a valid file in which quick draw
    // finds no edge.
    TempMesh file("GEOM 2 0\n1 1 1\n2 2 2\nGEOM 0 0\n");
    openWith(file);
    click("cmdQuick");
    EXPECT_EQ(dialogs.beeps, 1); // nothing to draw, still the beep
    EXPECT_TRUE(blank(panel("pic12")));

    file.write("GEOM 2 2\n0 0 0\n100 100 100\n0 1 0\n-1 0 0\n");
    click("cmdQuick");
    // Still the one beep of the first run, because a fault ends the command with its box instead.
    EXPECT_EQ(dialogs.beeps, 1);
    // Lines count from 1 with the header included: header 1, vertices 2 and 3, the good triangle
    // 4, the bad one 5.
    EXPECT_EQ(dialogs.messages, QStringList({"Line 5: vertex number a -1 is outside the vertex table (0 to 100000)."}));
    EXPECT_FALSE(blank(panel("pic12"))); // what was drawn before the fault stays
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    file.write("");
    // The window keeps the path as its current file, so Show now fails on opening it rather than
    // with the message for no file.
    std::filesystem::remove(file.path());
    click("cmdShow");
    // Only the start is compared, as a temporary path follows the quote.
    EXPECT_TRUE(dialogs.messages.last().startsWith("Cannot open \"")) << dialogs.messages.last().toStdString();
    click("cmdClear"); // the program goes on working
    EXPECT_TRUE(blank(panel("pic12")));
}

TEST_F(ViewerWindowTest, PanCaptionsFollowTheSteps)
{
    open();
    // The presses add up from row to row. Up and down share one signed count: 3 up and then 5 down
    // give -2, shown as DWN [2] with UP back at 0. Left and right have a count of their own, which
    // up and down leave alone.
    const struct {
        const char* button;
        int presses;
        const char *up, *down, *left, *right;
    } steps[] = {
        {"cmdUp", 3, "UP [3]", "DWN [0]", "LFT [0]", "RHT [0]"},
        {"cmdDown", 5, "UP [0]", "DWN [2]", "LFT [0]", "RHT [0]"},
        {"cmdUp", 2, "UP [0]", "DWN [0]", "LFT [0]", "RHT [0]"},
        {"cmdLeft", 1, "UP [0]", "DWN [0]", "LFT [1]", "RHT [0]"},
        {"cmdUp", 1, "UP [1]", "DWN [0]", "LFT [1]", "RHT [0]"},
        {"cmdCenter", 1, "UP [0]", "DWN [0]", "LFT [0]", "RHT [0]"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.button);
        for (int i = 0; i < s.presses; ++i)
            click(s.button);
        EXPECT_EQ(caption("cmdUp"), s.up);
        EXPECT_EQ(caption("cmdDown"), s.down);
        EXPECT_EQ(caption("cmdLeft"), s.left);
        EXPECT_EQ(caption("cmdRight"), s.right);
        EXPECT_EQ(caption("cmdCenter"), "CNT");
    }
    EXPECT_EQ(viewer->mapping().moveUpDown, 0);
    EXPECT_EQ(viewer->mapping().moveLeftRight, 0);
}

TEST_F(ViewerWindowTest, PanMovesTheAxisLinesAndClearsTheDrawingOnly)
{
    TempMesh file("GEOM 1 0\n0 0 0\n");
    openWith(file);
    EXPECT_EQ(line("pic12", "Line2")->y1(), kCy);
    EXPECT_EQ(line("pic12", "Line1")->x1(), kCx);
    control<QPushButton>("chkDistanceMode")->setChecked(true);
    // Leaves a measuring line up, so that panning can be seen to clear the picture and not this
    // overlay.
    mouse(panel("pic12"), QEvent::MouseButtonPress, 600, 600);
    click("cmdShow");
    EXPECT_EQ(pixel("pic12", kCx, kCy), kRed);

    click("cmdUp");
    EXPECT_TRUE(blank(panel("pic12")));
    EXPECT_TRUE(line("pic12", "linDist12")->isVisible());
    // One step moves the drawing origin by 10 twips: up moves it down, right to the left.
    for (const char* l : {"Line2", "Line3", "Line6"}) {
        // Line2, Line3 and Line6 are the horizontal axes of XY, YZ and XZ. Comparing with
        // std::string compares the letters; two char pointers would be compared by address.
        const char* owner = l == std::string("Line2") ? "pic12" : l == std::string("Line3") ? "pic23" : "pic13";
        EXPECT_EQ(line(owner, l)->y1(), kCy + 10);
        EXPECT_EQ(line(owner, l)->y2(), kCy + 10);
    }
    // Centring first undoes the step up, so the step right is measured from the plain centre: 1579
    // - 10 = 1569.
    click("cmdCenter");
    click("cmdRight");
    EXPECT_EQ(line("pic23", "Line4")->x1(), kCx - 10);
    EXPECT_EQ(line("pic13", "Line5")->x2(), kCx - 10);
    // A new drawing goes where the axis lines went.
    click("cmdShow");
    // The shift crosses a pixel border, 1569 / 15 = 104 against 1579 / 15 = 105, so a drawing left
    // at the old origin would fail here.
    EXPECT_EQ(pixel("pic12", kCx - 10, kCy), kRed);
}

TEST_F(ViewerWindowTest, LayoutFollowsTheWindowSize)
{
    // Asks for less than the minimum, to see that the window grows back and that the layout uses
    // the corrected size, not the requested one.
    open({}, QSize(300, 300));
    EXPECT_EQ(viewer->frameGeometry().size(), QSize(421, 489)); // snapped back to the minimum
    EXPECT_EQ(viewer->mapping().centreX, kCx);
    EXPECT_EQ(viewer->mapping().centreY, kCy);
    const MainLayout minimum = computeMainLayout(kMinOuterWidth, kMinOuterHeight);
    EXPECT_EQ(panel("pic12")->geometry(), pixelRect(minimum.pic12));
    // Both ends are twice the centre: 2 x 1196 = 2392 here and 2 x 1579 = 3158 for Line3.
    EXPECT_EQ(line("pic12", "Line1")->y2(), 2392); // a and b, the design's example
    EXPECT_EQ(line("pic23", "Line3")->x2(), 3158);

    // The places follow the outer size in twips, whatever it is.
    resizeOuter(QSize(600, 700));
    // The layout takes the outer size, frame included, in twips: 600 x 15 = 9000 by 700 x 15 =
    // 10500.
    const MainLayout larger = computeMainLayout(600 * raster::kTwipsPerPixel, 700 * raster::kTwipsPerPixel);
    EXPECT_EQ(viewer->mapping().centreX, larger.centreX);
    EXPECT_EQ(viewer->mapping().centreY, larger.centreY);
    EXPECT_EQ(panel("pic23")->geometry(), pixelRect(larger.pic23));
    EXPECT_EQ(control("cmdCenter")->geometry(), pixelRect(larger.cmdCenter));
}

TEST_F(ViewerWindowTest, MinimiseChangesNothingAndRestoreLaysOutAgain)
{
    TempMesh file("GEOM 1 0\n0 0 0\n");
    openWith(file);
    // Panned before drawing, so the restore can show that it drops the picture but keeps the pan
    // count.
    click("cmdUp");
    click("cmdShow");
    viewer->showMinimized();
    // Window state changes arrive as events; without this the checks would run before the window
    // had handled them.
    QApplication::processEvents();
    EXPECT_FALSE(blank(panel("pic12")));
    viewer->showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(blank(panel("pic12")));
    EXPECT_EQ(caption("cmdUp"), "UP [1]");
    // The new layout applies the kept step again: 1196 + 10 = 1206.
    EXPECT_EQ(line("pic12", "Line2")->y1(), 1206);
}

TEST_F(ViewerWindowTest, PointerOverAPanelReadsTheModelCoordinates)
{
    open();
    setZoom(15);
    // The readout turns the drawing's mapping round, value = (centre - pointer) / zoom: 30 / 15 =
    // 2 and 45 / 15 = 3. Right of or below the centre the values are negative.
    mouse(panel("pic12"), QEvent::MouseMove, kCx - 30, kCy - 45, Qt::NoButton);
    EXPECT_EQ(viewer->statusText(), "Point Assistant: X=2, Y=3");
    mouse(panel("pic23"), QEvent::MouseMove, kCx - 45, kCy - 60, Qt::NoButton);
    EXPECT_EQ(viewer->statusText(), "Point Assistant: Y=3, Z=4");
    mouse(panel("pic13"), QEvent::MouseMove, kCx + 15, kCy + 30, Qt::NoButton);
    EXPECT_EQ(viewer->statusText(), "Point Assistant: X=-1, Z=-2");
    // A move over the area outside the panels brings the idle prompt back, so no stale coordinates
    // remain.
    mouse(viewer->centralWidget(), QEvent::MouseMove, 10, 10, Qt::NoButton);
    EXPECT_EQ(viewer->statusText(), kIdlePrompt);
}

TEST_F(ViewerWindowTest, MeasuringADistance)
{
    open();
    DrawingSurface* xy = panel("pic12");
    LineShape* dist = line("pic12", "linDist12");

    // Toggle off: a press changes nothing and moves keep reading out.
    mouse(xy, QEvent::MouseButtonPress, 900, 900);
    EXPECT_FALSE(dist->isVisible());
    // The left button is held, yet with the toggle off this is an ordinary readout and not a drag.
    mouse(xy, QEvent::MouseMove, kCx, kCy, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(viewer->statusText(), "Point Assistant: X=0, Y=0");
    mouse(xy, QEvent::MouseButtonRelease, kCx, kCy);

    control<QPushButton>("chkDistanceMode")->setChecked(true);
    mouse(xy, QEvent::MouseButtonPress, 900, 900);
    EXPECT_TRUE(dist->isVisible());
    EXPECT_EQ(viewer->statusText(), "Point Assistant: X=0, Y=0"); // a press writes no text
    mouse(xy, QEvent::MouseMove, 900, 900, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(viewer->statusText(), "Measure Distance: X=0 Y=0 Total distance=0");
    // At zoom 1 a twip is one unit, so the drag from (900, 900) gives 90 and 120, and the root of
    // 8100 + 14400 is 150.
    mouse(xy, QEvent::MouseMove, 990, 1020, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(viewer->statusText(), "Measure Distance: X=90 Y=120 Total distance=150");
    EXPECT_EQ(dist->x1(), 900);
    EXPECT_EQ(dist->y1(), 900);
    EXPECT_EQ(dist->x2(), 990);
    EXPECT_EQ(dist->y2(), 1020);

    // Released far outside the panel: the drag still belongs to it.
    mouse(xy, QEvent::MouseButtonRelease, -5000, 9000);
    // The release hides the line but leaves the result in the status bar until the next move
    // replaces it.
    EXPECT_FALSE(dist->isVisible());
    EXPECT_EQ(viewer->statusText(), "Measure Distance: X=90 Y=120 Total distance=150");
    mouse(xy, QEvent::MouseMove, kCx, kCy, Qt::NoButton);
    EXPECT_EQ(viewer->statusText(), "Point Assistant: X=0, Y=0");
}

TEST_F(ViewerWindowTest, ASecondButtonRestartsAndEachPanelKeepsItsOwnStart)
{
    open();
    control<QPushButton>("chkDistanceMode")->setChecked(true);
    DrawingSurface* yz = panel("pic23");
    DrawingSurface* xz = panel("pic13");
    mouse(yz, QEvent::MouseButtonPress, 500, 500);
    // The second press comes while the left button is still down and moves the start to (600,
    // 700). Measured from the first start, the next move would read 100 and 230.
    mouse(yz, QEvent::MouseButtonPress, 600, 700, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    mouse(yz, QEvent::MouseMove, 600, 730, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(viewer->statusText(), "Measure Distance: Y=0 Z=30 Total distance=30");
    // The first release ends the measurement although the right button is still held, so the move
    // after it reads coordinates again.
    mouse(yz, QEvent::MouseButtonRelease, 600, 730, Qt::LeftButton, Qt::RightButton);
    EXPECT_FALSE(line("pic23", "linDist23")->isVisible());
    mouse(yz, QEvent::MouseMove, kCx, kCy, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(viewer->statusText(), "Point Assistant: Y=0, Z=0");
    mouse(yz, QEvent::MouseButtonRelease, kCx, kCy, Qt::RightButton);

    // The XZ measurement reads only its own start, whatever YZ left in the shared Z start.
    mouse(xz, QEvent::MouseButtonPress, 100, 2000);
    // From its own start the Z distance is 2010 - 2000 = 10; from the 700 left by YZ it would be
    // 1310.
    mouse(xz, QEvent::MouseMove, 100, 2010, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(viewer->statusText(), "Measure Distance: X=0 Z=10 Total distance=10");
}

TEST_F(ViewerWindowTest, ADroppedMeshFileBecomesTheCurrentFile)
{
    // The capital extension and the space are deliberate: the extension must match in either case,
    // and the path must stay whole.
    TempMesh file("GEOM 1 0\n0 0 0\n", "dropped part.MSH");
    open();
    // Sends the enter and then the drop, whatever the answer to the enter was, and returns that
    // answer. The events only point to data, so it has to live until both are handled.
    const auto drop = [this](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewer.get(), &enter);
        QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewer.get(), &dropped);
        return enter.isAccepted();
    };
    EXPECT_FALSE(drop("/data/notes.txt"));
    EXPECT_EQ(viewer->currentFile(), "");
    EXPECT_TRUE(drop(QString::fromStdString(file.path())));
    EXPECT_EQ(viewer->currentFile(), QString::fromStdString(file.path()));
    EXPECT_EQ(viewer->windowTitle(), "Tessaro - " + QString::fromStdString(file.path()));
    EXPECT_TRUE(blank(panel("pic12"))); // nothing is read or drawn
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(ViewerWindowTest, KeyboardShortcutsKeepTheCaptions)
{
    TempMesh file("GEOM 2 1\n0 0 0\n50 50 50\n0 1 0\n");
    open();
    // Qt gives shortcuts to the active window only, so it is activated and its events are handled
    // before any key is sent.
    viewer->activateWindow();
    QApplication::processEvents();
    dialogs.nextFile = QString::fromStdString(file.path());
    QTest::keyClick(viewer.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs.fileDialogs, 1);
    EXPECT_EQ(viewer->currentFile(), QString::fromStdString(file.path()));
    QTest::keyClick(viewer.get(), Qt::Key_Q, Qt::AltModifier);
    QTRY_COMPARE(dialogs.beeps, 1); // the click is animated
    // A shortcut made through an ampersand in the caption would change the text read here, so
    // these captions must stay plain.
    EXPECT_EQ(caption("cmdQuick"), "Quick draw");
    EXPECT_EQ(caption("cmdLoad"), "Load file");
}

// Run once as it stands and once more with QT_SCALE_FACTOR=2 (see the test list).
TEST_F(ViewerWindowTest, DrawingAndReadoutAgreeAtAnyScale)
{
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    TempMesh file("GEOM 2 0\n2 3 4\n-5 -1 0\n");
    open();
    EXPECT_DOUBLE_EQ(viewer->devicePixelRatioF(), scale);
    EXPECT_EQ(viewer->mapping().centreX, kCx); // the layout works in the same twips
    // The large zoom makes the error of one pixel small in model units: 15 / 100 = 0.15.
    setZoom(100);
    dialogs.nextFile = QString::fromStdString(file.path());
    click("cmdLoad");
    click("cmdShow");

    // Where the red points landed, in the panel's own pixels.
    const QImage& picture = panel("pic12")->picture();
    std::vector<QPointF> points;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == kRed)
                points.emplace_back(x + 0.5, y + 0.5);
    ASSERT_EQ(points.size(), 2u);
    // Half a pixel was added above, so this gives the centre of the pixel in twips: pixel 91
    // becomes 91.5 x 15 = 1372.5.
    const auto at = [](const QPointF& p) { return std::pair(p.x() * 15, p.y() * 15); };

    // Over each point the readout shows its vertex, to within half a pixel (7.5 twips / zoom 100).
    const auto readout = [this] {
        // Splitting "Point Assistant: X=2, Y=3" at = and , leaves the numbers in parts 1 and 3.
        const QStringList parts = viewer->statusText().split(QRegularExpression("[=,]"));
        return std::pair(parts[1].toDouble(), parts[3].toDouble());
    };
    const auto [x0, y0] = at(points[0]);
    mouse(panel("pic12"), QEvent::MouseMove, x0, y0, Qt::NoButton);
    const auto [h0, v0] = readout();
    const auto [x1, y1] = at(points[1]);
    mouse(panel("pic12"), QEvent::MouseMove, x1, y1, Qt::NoButton);
    const auto [h1, v1] = readout();
    // A set, because the scan finds the points from top to bottom and not in the order of the
    // file.
    const std::set<std::pair<long, long>> seen = {{std::lround(h0), std::lround(v0)}, {std::lround(h1), std::lround(v1)}};
    EXPECT_EQ(seen, (std::set<std::pair<long, long>>{{2, 3}, {-5, -1}}));
    // Half a pixel is 7.5 / 100 = 0.075 units; the limit lies just above it to allow for rounding.
    EXPECT_NEAR(std::abs(h0 - std::lround(h0)), 0, 0.076);

    // Measuring from one point to the other gives the model distance, to within a pixel.
    control<QPushButton>("chkDistanceMode")->setChecked(true);
    mouse(panel("pic12"), QEvent::MouseButtonPress, x0, y0);
    mouse(panel("pic12"), QEvent::MouseMove, x1, y1, Qt::NoButton, Qt::LeftButton);
    const QString text = viewer->statusText();
    const double total = text.mid(text.indexOf("Total distance=") + 15).toDouble();
    // The vertices differ by 7 in X and 4 in Y, about 8.06 apart. One pixel off on both axes is
    // 0.15 times the root of 2, about 0.212, just under the limit.
    EXPECT_NEAR(total, std::hypot(7.0, 4.0), 0.22) << text.toStdString();
    mouse(panel("pic12"), QEvent::MouseButtonRelease, x1, y1);
}

} // namespace
