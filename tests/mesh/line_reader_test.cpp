#include "mesh/line_reader.h"
#include "support/piece_source.h"
#include "support/scan_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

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

// A line of exactly the longest length kept whole is whole, however its
// bytes arrive: its line end (or the input's end) may come in the next read.
TEST(LineReader, TheLongestWholeLineIsWholeWhereverItsEndArrives)
{
    const std::size_t longest = mesh::LineReader::kMaxItemLength;
    for (const std::string& end : {std::string(), std::string("\n"), std::string("\r\n"), std::string("\r")})
        for (const std::size_t length : {longest - 1, longest, longest + 1})
            for (const std::size_t step : {std::size_t{1}, std::size_t{64}, longest, std::size_t{1} << 20}) {
                const std::string text = std::string(length, '5') + end;
                PieceSource source(text, {step});
                mesh::LineReader lines(source, 64);
                mesh::Item item;
                ASSERT_TRUE(lines.next(item));
                EXPECT_EQ(item.truncated, length > longest) << length << ", pieces of " << step;
                EXPECT_EQ(item.text.size(), std::min(length, longest));
                EXPECT_FALSE(lines.next(item));
                EXPECT_EQ(lines.linesRead(), 1);
            }
}

// The 64-byte masks (line ends, and for reading past lines LF, CR and
// blanks apart), the SSE2 and AVX2 ways (the latter where the processor has
// it) and the byte-at-a-time way (what a machine without SSE2 runs), each
// against a plain loop here: every byte value at
// every place, and random chunks thick with CR, LF, blanks and bytes whose
// high bit is set.
TEST(LineReader, MasksFindEveryLineEndAndBlankAndNothingElse)
{
    const auto expected = [](const char* p) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 64; ++i)
            if (p[i] == '\n' || p[i] == '\r')
                bits |= std::uint64_t{1} << i;
        return bits;
    };
    const auto expectedChunk = [](const char* p, char marked) {
        mesh::LineReader::ChunkBits bits{0, 0, 0, 0};
        for (int i = 0; i < 64; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            bits.lf |= p[i] == '\n' ? bit : 0;
            bits.cr |= p[i] == '\r' ? bit : 0;
            bits.blank |= p[i] == ' ' || p[i] == '\t' ? bit : 0;
            bits.marked |= p[i] == marked ? bit : 0;
        }
        return bits;
    };
    const bool avx2 = mesh::supportedScanLevel() == mesh::ScanLevel::Avx2;
    const auto check = [&](const char* chunk) {
        for (const char marked : {'G', '\x8a'})
            if (mesh::LineReader::chunkBits(chunk, marked) != expectedChunk(chunk, marked) ||
                mesh::LineReader::portableChunkBits(chunk, marked) != expectedChunk(chunk, marked) ||
                (avx2 && mesh::LineReader::avx2ChunkBits(chunk, marked) != expectedChunk(chunk, marked)))
                return false;
        return mesh::LineReader::lineEndBits(chunk) == expected(chunk) &&
               mesh::LineReader::portableLineEndBits(chunk) == expected(chunk);
    };
    char chunk[64];
    for (int place = 0; place < 64; ++place)
        for (int value = 0; value < 256; ++value) {
            std::fill(std::begin(chunk), std::end(chunk), '7');
            chunk[place] = static_cast<char>(value);
            ASSERT_TRUE(check(chunk)) << place << " " << value;
        }
    std::mt19937 random(7);
    const char pool[] = {'\n', '\r', ' ', '\t', '0', '9', '\x8a', '\x8d', '\0', 'G'};
    for (int round = 0; round < 20000; ++round) {
        for (char& c : chunk)
            c = pool[random() % sizeof pool];
        ASSERT_TRUE(check(chunk)) << round;
    }
}

// Forty runs of up to `longestRun` lines of the first `plain` kinds, each
// followed by a line of any of the first `count`: whole 64-byte chunks of
// plain lines come up, with every other kind between them.
std::string mixedLines(std::mt19937& random, const std::string* kinds, std::size_t plain, std::size_t count,
                       unsigned longestRun)
{
    std::string text;
    for (int piece = 0; piece < 40; ++piece) {
        const unsigned run = random() % 2 == 0 ? 1 + random() % longestRun : 0;
        for (unsigned line = 0; line < run; ++line)
            text += kinds[random() % plain];
        text += kinds[random() % count];
    }
    return text;
}

// The same lines ended by CR LF: a LF alone becomes one, a CR before it stays.
std::string withCrLf(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Reading past k items leaves the reader where k calls of next() leave it:
// the same count, line number and items after, for every k, on texts that
// mix runs of plain lines (counted 64 bytes at a time) with every line the
// quick count must leave alone, at block sizes that cut them anywhere, and
// at every scan level.
TEST(LineReader, SkippedItemsEndWhereNextWouldLeaveThem)
{
    const std::string digits(70, '4');
    const std::string kinds[] = {
        "1 2 3\n", "10 20 30\n", digits + "\n", "-0.5 1e3 2\n", "x\n", std::string("a\0b\n", 4),
        "\n", "   \n", "\t\n", " 5 6 7\n", "5 6 7 \n", "5 6 7\t\n", "8 9 10\r\n", "8 9 10\r", "\r\n",
        "\r", "\r\r\n",
    };
    std::vector<std::string> texts = {
        "\xEF\xBB\xBF" "1 2 3\n4 5 6\n",
        std::string(5000, '9') + "\n1 2 3\n" + std::string(4500, ' ') + "\n4 5 6\n" + std::string(4200, ' ') + "z\n7",
        "1 2 3\n\n\n4 5 6",
    };
    std::mt19937 random(11);
    for (int text = 0; text < 12; ++text) {
        std::string t = mixedLines(random, kinds, 5, std::size(kinds), 20);
        if (text % 2 == 1)
            t += "11 12 13"; // no line end at the end
        texts.push_back(t);
        texts.push_back(withCrLf(t));
    }
    // Each kind after plain lines, at every place of the chunks counted from
    // where the skipping begins (after the first item; a plain line of every
    // length follows it), with whole chunks after it, as the count leaves
    // the data's last partial chunk to next().
    std::string plain;
    while (plain.size() < mesh::LineReader::kChunk)
        plain += "1 2 3\n";
    for (const std::string& kind : kinds)
        for (std::size_t shift = 1; shift <= mesh::LineReader::kChunk; ++shift)
            texts.push_back("h\n" + std::string(shift, 's') + "\n" + plain + kind + plain);

    forEachScanLevel([&](mesh::ScanLevel level) {
        for (const std::string& text : texts) {
            std::int64_t total = 0;
            {
                mesh::MemorySource source(text);
                mesh::LineReader lines(source);
                mesh::Item item;
                while (lines.next(item))
                    ++total;
            }
            for (const std::size_t block : {std::size_t{64}, std::size_t{97}, std::size_t{250}, std::size_t{1} << 16})
                for (std::int64_t count = 0; count <= total + 1; ++count) {
                    mesh::MemorySource byNextSource(text), skippedSource(text);
                    mesh::LineReader byNext(byNextSource, block), skipped(skippedSource, block);
                    mesh::Item item, other;
                    std::int64_t taken = 0;
                    // The first item comes through next(), as a group's header does.
                    ASSERT_TRUE(byNext.next(item) && skipped.next(other));
                    while (taken < count && byNext.next(item))
                        ++taken;
                    const std::string where = nameOf(level) + ", text " + std::to_string(&text - texts.data()) +
                                              ", block " + std::to_string(block) + ", count " + std::to_string(count);
                    ASSERT_EQ(skipped.skipItems(count), taken) << where;
                    ASSERT_EQ(skipped.linesRead(), byNext.linesRead()) << where;
                    for (;;) {
                        const bool more = byNext.next(item);
                        ASSERT_EQ(skipped.next(other), more) << where;
                        if (!more)
                            break;
                        ASSERT_EQ(other.text, item.text) << where << ", line " << item.line;
                        ASSERT_EQ(other.line, item.line) << where;
                        ASSERT_EQ(other.truncated, item.truncated) << where;
                    }
                }
        }
    });
}

// Reading past lines to the next that could begin with a mark loses no item
// that begins with it, nor a line of the count: the same items as next()
// alone, with their line numbers, on texts where the mark stands first,
// after blanks, inside lines and past a long line's head, at every scan level.
TEST(LineReader, LinesReadPastHideNoItemThatBeginsWithTheMark)
{
    const std::string digits(70, '4');
    const std::string kinds[] = {
        "1 2 3\n", "10 20 30\n", digits + "\n", "\n", "   \n", "5 6 7 \n",
        "GEOM 3 1\n", "  \tGEOM 1 0\n", "1 G 2\n", "Gx\n", "8 9 10\r\n", "8 9 10\r", "\r",
        std::string(4200, ' ') + "GEOM 2 2\n", std::string(5000, '9') + "\n",
    };
    std::mt19937 random(5);
    for (int text = 0; text < 12; ++text) {
        std::string t = mixedLines(random, kinds, 3, text < 6 ? 13 : std::size(kinds), 30);
        if (text % 2 == 1)
            t += "GEOM 1 1"; // no line end at the end
        const auto marked = [](const std::string& lines, std::size_t block, bool skipping) {
            mesh::MemorySource source(lines);
            mesh::LineReader reader(source, block);
            std::vector<std::tuple<std::string, std::int64_t, bool>> found;
            for (mesh::Item item; reader.next(item);) {
                if (item.text.starts_with('G'))
                    found.emplace_back(item.text, item.line, item.truncated);
                else if (skipping)
                    reader.skipLinesWithout('G');
            }
            found.emplace_back("lines", reader.linesRead(), false);
            return found;
        };
        const std::string crLf = withCrLf(t);
        forEachScanLevel([&](mesh::ScanLevel level) {
            for (const std::size_t block : {std::size_t{64}, std::size_t{97}, std::size_t{250}, std::size_t{1} << 16}) {
                ASSERT_EQ(marked(t, block, true), marked(t, block, false))
                    << nameOf(level) << ", text " << text << ", block " << block;
                ASSERT_EQ(marked(crLf, block, true), marked(crLf, block, false))
                    << nameOf(level) << ", text " << text << " in CR LF, block " << block;
            }
        });
    }
}

} // namespace
