#include "mesh/line_reader.h"

#include <gtest/gtest.h>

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

} // namespace
