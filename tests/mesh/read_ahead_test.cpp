#include "mesh/line_reader.h"
#include "mesh/read_ahead.h"
#include "mesh/text_source.h"
#include "support/piece_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// What a reader makes of a text: every item with its line, whether cut, and
// where in the text it begins, with lines read past now and then as the mesh
// reader reads past them, and the fault that ended it.
struct Reading {
    std::vector<std::string> items;
    std::optional<std::string> fault;
    bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& reading, std::ostream* out)
{
    *out << reading.items.size() << " items";
    if (reading.fault)
        *out << ", then \"" << *reading.fault << "\"";
}

// Where two readings part, for the message.
std::string firstDifference(const Reading& a, const Reading& b)
{
    const std::size_t n = std::min(a.items.size(), b.items.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a.items[i] != b.items[i])
            return "item " + std::to_string(i) + ": \"" + a.items[i].substr(0, 80) + "\" against \"" +
                   b.items[i].substr(0, 80) + "\"";
    return "the same first " + std::to_string(n) + " items";
}

// Or, with `marked`, only the items that begin with G, the lines between
// read past in whole chunks where they can be (how many depends on where
// the blocks end, the items found does not).
Reading readLines(mesh::ByteSource& source, std::size_t block, bool marked = false)
{
    mesh::TextSource text(source);
    mesh::LineReader lines(text, block);
    Reading out;
    try {
        mesh::Item item;
        for (int k = 0; lines.next(item); ++k) {
            if (marked) {
                if (item.text.starts_with('G'))
                    out.items.emplace_back(item.text);
                else
                    lines.skipLinesWithout('G');
                continue;
            }
            // Streams rather than string sums: GCC 12 warns falsely about those at -O3.
            std::ostringstream entry;
            entry << item.line << (item.truncated ? "+" : ":") << item.text;
            if (!item.truncated)
                entry << "@" << lines.offsetOf(item);
            out.items.push_back(entry.str());
            if (k % 7 == 3) {
                entry.str("");
                entry << "skipped " << lines.skipItems(k % 4 + 1);
                out.items.push_back(entry.str());
            }
        }
        out.items.push_back("lines " + std::to_string(lines.linesRead()));
    } catch (const mesh::SourceError& error) {
        out.fault = error.reason;
    }
    return out;
}

std::vector<std::string> texts()
{
    const std::string kinds[] = {
        "1 2 3\n", "10 20 30\r\n", "-0.5 1e3 2\n", "\n", "   \n", "\t\n", " 5 6 7\n", "5 6 7 \n", "8 9 10\r",
        "\r\n", "\r\r\n", "GEOM 3 1\n", "  GEOM 1 0\r\n", std::string("a\0b\n", 4), std::string(70, '4') + "\n",
        std::string(5000, '9') + "\n", std::string(4096, '8') + "\r\n", std::string(9000, ' ') + "GEOM 2 2\n",
    };
    std::vector<std::string> out = {"", "x", "\xEF\xBB\xBF", "\xEF\xBB\xBF" "GEOM 1 0\n1 2 3", "\r", "1 2 3\r"};
    std::mt19937 random(23);
    for (int t = 0; t < 8; ++t) {
        std::string text = t % 3 == 0 ? "\xEF\xBB\xBF" : "";
        for (int line = 0; line < 60; ++line)
            text += kinds[random() % std::size(kinds)];
        if (t % 4 == 1)
            text += "11 12 13"; // no line end at the end
        else if (t % 4 == 3)
            text += std::string(4096, '7'); // the longest whole line, with none either
        out.push_back(text);
    }
    // UTF-16 is never lent: its text is made from the blocks, a copy.
    std::string utf16 = "\xFF\xFE";
    for (const char c : out.back())
        utf16 += std::string{c, '\0'};
    out.push_back(utf16);
    return out;
}

// Blocks lent in place, the unread rest of each carried in front of the
// next, read as blocks copied into the reader's own buffer: lines split at
// every kind of block end (a CR LF cut in two, a long line over several
// blocks, a byte-order mark cut), lines read past, offsets, at blocks of one
// byte up, as the source gives them in pieces of any size.
TEST(ReadAhead, LentBlocksReadAsCopiedOnes)
{
    const std::vector<std::string> all = texts();
    for (const std::string& text : all) {
        const std::string name = "text " + std::to_string(&text - all.data());
        mesh::MemorySource whole(text);
        const Reading expected = readLines(whole, 1 << 16);
        ASSERT_FALSE(expected.fault);
        mesh::MemorySource wholeAgain(text);
        const Reading expectedMarks = readLines(wholeAgain, 1 << 16, true);
        for (const std::vector<std::size_t>& steps :
             {std::vector<std::size_t>{SIZE_MAX}, {1, 700, 64, 5000}}) {
            for (const std::size_t aheadBlock : {1, 2, 63, 97, 4096, 5003, 1 << 16}) {
                if (aheadBlock < 63 && text.size() > 3000)
                    continue; // a handover for every byte: only short texts
                for (const std::size_t readerBlock : {64, 1 << 16}) {
                    PieceSource pieces(text, steps);
                    const auto ahead = mesh::ReadAheadSource::start(pieces, aheadBlock);
                    ASSERT_TRUE(ahead);
                    const std::string where = name + ", pieces of " + std::to_string(steps[0]) +
                                              ", lent blocks of " + std::to_string(aheadBlock) +
                                              ", reader's blocks of " + std::to_string(readerBlock);
                    const Reading lent = readLines(*ahead, readerBlock);
                    ASSERT_EQ(lent, expected) << firstDifference(lent, expected) << "; " << where;
                    PieceSource again(text, steps);
                    const auto aheadAgain = mesh::ReadAheadSource::start(again, aheadBlock);
                    ASSERT_TRUE(aheadAgain);
                    const Reading marks = readLines(*aheadAgain, readerBlock, true);
                    ASSERT_EQ(marks, expectedMarks) << firstDifference(marks, expectedMarks) << "; marks, " << where;
                }
            }
        }
    }
}

// A source that fails does so on the other thread (or on the reader's, once
// that reads for itself); its reader sees the fault after the same items as
// it would have read alone, never sooner.
TEST(ReadAhead, TheSourcesFaultComesAfterItsBytes)
{
    const std::string text = texts()[8];
    for (const std::size_t failAt : {std::size_t{0}, std::size_t{1}, std::size_t{2000}, text.size() / 2}) {
        PieceSource direct(text, {777}, failAt);
        const Reading expected = readLines(direct, 250);
        ASSERT_EQ(expected.fault, "the disk went away");
        for (const std::size_t aheadBlock : {1, 97, 4096}) {
            PieceSource pieces(text, {777}, failAt);
            const auto ahead = mesh::ReadAheadSource::start(pieces, aheadBlock);
            ASSERT_TRUE(ahead);
            const Reading lent = readLines(*ahead, 250);
            EXPECT_EQ(lent, expected) << firstDifference(lent, expected) << "; fault at " << failAt << ", blocks of " << aheadBlock;
            // No further once it failed, on whichever thread the reads ran.
            EXPECT_EQ(pieces.readers.size(), failAt / std::min<std::size_t>(aheadBlock, 777) + 1 +
                                                 (failAt % std::min<std::size_t>(aheadBlock, 777) != 0));
        }
    }
}

// A source slower than its reader: after a few blocks the reader had to
// wait for, the thread ends and the reader reads on by itself, from the
// right place, the blocks it had read ahead first; its fault too.
TEST(ReadAhead, AReaderFasterThanTheSourceReadsTheRestItself)
{
    class Slow : public mesh::ByteSource {
    public:
        explicit Slow(mesh::ByteSource& source) : source_(source) {}
        std::size_t read(char* into, std::size_t size) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return source_.read(into, size);
        }

    private:
        mesh::ByteSource& source_;
    };
    const std::string text = texts()[7];
    for (const std::size_t failAt : {SIZE_MAX, text.size() / 2}) {
        PieceSource direct(text, {SIZE_MAX}, failAt);
        const Reading expected = readLines(direct, 64);
        PieceSource pieces(text, {SIZE_MAX}, failAt);
        Slow slow(pieces);
        const auto ahead = mesh::ReadAheadSource::start(slow, 512);
        ASSERT_TRUE(ahead);
        const Reading lent = readLines(*ahead, 64);
        EXPECT_EQ(lent, expected) << firstDifference(lent, expected);
        // Begun on the other thread, ended on this one.
        ASSERT_GT(pieces.readers.size(), 10u);
        EXPECT_NE(pieces.readers.front(), std::this_thread::get_id());
        EXPECT_EQ(pieces.readers.back(), std::this_thread::get_id());
        EXPECT_LT(std::count(pieces.readers.begin(), pieces.readers.end(), pieces.readers.front()),
                  static_cast<std::ptrdiff_t>(mesh::ReadAheadSource::kBlocks + mesh::ReadAheadSource::kWaitsBeforeAlone + 2));
    }
}

// A reader that stops early has had the items it read, and leaves blocks
// filled and lent; ending the source then neither hangs nor leaks (the
// sanitizers' run checks the latter).
TEST(ReadAhead, EndsWhereverItsReaderStops)
{
    const std::string text = texts()[9];
    for (int items = 0; items < 40; items += 3) {
        PieceSource pieces(text, {100});
        const auto ahead = mesh::ReadAheadSource::start(pieces, 64);
        ASSERT_TRUE(ahead);
        mesh::TextSource source(*ahead);
        mesh::LineReader lines(source, 64);
        mesh::MemorySource whole(text);
        mesh::TextSource wholeText(whole);
        mesh::LineReader plain(wholeText, 64);
        mesh::Item item, expected;
        for (int k = 0; k < items; ++k) {
            ASSERT_TRUE(plain.next(expected));
            ASSERT_TRUE(lines.next(item)) << k;
            ASSERT_EQ(item.text, expected.text) << k;
            ASSERT_EQ(item.line, expected.line) << k;
        }
    }
}

} // namespace
