// How a followed file's changes reach the viewer: once each, after the writer is done.

#include "support/mesh_text.h"
#include "desktop/file_follower.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace std::chrono_literals;

void writeInPlace(const std::string& path, const std::string& text)
{
    // No truncation: the writer opens the file as it is and writes over it.
    std::FILE* f = std::fopen(path.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(FileFollower, EveryWayOfRewritingEndsInOneChange)
{
    const struct {
        const char* how;
        std::function<void(const TempMesh&)> change;
    } cases[] = {
        {"written in place", [](const TempMesh& f) { writeInPlace(f.path(), "GEOM 3 1\n9 9 9\n"); }},
        {"truncated and rewritten",
         [](const TempMesh& f) {
             writeFile(f.path(), "");
             QTest::qWait(20);
             writeFile(f.path(), "GEOM 3 1\n1 2 3\n4 5 6\n7 8 9\n0 1 2\n");
         }},
        {"renamed over",
         [](const TempMesh& f) {
             writeFile(f.folder() + "/.new", "GEOM 3 1\n1 1 1\n2 2 2\n3 3 3\n0 1 2\n");
             std::filesystem::rename(f.folder() + "/.new", f.path());
         }},
        {"deleted and created again",
         [](const TempMesh& f) {
             std::filesystem::remove(f.path());
             QTest::qWait(20);
             writeFile(f.path(), "GEOM 3 1\n5 5 5\n6 6 6\n7 7 7\n0 1 2\n");
         }},
        {"written in place twice in a row",
         [](const TempMesh& f) {
             writeInPlace(f.path(), "GEOM 3 1\n8 8 8\n");
             QTest::qWait(20);
             writeInPlace(f.path(), "GEOM 3 1\n7 7 7\n");
         }},
    };
    for (const auto& c : cases) {
        TempMesh file("GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n");
        // A quiet far longer than the writers' pauses, even on a busy machine;
        // the longest wait well inside the test's, as other programs' files
        // in the folders on the way may never let it be quiet.
        FileFollower follower(QString::fromStdString(file.path()), 300ms, 1000ms);
        QSignalSpy changes(&follower, &FileFollower::changed);
        QSignalSpy gone(&follower, &FileFollower::vanished);
        c.change(file);
        EXPECT_TRUE(changes.wait(2000)) << c.how;
        QTest::qWait(400); // nothing more comes
        EXPECT_EQ(changes.count(), 1) << c.how;
        EXPECT_EQ(gone.count(), 0) << c.how;
        // And the next change is followed too, whatever became of the first file.
        writeInPlace(file.path(), "GEOM 2 0\n");
        EXPECT_TRUE(changes.wait(2000)) << c.how << ", then written again";
        EXPECT_EQ(changes.count(), 2) << c.how;
    }
}

TEST(FileFollower, OtherFilesAndQuietFilesGiveNothing)
{
    TempMesh file("GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n");
    FileFollower follower(QString::fromStdString(file.path()), 40ms, 1000ms);
    QSignalSpy changes(&follower, &FileFollower::changed);
    writeFile(file.folder() + "/other.msh", "GEOM 0 0\n");
    QTest::qWait(200);
    EXPECT_EQ(changes.count(), 0);
}

TEST(FileFollower, AFileThatGoesIsSaidToBeGoneAndFollowedWhenItComesBack)
{
    TempMesh file("GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n");
    FileFollower follower(QString::fromStdString(file.path()), 40ms, 1000ms);
    QSignalSpy changes(&follower, &FileFollower::changed);
    QSignalSpy gone(&follower, &FileFollower::vanished);
    std::filesystem::remove(file.path());
    EXPECT_TRUE(gone.wait(2000));
    EXPECT_EQ(changes.count(), 0);
    writeFile(file.path(), "GEOM 0 0\n");
    EXPECT_TRUE(changes.wait(2000));
    EXPECT_EQ(gone.count(), 1);
}

// A file half written is not taken until its writer has been quiet; a writer
// that never pauses is still shown, but only a few times a second.
TEST(FileFollower, AStormOfWritesGivesAFewChangesAndTheLastOne)
{
    TempMesh file("GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n");
    FileFollower follower(QString::fromStdString(file.path())); // the viewer's own timing
    QSignalSpy changes(&follower, &FileFollower::changed);
    std::string seen; // the file as it was at the last change told
    QObject::connect(&follower, &FileFollower::changed, [&] {
        std::ifstream in(file.path(), std::ios::binary);
        seen.assign(std::istreambuf_iterator<char>(in), {});
    });
    QElapsedTimer storm;
    storm.start();
    for (int i = 0; i < 150; ++i) { // 1.5 s at 100 writes a second, longer on a busy machine
        writeFile(file.path(), "GEOM 1 0\n" + std::to_string(i) + " 0 0\n");
        QTest::qWait(10);
    }
    const int during = changes.count();
    EXPECT_GE(during, 1);
    EXPECT_LE(during, storm.elapsed() / 500 + 1); // twice a second at most
    // The last write is told once the writer is quiet, and then nothing more.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen == "GEOM 1 0\n149 0 0\n"; }, 2000)) << seen;
    const int settled = changes.count();
    EXPECT_LE(settled, during + 2);
    QTest::qWait(600);
    EXPECT_EQ(changes.count(), settled);
}

// Whatever stands behind the path is replaced, the follower ends on what the
// path names now: one change with its content, then the next change of that
// file followed, and a file nobody follows any more left alone.
TEST(FileFollower, ThePathIsFollowedWhateverStandsBehindIt)
{
    namespace fs = std::filesystem;
    const auto relink = [](const fs::path& link, const std::string& target) {
        // As ln -sf does it: a new link renamed over the old one.
        fs::create_symlink(target, link.string() + ".new");
        fs::rename(link.string() + ".new", link);
    };
    const struct {
        const char* how;
        const char* followed;                             // below the case's folder
        std::function<void(const fs::path&)> setUp;       // in the case's folder
        std::function<void(const fs::path&)> replace;     // ends with the path naming "new"
        const char* nowNamed;                             // the file the path names after it
        const char* leftBehind;                           // a file no longer followed, or ""
    } cases[] = {
        {"a link pointed elsewhere", "l/link.msh",
         [&](const fs::path& d) {
             writeFile((d / "t/a.msh").string(), "old");
             writeFile((d / "t/b.msh").string(), "new");
             fs::create_symlink("../t/a.msh", d / "l/link.msh");
         },
         [&](const fs::path& d) { relink(d / "l/link.msh", "../t/b.msh"); }, "t/b.msh", "t/a.msh"},
        {"a linked folder pointed elsewhere", "v/f.msh",
         [&](const fs::path& d) {
             writeFile((d / "d1/f.msh").string(), "old");
             writeFile((d / "d2/f.msh").string(), "new");
             fs::create_directory_symlink("d1", d / "v");
         },
         [&](const fs::path& d) { relink(d / "v", "d2"); }, "d2/f.msh", "d1/f.msh"},
        {"a folder moved away and back", "d/f.msh", [](const fs::path& d) { writeFile((d / "d/f.msh").string(), "old"); },
         [](const fs::path& d) {
             fs::rename(d / "d", d / "d.away");
             QTest::qWait(150);
             writeFile((d / "d.away/f.msh").string(), "new");
             fs::rename(d / "d.away", d / "d");
         },
         "d/f.msh", ""},
        {"a folder replaced by a new one", "d/f.msh",
         [](const fs::path& d) { writeFile((d / "d/f.msh").string(), "old"); },
         [](const fs::path& d) {
             fs::rename(d / "d", d / "d.old");
             fs::create_directory(d / "d");
             writeFile((d / "d/f.msh").string(), "new");
         },
         "d/f.msh", "d.old/f.msh"},
        {"the link's own folder moved away and back", "l/link.msh",
         [](const fs::path& d) {
             writeFile((d / "t/a.msh").string(), "old");
             fs::create_symlink("../t/a.msh", d / "l/link.msh");
         },
         [](const fs::path& d) {
             fs::rename(d / "l", d / "l.away");
             QTest::qWait(150);
             writeFile((d / "t/a.msh").string(), "new");
             fs::rename(d / "l.away", d / "l");
         },
         "t/a.msh", ""},
        {"a file deleted, then made again", "d/f.msh",
         [](const fs::path& d) { writeFile((d / "d/f.msh").string(), "old"); },
         [](const fs::path& d) {
             fs::remove(d / "d/f.msh");
             QTest::qWait(150);
             writeFile((d / "d/f.msh").string(), "new");
         },
         "d/f.msh", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TempMesh scratch("");
        const fs::path root = scratch.folder();
        for (const char* folder : {"t", "l", "d", "d1", "d2"})
            fs::create_directory(root / folder);
        c.setUp(root);
        const QString path = QString::fromStdString((root / c.followed).string());
        FileFollower follower(path, 100ms, 1000ms);
        QSignalSpy changes(&follower, &FileFollower::changed);
        std::vector<std::string> seen; // the path's content at each change told
        QObject::connect(&follower, &FileFollower::changed, [&] {
            std::ifstream in(path.toStdString(), std::ios::binary);
            seen.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        });
        c.replace(root);
        ASSERT_TRUE(changes.wait(3000));
        QTest::qWait(400);
        EXPECT_EQ(seen, std::vector<std::string>{"new"});

        // The file the path names now is followed.
        writeInPlace((root / c.nowNamed).string(), "NEW");
        ASSERT_TRUE(changes.wait(3000)) << "the file named now is not followed";
        QTest::qWait(300);
        EXPECT_EQ(seen, (std::vector<std::string>{"new", "NEW"}));
        // Other files in its folder, made, written and removed, and the file
        // the path named before, are nothing to it.
        const fs::path beside = (root / c.nowNamed).parent_path() / "other.msh";
        writeFile(beside.string(), "x");
        writeInPlace(beside.string(), "y");
        fs::remove(beside);
        if (*c.leftBehind)
            writeInPlace((root / c.leftBehind).string(), "OLD");
        QTest::qWait(400);
        EXPECT_EQ(changes.count(), 2);
    }
}

} // namespace
