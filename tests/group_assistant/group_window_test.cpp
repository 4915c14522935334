/*
 * Drives the group list window through its own buttons and the main window's, then checks the
 * entries, the pixels in the main window's panels, the messages and the beeps. The fixture's
 * dialogs object collects messages and beeps through a whole test, so later counts include the
 * earlier steps. Get list and Display each read the file when pressed, which is why some tests
 * rewrite it between the two.
 */
#include "group_assistant/group_window.h"
#include "support/window_fixture.h"
#include "view3d/view3d_window.h"

#include <QTest>
#include <QPointer>

#include <set>

namespace {

// The line between the groups belongs to none and must be passed over. The second group is
// repeated alone in the Display test, so the two texts have to change together.
const char* const kThreeGroups = "GEOM 3 2;left\n-60 0 0\n-40 20 0\n-50 -30 10\n0 1 2\n1 2 0\n"
                                 "between the groups\n"
                                 "GEOM 3 2\n0 0 0\n20 20 20\n10 -30 5\n0 1 2\n1 2 0\n"
                                 "GEOM 3 2;right\n40 0 0\n60 20 0\n50 -30 -10\n0 1 2\n1 2 0\n";

class GroupWindowTest : public WindowTest {
protected:
    GroupWindow* groups()
    {
        click("cmdGroup");
        return topLevel<GroupWindow>("frmGroups");
    }
    static QStringList entries(GroupWindow* window) { return groupEntries(window); }
    static void press(GroupWindow* window, const char* name) { window->findChild<QPushButton*>(name)->click(); }
    // A failed ASSERT here leaves only this helper; the test goes on with its next step.
    static void select(GroupWindow* window, int row) { ASSERT_TRUE(selectGroup(window, row)); }
    static std::set<std::pair<int, int>> pixelsOf(const DrawingSurface* surface, QRgb colour)
    {
        std::set<std::pair<int, int>> found;
        const QImage& image = surface->picture();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour)
                    found.insert({x, y});
        return found;
    }
};

TEST_F(GroupWindowTest, OpensOnceAndFreshAfterClosing)
{
    TempMesh file(kThreeGroups);
    openWith(file);
    GroupWindow* first = groups();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "Groups list");
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(first->windowType(), Qt::Window); // not a dialog kept over the main window
    EXPECT_EQ(first->focusWidget(), first->findChild<QWidget*>("cmdClose"));
    // Enter anywhere but on another button runs Display.
    first->activateWindow();
    QApplication::processEvents();
    // The window opens with the focus on cmdClose, so it is moved to the list, which is no button,
    // before asking which button is the default.
    first->findChild<QWidget*>("lstGroups")->setFocus();
    EXPECT_TRUE(first->findChild<QPushButton*>("cmdDisplay")->isDefault());
    EXPECT_EQ(first->minimumSize(), first->maximumSize());
    press(first, "cmdGetList");
    EXPECT_EQ(groups(), first); // a second click only brings it to the front
    EXPECT_EQ(entries(first).size(), 3);
    // Escape neither closes it nor empties its list.
    QTest::keyClick(first, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(entries(first).size(), 3);

    // A QPointer turns null when its object is destroyed, so this tells a deleted window from a
    // hidden one. After the close, first must not be used.
    QPointer<GroupWindow> closed = first;
    press(first, "cmdClose");
    settle();
    EXPECT_TRUE(closed.isNull());
    GroupWindow* again = groups();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(entries(again).isEmpty());
}

TEST_F(GroupWindowTest, GetListGivesOneEntryPerHeader)
{
    TempMesh file(kThreeGroups);
    openWith(file);
    GroupWindow* window = groups();
    // The second round shows that a listing replaces the entries instead of adding to them.
    for (int round = 1; round <= 2; ++round) {
        press(window, "cmdGetList");
        EXPECT_EQ(entries(window), QStringList({"0:GEOM 3 2;left", "1:GEOM 3 2", "2:GEOM 3 2;right"}));
        EXPECT_EQ(dialogs.beeps, round);
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(GroupWindowTest, NoFileThenNoSelection)
{
    open();
    GroupWindow* window = groups();
    press(window, "cmdGetList");
    press(window, "cmdDisplay");
    // With neither a file nor a selection, Display reports the missing file.
    EXPECT_EQ(dialogs.messages, QStringList({"No file loaded!", "No file loaded!"}));

    TempMesh file(kThreeGroups);
    dialogs.nextFile = QString::fromStdString(file.path());
    click("cmdLoad");
    press(window, "cmdGetList");
    press(window, "cmdDisplay");
    EXPECT_EQ(dialogs.messages.last(), "No group selected!");
    EXPECT_EQ(dialogs.beeps, 1); // the listing only
}

TEST_F(GroupWindowTest, DisplayTurnsTheGroupGreenWhereQuickDrawDrewIt)
{
    TempMesh whole(kThreeGroups);
    TempMesh middle("GEOM 3 2\n0 0 0\n20 20 20\n10 -30 5\n0 1 2\n1 2 0\n");
    open({QString::fromStdString(middle.path())}, QSize(530, 610)); // not the design centre
    setZoom(20);
    click("cmdUp");
    click("cmdRight");
    click("cmdRight");
    click("cmdQuick");
    // The middle group drawn alone gives the expected pixels. They fit the later picture only
    // because the zoom and the moves outlast the loading of the other file.
    const auto middleAlone = pixelsOf(panel("pic13"), kBlack);
    ASSERT_FALSE(middleAlone.empty());

    dialogs.nextFile = QString::fromStdString(whole.path());
    click("cmdLoad");
    click("cmdClear");
    click("cmdQuick");
    const auto allBlack = pixelsOf(panel("pic13"), kBlack);
    GroupWindow* window = groups();
    press(window, "cmdGetList");
    select(window, 1);
    press(window, "cmdDisplay");
    // One beep for each of the two quick draws, the listing and the display.
    EXPECT_EQ(dialogs.beeps, 4);
    for (const char* name : {"pic12", "pic23", "pic13"})
        EXPECT_GT(inked(panel(name), kGreen), 0) << name;
    EXPECT_EQ(pixelsOf(panel("pic13"), kGreen), middleAlone);
    // The other groups' lines stay.
    EXPECT_EQ(pixelsOf(panel("pic13"), kBlack).size(), allBlack.size() - middleAlone.size());
    EXPECT_EQ(viewer->mapping().moveLeftRight, 2); // nothing of the main window changed
}

TEST_F(GroupWindowTest, TheSelectedPositionAppliesToTheFileOfTheMoment)
{
    TempMesh file(kThreeGroups);
    openWith(file);
    GroupWindow* window = groups();
    press(window, "cmdGetList");
    // The selection is a position, 2, while the rewritten file has only positions 0 and 1.
    select(window, 2);
    file.write("GEOM 3 1\n0 0 0\n1 1 1\n2 2 2\n0 1 2\nGEOM 0 0\n"); // now only two groups
    press(window, "cmdDisplay");
    EXPECT_EQ(inked(panel("pic12"), kGreen), 0);
    EXPECT_EQ(dialogs.beeps, 2); // beyond the last group: nothing drawn, still the beep
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(GroupWindowTest, ListingAndDisplayCountHeadersDifferently)
{
    // Group a announces three items, so the listing reads "GEOM 1 1;b" as one of them;
    // the display counts every header it meets.
    TempMesh file("intro text\nGEOM 3 0;a\n0 0 0\nGEOM 1 1;b\n5 5 5\n0 0 0\nGEOM 2 1;c\n0 0 0\n40 40 40\n0 1 0\n");
    openWith(file);
    GroupWindow* window = groups();
    press(window, "cmdGetList");
    // The three items of a are "0 0 0", the header of b and "5 5 5". The next "0 0 0" then lies
    // between groups, so c becomes the second entry.
    EXPECT_EQ(entries(window), QStringList({"0:GEOM 3 0;a", "1:GEOM 2 1;c"}));
    // Row 1 is c in the list, but the display counts a, b, c from 0 and so draws b. Its triangle
    // names vertex 0 three times and covers no more than that vertex's pixel.
    select(window, 1);
    press(window, "cmdDisplay");
    EXPECT_EQ(inked(panel("pic12"), kGreen), 1); // b's single point, not c's edge
}

TEST_F(GroupWindowTest, TheListStopsAtItsCeilingAndSaysSo)
{
    TempMesh file("GEOM 0 0;a\nGEOM 0 0;b\nGEOM 0 0;c\n");
    openWith(file);
    // Made directly to give it a ceiling of 3. Nothing closes it, so the test deletes it at the
    // end.
    auto* window = new GroupWindow(*viewer, 3);
    press(window, "cmdGetList");
    EXPECT_EQ(entries(window), QStringList({"0:GEOM 0 0;a", "1:GEOM 0 0;b", "2:GEOM 0 0;c"}));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.beeps, 1);

    file.write("GEOM 0 0;a\nGEOM 0 0;b\nGEOM 0 0;c\nGEOM 0 0;d\n");
    press(window, "cmdGetList");
    EXPECT_EQ(entries(window), QStringList({"0:GEOM 0 0;a", "1:GEOM 0 0;b", "2:GEOM 0 0;c"}));
    EXPECT_EQ(dialogs.messages, QStringList({"The file has more than 3 groups; the list shows the first 3."}));
    // Still the beep of the first listing: one that passes the ceiling ends with the message
    // instead.
    EXPECT_EQ(dialogs.beeps, 1);

    // A fault past the ceiling is still the fault.
    file.write("GEOM 0 0;a\nGEOM 0 0;b\nGEOM 0 0;c\nGEOM 0 0;d\nGEOM x 0\n");
    // Reading goes on after the list is full, or the fault in the fifth line would not be found.
    press(window, "cmdGetList");
    EXPECT_TRUE(dialogs.messages.last().startsWith("Line 5: ")) << dialogs.messages.last().toStdString();
    EXPECT_EQ(entries(window).size(), 3);
    delete window;
}

TEST_F(GroupWindowTest, AFaultKeepsTheEntriesFoundBeforeIt)
{
    TempMesh file("GEOM 0 0;a\nGEOM 1 0;b\n1 2 3\nGEOM x 0;c\nGEOM 0 0;d\n");
    openWith(file);
    GroupWindow* window = groups();
    press(window, "cmdGetList");
    // A header is listed before its counts are read, so c appears although its x stops the read; d
    // is not reached.
    EXPECT_EQ(entries(window), QStringList({"0:GEOM 0 0;a", "1:GEOM 1 0;b", "2:GEOM x 0;c"}));
    EXPECT_EQ(dialogs.messages, QStringList({"Line 4: \"x\" is not a number; expected the vertex count."}));
    EXPECT_EQ(dialogs.beeps, 0);
}

TEST_F(GroupWindowTest, ClosingTheMainWindowClosesTheOthers)
{
    TempMesh file(kThreeGroups);
    openWith(file);
    // The group window has no parent, so Qt's ownership does not tie it to the main window;
    // closing that window has to bring it down.
    QPointer<GroupWindow> window = groups();
    click("cmd3d");
    QPointer<View3DWindow> view = topLevel<View3DWindow>("frm3d");
    ASSERT_TRUE(window && view);
    viewer->close();
    settle();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(view.isNull());
}

} // namespace
