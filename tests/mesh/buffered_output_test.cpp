#include "mesh/buffered_output.h"
#include "mesh/mesh_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string contents(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, n);
    return text;
}

// Pieces of every size around the point where the buffer is written out,
// between small ones, arrive whole and in order.
TEST(BufferedOutput, WritesEveryPieceInOrder)
{
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4095}, std::size_t{1} << 20,
                                    (std::size_t{1} << 20) - 1, (std::size_t{1} << 20) + 1, std::size_t{3} << 20}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::string expected;
        {
            mesh::BufferedOutput out(file);
            for (char c : {'a', 'b', 'c', 'd'}) {
                const std::string text(c == 'b' ? 7 : piece, c);
                out.text(text);
                expected += text;
            }
            EXPECT_TRUE(out.flush());
            EXPECT_EQ(out.error(), 0);
        }
        EXPECT_EQ(contents(file), expected) << "pieces of " << piece << " bytes";
        std::fclose(file);
    }
}

// The reason told is the first failed write's, whatever calls came after it:
// errno set by another call, and a later write failing for another reason.
TEST(BufferedOutput, KeepsTheFirstFailureAndItsReason)
{
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    mesh::BufferedOutput out(full);
    out.text(std::string(std::size_t{2} << 20, 'x')); // written out at once: no room
    EXPECT_EQ(out.error(), ENOSPC);
    errno = 0; // as any call since may have left it
    out.text("more");
    ::close(::fileno(full)); // a write now would fail with EBADF
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error(), ENOSPC);
    std::fclose(full);
}

TEST(BufferedOutput, TheMeshWriterToldWhyItsWriteFailed)
{
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    {
        mesh::MeshWriter writer(full);
        writer.header(3, 1, "plate");
        for (int i = 0; i < 3; ++i)
            writer.vertex(1.5f * float(i), 0, 0);
        writer.triangle(0, 1, 2);
        EXPECT_EQ(writer.error(), 0); // still in the buffer
        errno = EINVAL;
        EXPECT_FALSE(writer.flush());
        errno = 0;
        EXPECT_FALSE(writer.flush());
        EXPECT_EQ(writer.error(), ENOSPC);
    }
    std::fclose(full);
}

} // namespace

// Lines made as text go after what the string held, as the writer writes
// them to a file, however often the string must grow on the way; the string
// is the text alone once they are made, its room beyond left unseen.
TEST(MeshText, MakesTheWritersLinesAfterWhatTheStringHeld)
{
    for (const std::size_t room : {std::size_t{0}, std::size_t{100}, std::size_t{1} << 20}) {
        SCOPED_TRACE(room);
        std::string text = "kept\n";
        text.reserve(room);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        {
            mesh::MeshWriter writer(file);
            mesh::MeshText lines(text);
            for (int g = 0; g < 3; ++g) {
                lines.header(4000, 3000, "group " + std::to_string(g));
                writer.header(4000, 3000, "group " + std::to_string(g));
                for (int v = 0; v < 4000; ++v) {
                    const float x = -1.23456789e-30f * float(v), y = float(v) / 7.0f, z = 3.4028235e38f;
                    lines.vertex(x, y, z);
                    writer.vertex(x, y, z);
                }
                for (std::size_t t = 0; t < 3000; ++t) {
                    lines.triangle(t, t + 1, 9000);
                    writer.triangle(t, t + 1, 9000);
                }
            }
            lines.vertex(1.5f, -2, 0.25f);
            lines.triangle(0, 1, 2);
            lines.header(3, 1, "last");
        }
        const std::string written = contents(file);
        std::fclose(file);
        ASSERT_GT(written.size(), std::size_t{3} << 16); // grown several times
        EXPECT_EQ(text.substr(0, 5), "kept\n");
        EXPECT_TRUE(text.substr(5, written.size()) == written);
        EXPECT_EQ(text.substr(5 + written.size()), "1.5 -2 0.25\n0 1 2\nGEOM 3 1 last\n");
    }
}
