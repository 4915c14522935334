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
        // A quiet far longer than the writers' pauses, even on a busy machine.
        FileFollower follower(QString::fromStdString(file.path()), 300ms, 2000ms);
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

} // namespace
