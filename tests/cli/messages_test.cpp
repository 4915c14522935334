/*
 * Checks two text helpers of the command line: printable is compared with the expected spelling of
 * each input, and foreignMesh reads small files written for it. Each test walks its own table of
 * cases, and the second makes and removes a folder named after the process, so two runs at once do
 * not share files.
 */
#include "cli/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Nothing a file holds reaches a terminal as a control: every byte that is no
// printable character comes out as \xNN, and every printable one as it was.
TEST(Messages, OnlyPrintableTextReachesTheTerminal)
{
    // Malformed UTF-8 is escaped byte by byte, and of two newlines the inner one becomes \x0A
    // while the last stays. The literal before "2J" is split because a hex escape would swallow
    // the 2.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain text, \"quoted\" and \\x41", "plain text, \"quoted\" and \\x41"},
        {"\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
        {"bell\a tab\t cr\r nul", "bell\\x07 tab\\x09 cr\\x0D nul"},
        {"del\x7f", "del\\x7F"},
        {"C1 csi \xc2\x9b" "2J", "C1 csi \\xC2\\x9B2J"},
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80"},
        {"lone \x80 and \xff", "lone \\x80 and \\xFF"},
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
        {"cut \xe2\x80", "cut \\xE2\\x80"},
        {"two\nlines\n", "two\\x0Alines\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::printable(c.in), c.out) << c.in;
    // The length 8 carries the NUL across; a plain literal would end at it.
    EXPECT_EQ(cli::printable(std::string("nul\0byte", 8)), "nul\\x00byte");
}

TEST(Messages, AGmshMeshIsNamed)
{
    const auto dir = std::filesystem::temp_directory_path() / ("tessaro-messages-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const struct {
        const char* text;
        bool gmsh;
    } cases[] = {
        {"$MeshFormat\n2.2 0 8\n$EndMeshFormat\n", true},
        {"$MeshFormat\r\n4.1 0 8\r\n", true},
        {"$MeshFormatX\n", false},
        {"GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n", false},
        {"", false},
        {"# $MeshFormat\n", false},
    };
    for (const auto& c : cases) {
        const std::string path = (dir / "part.msh").string();
        // The unnamed stream closes at the end of this statement, so foreignMesh finds the whole
        // text.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        const std::optional<std::string> said = cli::foreignMesh(path);
        EXPECT_EQ(said.has_value(), c.gmsh) << c.text;
        if (said) {
            EXPECT_EQ(said->rfind("\"" + path + "\" is a Gmsh mesh", 0), 0u) << *said;
        }
    }
    EXPECT_FALSE(cli::foreignMesh((dir / "missing.msh").string()));
    std::filesystem::remove_all(dir);
}

} // namespace
