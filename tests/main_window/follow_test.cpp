// tessaro --watch: a changed file is drawn again as the windows showed it.

#include "group_assistant/group_window.h"
#include "support/window_fixture.h"
#include "view3d/view3d_window.h"

#include <QLabel>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

const char* const kFirst = "GEOM 3 2\n0 0 0\n40 30 10\n-20 50 5\n0 1 2\n1 2 0\nGEOM 3 1\n5 5 5\n-30 -30 0\n10 -40 3\n0 1 2\n";
const char* const kSecond = "GEOM 3 2\n0 0 0\n-40 20 10\n25 -35 5\n0 1 2\n1 2 0\nGEOM 3 1\n-5 5 5\n30 30 0\n-10 40 3\n0 1 2\n";

void replaceByRename(const TempMesh& file, const std::string& text)
{
    const std::string fresh = file.folder() + "/.fresh";
    std::ofstream(fresh, std::ios::binary) << text;
    std::filesystem::rename(fresh, file.path());
}

std::vector<QImage> shownPictures(const Panels& panels)
{
    std::vector<QImage> pictures;
    for (const DrawingSurface* panel : panels)
        pictures.push_back(panel->picture());
    return pictures;
}

// A window of the same size that follows nothing, on a file of its own: the reference.
struct DirectViewer {
    DirectViewer(const std::string& text, int zoom) : file(text)
    {
        viewer = std::make_unique<ViewerWindow>(dialogs, QStringList{QString::fromStdString(file.path())});
        viewer->show();
        QApplication::processEvents();
        const QSize outer(421, 489);
        viewer->resize(outer - (viewer->frameGeometry().size() - viewer->size()));
        QApplication::processEvents();
        viewer->findChild<QSlider*>("sldZoom")->setValue(zoom);
    }
    void click(const char* name) const { viewer->findChild<QPushButton*>(name)->click(); }
    // The top-level window of that name that is not `other`.
    template <typename T> static T* window(const char* name, QWidget* other)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible() && w != other)
                return qobject_cast<T*>(w);
        return nullptr;
    }
    TempMesh file;
    RecordingDialogs dialogs;
    std::unique_ptr<ViewerWindow> viewer;
};

class FollowTest : public WindowTest {
protected:
    // Waits until the panels' pictures change, or 3 s.
    bool panelsChange()
    {
        const std::vector<QImage> before = shownPictures(viewer->panels());
        return QTest::qWaitFor([&] { return shownPictures(viewer->panels()) != before; }, 3000);
    }
};

TEST_F(FollowTest, AChangedFileIsDrawnAgainAsTheLastCommandsDrewIt)
{
    TempMesh file(kFirst);
    open({"--watch", QString::fromStdString(file.path())});
    EXPECT_EQ(viewer->followText(), QString::fromStdString("Following changes of " + file.path()));
    setZoom(20);
    click("cmdShow");
    click("cmdQuick");
    click("cmdUp"); // a pan clears; the next change draws again at the new pan
    replaceByRename(file, kSecond);
    ASSERT_TRUE(panelsChange());
    DirectViewer direct(kSecond, 20);
    direct.click("cmdUp");
    direct.click("cmdShow");
    direct.click("cmdQuick");
    EXPECT_TRUE(shownPictures(viewer->panels()) == shownPictures(direct.viewer->panels()));
    EXPECT_EQ(dialogs.beeps, 1); // only the click's: a redraw from a change does not beep
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// Every way a writer replaces the file ends in one redraw of the new file.
TEST_F(FollowTest, EveryWayOfRewritingGivesOneRedrawOfTheNewFile)
{
    const struct {
        const char* how;
        std::function<void(const TempMesh&)> change;
    } ways[] = {
        {"written in place", // kSecond is as long as kFirst: no truncation needed
         [](const TempMesh& f) {
             std::FILE* out = std::fopen(f.path().c_str(), "r+");
             ASSERT_NE(out, nullptr);
             std::fputs(kSecond, out);
             std::fclose(out);
         }},
        {"truncated and rewritten",
         [](const TempMesh& f) { std::ofstream(f.path(), std::ios::binary | std::ios::trunc) << kSecond; }},
        {"renamed over", [](const TempMesh& f) { replaceByRename(f, kSecond); }},
        {"deleted and made again",
         [](const TempMesh& f) {
             std::filesystem::remove(f.path());
             QTest::qWait(20);
             std::ofstream(f.path(), std::ios::binary) << kSecond;
         }},
    };
    ASSERT_EQ(std::string(kFirst).size(), std::string(kSecond).size());
    DirectViewer direct(kSecond, 20);
    direct.click("cmdUp");
    direct.click("cmdQuick");
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        TempMesh file(kFirst);
        open({"--watch", QString::fromStdString(file.path())});
        setZoom(20);
        click("cmdQuick");
        click("cmdUp");
        const int reads = dialogs.reads;
        way.change(file);
        ASSERT_TRUE(panelsChange());
        QTest::qWait(500);
        EXPECT_EQ(dialogs.reads, reads + 1);
        EXPECT_TRUE(shownPictures(viewer->panels()) == shownPictures(direct.viewer->panels()));
    }
}

TEST_F(FollowTest, TheGroupDisplayAndThe3DViewAreDrawnAgainToo)
{
    TempMesh file(kFirst);
    open({"--watch", QString::fromStdString(file.path())});
    setZoom(20);
    click("cmdQuick");
    click("cmdGroup");
    auto* groups = topLevel<GroupWindow>("frmGroups");
    ASSERT_NE(groups, nullptr);
    groups->findChild<QPushButton*>("cmdGetList")->click();
    ASSERT_TRUE(selectGroup(groups, 1));
    groups->findChild<QPushButton*>("cmdDisplay")->click();
    click("cmd3d");
    auto* view = topLevel<View3DWindow>("frm3d");
    ASSERT_NE(view, nullptr);
    auto* surface = view->findChild<DrawingSurface*>("pic3D");
    const QImage view3dBefore = surface->picture();

    std::ofstream(file.path(), std::ios::binary | std::ios::trunc) << kSecond;
    ASSERT_TRUE(panelsChange());
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface->picture() != view3dBefore; }, 3000));

    // The direct draw: Quick draw, then group 1 in green, then the 3D view.
    DirectViewer direct(kSecond, 20);
    direct.click("cmdQuick");
    direct.click("cmdGroup");
    auto* directGroups = DirectViewer::window<QWidget>("frmGroups", groups);
    ASSERT_NE(directGroups, nullptr);
    directGroups->findChild<QPushButton*>("cmdGetList")->click();
    ASSERT_TRUE(selectGroup(directGroups, 1));
    directGroups->findChild<QPushButton*>("cmdDisplay")->click();
    EXPECT_TRUE(shownPictures(viewer->panels()) == shownPictures(direct.viewer->panels()));
    EXPECT_GT(inked(viewer->panels()[0], kGreen), 0);
    direct.click("cmd3d");
    auto* directView = DirectViewer::window<QWidget>("frm3d", view);
    ASSERT_NE(directView, nullptr);
    auto* directSurface = directView->findChild<DrawingSurface*>("pic3D");
    EXPECT_EQ(surface->picture(), directSurface->picture());
}

TEST_F(FollowTest, AFaultShowsInTheStatusBarAndTheDrawingSoFarStays)
{
    TempMesh file(kFirst);
    open({"--watch", QString::fromStdString(file.path())});
    click("cmdQuick");
    const int beeps = dialogs.beeps;
    std::ofstream(file.path(), std::ios::binary | std::ios::trunc)
        << "GEOM 3 1\n0 0 0\n40 30 10\n-20 50 5\n0 1 2\nGEOM 3 1\n0 0 0\nbroken\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->followText().startsWith("Line 8: "); }, 3000))
        << viewer->followText().toStdString();
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.beeps, beeps);
    EXPECT_GT(inked(viewer->panels()[0], kBlack), 0); // the first group, read before the fault

    std::filesystem::remove(file.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->followText().contains("has disappeared"); }, 3000));
    std::ofstream(file.path(), std::ios::binary) << kSecond;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return viewer->followText() == QString::fromStdString("Following changes of " + file.path()); }, 3000));
    // A click still raises its box.
    std::ofstream(file.path(), std::ios::binary | std::ios::trunc) << "GEOM 3 1\nbroken\n";
    click("cmdQuick");
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(FollowTest, AFileStillBeingWrittenIsDrawnOnceComplete)
{
    TempMesh file(kFirst);
    open({"--watch", QString::fromStdString(file.path())});
    setZoom(20);
    click("cmdQuick");
    const std::string whole = kSecond;
    const std::size_t half = whole.size() / 2; // inside a group
    // Had the half been read, its fault would show in the status bar.
    bool halfRead = false;
    const auto watchFor = [&](int ms) {
        for (int i = 0; i < ms / 5; ++i) {
            QTest::qWait(5);
            halfRead = halfRead || viewer->followText().startsWith("Line ");
        }
    };
    {
        std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
        out << whole.substr(0, half) << std::flush;
        watchFor(20); // a writer's pause, far shorter than the quiet the viewer waits for
        out << whole.substr(half);
    }
    watchFor(1000);
    EXPECT_FALSE(halfRead);
    DirectViewer direct(kSecond, 20);
    direct.click("cmdQuick");
    EXPECT_TRUE(shownPictures(viewer->panels()) == shownPictures(direct.viewer->panels()));
    EXPECT_EQ(viewer->followText(), QString::fromStdString("Following changes of " + file.path()));
}

// While a clicked command's box is up, changes wait; then one redraw takes them all.
TEST_F(FollowTest, ChangesDuringABoxGiveOneRedrawAfterIt)
{
    TempMesh file("GEOM 3 1\n0 0 0\nbroken\n");
    open({"--watch", QString::fromStdString(file.path())});
    int readsDuringTheBox = -1;
    dialogs.onMessage = [&] {
        const int before = dialogs.reads;
        for (const char* text : {kFirst, kSecond, kFirst}) {
            std::ofstream(file.path(), std::ios::binary | std::ios::trunc) << text;
            QTest::qWait(300); // each change settles while the box is up
        }
        readsDuringTheBox = dialogs.reads - before;
    };
    click("cmdQuick");
    dialogs.onMessage = nullptr;
    EXPECT_EQ(readsDuringTheBox, 0);
    const int afterTheBox = dialogs.reads;
    ASSERT_TRUE(panelsChange());
    QTest::qWait(500);
    EXPECT_EQ(dialogs.reads, afterTheBox + 1);
    DirectViewer direct(kFirst, 1);
    direct.click("cmdQuick");
    EXPECT_TRUE(shownPictures(viewer->panels()) == shownPictures(direct.viewer->panels()));
}

TEST_F(FollowTest, WithoutWatchAChangeDrawsNothingAndNoCommandYetDrawsNothing)
{
    TempMesh file(kFirst);
    open({QString::fromStdString(file.path())});
    click("cmdQuick");
    EXPECT_EQ(viewer->followText(), QString());
    EXPECT_EQ(viewer->findChild<QLabel*>("lblFollow"), nullptr);
    const auto before = shownPictures(viewer->panels());
    replaceByRename(file, kSecond);
    QTest::qWait(600);
    EXPECT_TRUE(shownPictures(viewer->panels()) == before);

    TempMesh followed(kFirst);
    open({"--watch", QString::fromStdString(followed.path())});
    replaceByRename(followed, kSecond);
    QTest::qWait(600);
    for (const DrawingSurface* panel : viewer->panels())
        EXPECT_TRUE(blank(panel));
}

} // namespace
