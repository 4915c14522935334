/*
 * Drives the 3D window from the outside: the main window's button opens it, then slider changes
 * and synthetic mouse events make it redraw. Results are read from the surface's picture and from
 * the recording dialogs, where the beep count stands for redraws and the messages hold the faults.
 * Positions are in twips, 15 to a pixel, with the model origin drawn at (2000, 2000).
 */
#include "support/window_fixture.h"
#include "view3d/view3d_window.h"

#include <QLabel>
#include <QPointer>

namespace {

class View3DTest : public WindowTest {
protected:
    // Finds the window by object name among the visible top-level widgets, so a click that opens
    // nothing yields null.
    View3DWindow* view3d()
    {
        click("cmd3d");
        return topLevel<View3DWindow>("frm3d");
    }
    static QSlider* slider(View3DWindow* w, const char* name) { return w->findChild<QSlider*>(name); }
    static DrawingSurface* surface(View3DWindow* w) { return w->findChild<DrawingSurface*>("pic3D"); }
    // Factors at each redraw, in order.
    void recordRedraws(View3DWindow* w)
    {
        // Set after opening, so the first draw is not recorded. The hook keeps a plain pointer to
        // w, which must outlive later beeps.
        dialogs.onBeep = [this, w] { redraws.emplace_back(w->pitchFactor(), w->yawFactor()); };
    }
    // No move event is sent: the release position alone sets the drag distance.
    void drag(View3DWindow* w, Qt::MouseButton button, double x0, double y0, double x1, double y1)
    {
        mouse(surface(w), QEvent::MouseButtonPress, x0, y0, button, button);
        mouse(surface(w), QEvent::MouseButtonRelease, x1, y1, button);
    }
    std::vector<std::pair<float, float>> redraws;
};

TEST_F(View3DTest, OpeningWithoutAFileShowsAnEmptySurfaceAndNoMessage)
{
    open();
    // Set on the main window before opening, because the 3D window takes its starting zoom from
    // there.
    setZoom(40);
    View3DWindow* w = view3d();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "3D View - Tessaro");
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_EQ(slider(w, "sldZoom")->value(), 40);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(blank(surface(w)));
    EXPECT_EQ(surface(w)->cursor().shape(), Qt::CrossCursor);

    slider(w, "Slider1")->setValue(1);
    EXPECT_EQ(dialogs.messages, QStringList({"No file loaded!"}));
    EXPECT_FALSE(w->findChild<QLabel*>("lblWait")->isVisible());
    EXPECT_EQ(dialogs.beeps, 0);
}

TEST_F(View3DTest, TheDrawingSoFarIsPaintedBeforeAFaultsBox)
{
    // The first group is whole and the second breaks at its second vertex, so there is something
    // to paint before the fault is reported.
    TempMesh file("GEOM 3 1\n0 0 0\n10 20 30\n5 5 5\n0 1 2\nGEOM 3 1\n0 0 0\nbroken\n");
    openWith(file);
    View3DWindow* w = view3d(); // its first draw ends in the fault
    QApplication::processEvents(); // now on the screen
    ASSERT_EQ(dialogs.messages.size(), 1);
    // Parented to the surface, which deletes it. It is installed after the pending events are
    // processed, so earlier paints are not counted.
    auto* counter = new PaintCounter(surface(w));
    // Stays -1 if no box appears, and would be 0 if the box came before the paint; both fail the
    // check below.
    int paintsAtBox = -1;
    dialogs.onMessage = [&] { paintsAtBox = counter->paints; };
    w->findChild<QPushButton*>("cmdDraw")->click();
    EXPECT_GT(paintsAtBox, 0);
}

TEST_F(View3DTest, DrawsTheObliqueWireframeAndASecondClickRedrawsNothing)
{
    TempMesh file("GEOM 3 1\n0 0 0\n10 20 30\n5 5 5\n0 1 2\n");
    openWith(file);
    setZoom(15);
    View3DWindow* w = view3d();
    EXPECT_EQ(dialogs.beeps, 1);
    DrawingSurface* pic = surface(w);
    EXPECT_EQ(pic->pixelAtTwips(2000, 2000), kBlack); // the model origin in the middle
    EXPECT_EQ(pic->pixelAtTwips(2000 - 150, 2000 - 300), kBlack); // X mirrored, Y up
    // The edge spans 150 by 300 twips, or 10 by 20 pixels. One pixel per row along the longer
    // side, both ends included, makes 21.
    EXPECT_EQ(inked(pic, kBlack), 21);

    // Changing the main window's zoom and clicking again returns the same window, with the beep
    // count still at 1.
    setZoom(100);
    EXPECT_EQ(view3d(), w);
    EXPECT_EQ(dialogs.beeps, 1);

    slider(w, "Slider1")->setValue(10); // pitch 1.0: Z lifts the end by 30 x 15 twips
    EXPECT_EQ(dialogs.beeps, 2);
    EXPECT_EQ(w->pitchFactor(), 1.0f);
    EXPECT_EQ(pic->pixelAtTwips(2000 - 150, 2000 - 300 - 450), kBlack);
    EXPECT_EQ(pic->pixelAtTwips(2000 - 150, 2000 - 300), pic->background()); // cleared first
}

// The focus is marked around the surface, never over the drawing's edge pixels.
TEST_F(View3DTest, TheFocusMarkLeavesTheDrawingWhole)
{
    TempMesh file("GEOM 3 1\n0 0 0\n10 20 30\n5 5 5\n0 1 2\n");
    openWith(file);
    View3DWindow* w = view3d();
    DrawingSurface* pic = surface(w);
    const auto marks = [&] {
        const QImage shown = w->grab().toImage();
        // Images of different formats may not compare equal, so the picture is converted to the
        // format of the grab first.
        EXPECT_EQ(shown.copy(pic->geometry()), pic->picture().convertToFormat(shown.format()));
        // One pixel outside the surface on each side, where the focus mark is drawn.
        const QRect ring = pic->geometry().adjusted(-1, -1, 1, 1);
        const QRgb ink = w->palette().color(QPalette::WindowText).rgb();
        int count = 0;
        for (int x = ring.left(); x <= ring.right(); ++x)
            count += (shown.pixel(x, ring.top()) == ink) + (shown.pixel(x, ring.bottom()) == ink);
        for (int y = ring.top(); y <= ring.bottom(); ++y)
            count += (shown.pixel(ring.left(), y) == ink) + (shown.pixel(ring.right(), y) == ink);
        return count;
    };
    // With the focus elsewhere the ring must hold no ink, which shows that the later count comes
    // from the mark alone.
    w->findChild<QSlider*>("Slider1")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(marks(), 0);
    pic->setFocus();
    QApplication::processEvents();
    EXPECT_GT(marks(), pic->width()); // dotted: every other pixel of the four sides
}

TEST_F(View3DTest, DragsMoveTheSliders)
{
    TempMesh file("GEOM 2 1\n0 0 0\n1 1 1\n0 1 0\n");
    openWith(file);
    View3DWindow* w = view3d();
    recordRedraws(w);
    QSlider* pitch = slider(w, "Slider1");
    QSlider* yaw = slider(w, "Slider2");
    QSlider* zoom = slider(w, "sldZoom");

    // 399 twips is short of one 400-twip step, so the slider keeps its value and nothing is
    // redrawn.
    drag(w, Qt::LeftButton, 1000, 1000, 1000, 1399);
    EXPECT_EQ(pitch->value(), 0);
    EXPECT_TRUE(redraws.empty());
    drag(w, Qt::LeftButton, 1000, 1000, 1000, 1400);
    EXPECT_EQ(pitch->value(), 1);
    EXPECT_EQ(redraws.size(), 1u);
    // One twip upwards already floors to -1 step, taking pitch from 1 back to 0.
    drag(w, Qt::LeftButton, 1000, 1000, 1000, 999);
    EXPECT_EQ(pitch->value(), 0);
    pitch->setValue(5);
    // 599 - 1000 = -401 twips, which floors to -2 steps: 5 becomes 3.
    drag(w, Qt::LeftButton, 1000, 1000, 1000, 599);
    EXPECT_EQ(pitch->value(), 3);

    redraws.clear();
    // 400 twips down is one pitch step, 3 to 4, and 800 across is two yaw steps, 0 to 2. Each
    // slider redraws on its own, so the first redraw still has the old yaw.
    drag(w, Qt::LeftButton, 1000, 1000, 1800, 1400);
    ASSERT_EQ(redraws.size(), 2u); // pitch first, then yaw
    EXPECT_EQ(redraws[0], std::make_pair(0.4f, 0.0f));
    EXPECT_EQ(redraws[1], std::make_pair(0.4f, 0.2f));

    redraws.clear();
    drag(w, Qt::RightButton, 1000, 1000, 1000, 1000);
    EXPECT_EQ(redraws.size(), 1u); // unchanged zoom, still one redraw
    drag(w, Qt::RightButton, 1000, 1000, 1000, 1450);
    EXPECT_EQ(zoom->value(), 3);
    // The middle button adds no redraw; the two counted are from the right-button drags.
    drag(w, Qt::MiddleButton, 1000, 1000, 3000, 3000);
    EXPECT_EQ(redraws.size(), 2u);

    // Past a slider's end the drag stops there.
    drag(w, Qt::LeftButton, 0, 0, 30000, 30000);
    // 30000 / 400 is 75 steps, far more than the slider has left.
    EXPECT_EQ(pitch->value(), 10);
    EXPECT_EQ(yaw->value(), 10);
    drag(w, Qt::RightButton, 3000, 3000, 3000, -30000);
    EXPECT_EQ(zoom->value(), 1);
}

TEST_F(View3DTest, OnlyAClickOnTheZoomSliderRedraws)
{
    TempMesh file("GEOM 2 1\n0 0 0\n1 1 1\n0 1 0\n");
    openWith(file);
    View3DWindow* w = view3d();
    QSlider* zoom = slider(w, "sldZoom");
    // Setting the value from code leaves the count at the opening draw's 1; the press and release
    // below bring the second.
    zoom->setValue(50);
    EXPECT_EQ(dialogs.beeps, 1);
    mouse(zoom, QEvent::MouseButtonPress, 200, 1500);
    mouse(zoom, QEvent::MouseButtonRelease, 200, 1500);
    EXPECT_EQ(dialogs.beeps, 2);
}

TEST_F(View3DTest, EveryGroupIsDrawnAndBadGroupsAreNamed)
{
    // The second group's triangle names entry 2, which only the first group filled.
    TempMesh file("GEOM 3 0\n0 0 0\n0 0 0\n-100 0 0\nGEOM 1 1\n0 0 0\n0 2 0\n");
    openWith(file);
    setZoom(1);
    View3DWindow* w = view3d();
    // At zoom 1, X = -100 lands 100 twips right of the origin because X is mirrored. The first
    // group has no triangles, so this ink comes from the second group's edge to the leftover entry
    // 2.
    EXPECT_EQ(surface(w)->pixelAtTwips(2100, 2000), kBlack);

    // The window stays open while the file changes; the next slider change reads it again and
    // meets 9001, the first number past the table's end.
    file.write("GEOM 1 1\n0 0 0\n0 9001 0\n");
    slider(w, "Slider2")->setValue(-3);
    EXPECT_EQ(dialogs.messages, QStringList({"Line 3: vertex number b 9001 is outside the vertex table (0 to 9000)."}));
    EXPECT_FALSE(w->findChild<QLabel*>("lblWait")->isVisible());
}

TEST_F(View3DTest, ReopeningStartsFromScratch)
{
    TempMesh file("GEOM 2 1\n0 0 0\n1 1 1\n0 1 0\n");
    openWith(file);
    // QPointer turns null when the window is destroyed, so it can be tested after the close.
    QPointer<View3DWindow> w = view3d();
    slider(w, "Slider1")->setValue(4);
    slider(w, "Slider2")->setValue(-2);
    w->close();
    // Deletion on close is deferred to a posted event, which has to be delivered before the
    // pointer is checked.
    settle();
    ASSERT_TRUE(w.isNull());
    View3DWindow* fresh = view3d();
    EXPECT_EQ(slider(fresh, "Slider1")->value(), 0);
    EXPECT_EQ(slider(fresh, "Slider2")->value(), 0);
    EXPECT_EQ(fresh->pitchFactor(), 0.0f);
    EXPECT_EQ(fresh->yawFactor(), 0.0f);
}

} // namespace
