#include "mesh/line_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Number scans stop at the byte after a whole item without checking its
// length, so that byte must never continue a number, whatever stale bytes the
// buffer held there and wherever the blocks end; and they look a few bytes
// further, which must be inside the buffer.
TEST(LineReader, AWholeItemIsFollowedByABlankALineEndOrNul)
{
    const std::string digits(300, '7');
    const std::string texts[] = {
        "1 2 3\n4 5 6\r\n7 8 9\r0.5 1.5 2.5   \t\n" + digits + "\n" + digits + "\n-1 -2 -3",
        "\xEF\xBB\xBF" + digits + "\r\n12 34 56\r",
        digits + "\n" + std::string(5000, '9') + "\n" + digits + "\n8.25 9.5 10",
        std::string(5000, '5') + "\n1 2 3",
    };
    for (const std::string& text : texts) {
        for (std::size_t block = 64; block < 700; block += 7) {
            mesh::MemorySource source(text);
            mesh::LineReader lines(source, block);
            mesh::Item item;
            int whole = 0;
            while (lines.next(item)) {
                // Readable (AddressSanitizer checks it), whatever it holds.
                volatile char past = item.text.data()[item.text.size() + mesh::LineReader::kReadAhead - 1];
                (void)past;
                if (item.truncated)
                    continue;
                ++whole;
                const char after = item.text.data()[item.text.size()];
                ASSERT_TRUE(after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '\0')
                    << "block " << block << ", line " << item.line << ": byte " << int(after);
            }
            EXPECT_GE(whole, 1) << block;
        }
    }
}

// The 64-byte line-end mask, the vector way and the byte-at-a-time way
// (what a machine without SSE2 runs), each against a plain loop here: every
// byte value at every place, and random chunks thick with CR, LF and bytes
// whose high bit is set.
TEST(LineReader, LineEndMasksFindEveryCrAndLfAndNothingElse)
{
    const auto expected = [](const char* p) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 64; ++i)
            if (p[i] == '\n' || p[i] == '\r')
                bits |= std::uint64_t{1} << i;
        return bits;
    };
    char chunk[64];
    for (int place = 0; place < 64; ++place)
        for (int value = 0; value < 256; ++value) {
            std::fill(std::begin(chunk), std::end(chunk), '7');
            chunk[place] = static_cast<char>(value);
            ASSERT_EQ(mesh::LineReader::lineEndBits(chunk), expected(chunk)) << place << " " << value;
            ASSERT_EQ(mesh::LineReader::portableLineEndBits(chunk), expected(chunk)) << place << " " << value;
        }
    std::mt19937 random(7);
    const char pool[] = {'\n', '\r', ' ', '\t', '0', '9', '\x8a', '\x8d', '\0'};
    for (int round = 0; round < 20000; ++round) {
        for (char& c : chunk)
            c = pool[random() % sizeof pool];
        ASSERT_EQ(mesh::LineReader::lineEndBits(chunk), expected(chunk)) << round;
        ASSERT_EQ(mesh::LineReader::portableLineEndBits(chunk), expected(chunk)) << round;
    }
}

} // namespace
