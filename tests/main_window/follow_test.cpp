// tessaro --watch: a changed file is drawn again as the windows showed it.

#include "group_assistant/group_window.h"
#include "support/window_fixture.h"
#include "view3d/view3d_window.h"
#include "widgets/elided_text.h"

#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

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

// A redraw records its commands as clicks would: after any run of commands,
// pans, zooms and changes, the panels are those of a window that never
// followed, given the commands that show, in the order they last drew.
TEST_F(FollowTest, WhatIsRedrawnIsWhatIsShown)
{
    const struct {
        const char* steps;
        const char* direct; // what a window that follows nothing is given, on the last content
    } cases[] = {
        {"show clear change quick change", "show quick"},
        {"show up change quick change", "up show quick"},
        {"show clear quick change", "quick"},
        {"quick show quick change", "show quick"},
        {"show change clear change quick change", "show quick"},
        {"show change clear quick change", "quick"},
        {"quick zoom change show change", "zoom quick show"},
        {"show quick up change clear quick change", "up quick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        TempMesh file(kFirst);
        open({"--watch", QString::fromStdString(file.path())});
        setZoom(20);
        bool first = true;
        std::istringstream steps(c.steps);
        for (std::string step; steps >> step;) {
            if (step == "show")
                click("cmdShow");
            else if (step == "quick")
                click("cmdQuick");
            else if (step == "clear")
                click("cmdClear");
            else if (step == "up")
                click("cmdUp");
            else if (step == "zoom")
                setZoom(30);
            else if (step == "change") {
                first = !first;
                replaceByRename(file, first ? kFirst : kSecond);
                ASSERT_TRUE(panelsChange());
                QTest::qWait(300);
            }
        }
        DirectViewer direct(first ? kFirst : kSecond, 20);
        std::istringstream actions(c.direct);
        for (std::string action; actions >> action;) {
            if (action == "zoom")
                direct.viewer->findChild<QSlider*>("sldZoom")->setValue(30);
            else
                direct.click(action == "show" ? "cmdShow" : action == "quick" ? "cmdQuick" : "cmdUp");
        }
        EXPECT_TRUE(shownPictures(viewer->panels()) == shownPictures(direct.viewer->panels()));
    }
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

// The status bar's follow text has the room it needs before the welcome text;
// what still does not fit is cut in the middle, and the whole of it stays in
// the tooltip and the accessible name.
TEST_F(FollowTest, AFaultCanBeReadAtAnyWidth)
{
    TempMesh file(kFirst, "a-mesh-file-with-a-name-long-enough-to-need-more-room-than-the-status-bar-has.msh");
    open({"--watch", QString::fromStdString(file.path())});
    click("cmdQuick");
    auto* label = viewer->findChild<ElidedText*>("lblFollow");
    ASSERT_NE(label, nullptr);
    auto* bar = viewer->findChild<QStatusBar*>("sbAssistant");
    const auto readable = [&](const char* what) {
        SCOPED_TRACE(what);
        const QString whole = viewer->followText();
        bool cut = false;
        for (const int width : {441, 3000}) {
            SCOPED_TRACE(width);
            viewer->resize(width, viewer->height());
            QApplication::processEvents();
            EXPECT_EQ(label->toolTip(), whole);
            EXPECT_EQ(label->accessibleName(), whole);
            if (label->sizeHint().width() <= bar->width() * 3 / 4) {
                EXPECT_EQ(label->shown(), whole);
            } else {
                cut = true;
                EXPECT_GE(label->width(), bar->width() * 3 / 4) << "the welcome text kept the room";
                EXPECT_TRUE(label->shown().contains(QChar(0x2026)));
                EXPECT_TRUE(label->shown().startsWith(whole.left(8))) << label->shown().toStdString();
                EXPECT_TRUE(label->shown().endsWith(whole.right(8))) << label->shown().toStdString();
            }
        }
        return cut;
    };
    std::ofstream(file.path(), std::ios::binary | std::ios::trunc) << "GEOM 3 1\n0 0 0\nx1 0 0\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->followText().startsWith("Line 3: "); }, 3000));
    EXPECT_FALSE(readable("a fault")) << "a fault fits the window at its narrowest";
    std::filesystem::remove(file.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->followText().contains("has disappeared"); }, 3000));
    EXPECT_TRUE(readable("a long path")) << "a path longer than the window is cut";

    // The routine message leaves the readout its room, and is cut instead.
    std::ofstream(file.path(), std::ios::binary) << kFirst;
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->followText().startsWith("Following changes of "); }, 3000));
    viewer->resize(441, viewer->height());
    QApplication::processEvents();
    const auto* readout = bar->findChild<QLabel*>();
    ASSERT_NE(readout, nullptr);
    // The welcome ticker may change the readout's text between two layouts: the
    // next one gives it its room.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readout->width() >= readout->sizeHint().width(); }, 1000))
        << readout->width() << " < " << readout->sizeHint().width() << ": " << readout->text().toStdString();
    EXPECT_TRUE(label->shown().contains(QChar(0x2026)));
    EXPECT_EQ(label->toolTip(), viewer->followText());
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
            // Each change settles while the box is up: the quiet is 200 ms,
            // and a loaded machine delivers the notice late.
            QTest::qWait(700);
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
    EXPECT_EQ(viewer->findChild<QWidget*>("lblFollow"), nullptr);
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
