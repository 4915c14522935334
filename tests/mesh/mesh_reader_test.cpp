// The reader's one contract (items, modes, faults and their lines, block
// ends, long lines) in one file, over 500 lines on purpose: every case reads
// text through the same few helpers, and a fault's line number is easiest to
// check against its neighbours.
#include "mesh/line_reader.h"
#include "mesh/mesh_reader.h"
#include "support/mesh_text.h"
#include "support/piece_source.h"
#include "support/scan_levels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <sstream>

using mesh::ReadMode;

namespace {

// %g keeps six significant digits and drops trailing zeros, so 5e1 shows as "50" and 1.5 as "1.5".
// The expected events are written in this form; two floats that differ only past the sixth digit
// would look equal here.
std::string show(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// The coordinates are joined by commas without blanks, so a blank in an event separates its parts
// and not the numbers of one vertex.
std::string show(const mesh::Vertex& v)
{
    std::ostringstream text;
    text << show(v.x) << "," << show(v.y) << "," << show(v.z);
    return text.str();
}

// Everything a command receives, as text lines.
class Recorder : public mesh::MeshSink {
public:
    explicit Recorder(std::function<ReadMode(const mesh::GroupHeader&)> mode) : mode_(std::move(mode)) {}
    // Leaves no event of its own: the mode shows only through which of the other calls follow.
    ReadMode chooseMode(const mesh::GroupHeader& header) override { return mode_(header); }
    // Streams rather than string sums: GCC 12 warns falsely about those at -O3.
    void groupStarted(const mesh::GroupHeader& h) override
    {
        std::ostringstream event;
        // The form is "G<ordinal>@<line> <text> [<vertices>/<triangles>]", for example "G1@5 GEOM
        // 0 0;second [0/0]". Ordinals count headers from 0, lines count from 1, and the text goes
        // in as it was handed over, names included.
        event << "G" << h.ordinal << "@" << h.line << " " << h.text << " [" << h.vertexCount << "/"
              << h.triangleCount << "]";
        events.push_back(event.str());
    }
    void vertex(const mesh::Vertex& v) override
    {
        std::ostringstream event;
        event << "V " << show(v);
        events.push_back(event.str());
    }
    void triangle(const mesh::Vertex& a, const mesh::Vertex& b) override
    {
        // Shows the coordinates of the two corners, not their numbers, so a test that wants to
        // know which table entries were read has to give its vertices telling coordinates.
        std::ostringstream event;
        event << "T " << show(a) << " > " << show(b);
        events.push_back(event.str());
    }
    void tableVertex(std::size_t entry, const mesh::Vertex& v) override
    {
        // The entry number comes first, which lets a test see that numbering starts again at 0 in
        // each group.
        std::ostringstream event;
        event << "S " << entry << " " << show(v);
        events.push_back(event.str());
    }
    void fullTriangle(std::size_t a, std::size_t b, std::size_t c) override
    {
        std::ostringstream event;
        // Here the three numbers themselves are recorded, c included, while triangle() gets only
        // the looked-up vertices of a and b.
        event << "F " << a << " " << b << " " << c;
        events.push_back(event.str());
    }
    void edge(std::size_t a, std::size_t b) override
    {
        std::ostringstream event;
        event << "E " << a << " " << b;
        events.push_back(event.str());
    }
    std::vector<std::string> events;

private:
    std::function<ReadMode(const mesh::GroupHeader&)> mode_;
};

// Holds both parts because a fault does not cancel what came before it: the events up to the fault
// are kept beside it.
struct Outcome {
    std::vector<std::string> events;
    std::optional<mesh::ReadFault> fault;
};

Outcome readText(std::string_view text, ReadMode mode, std::size_t tableSize = 100001, std::size_t step = 0)
{
    Recorder recorder([mode](const mesh::GroupHeader&) { return mode; });
    mesh::VertexTable table(tableSize);
    mesh::MeshGroupReader reader(&table);
    Outcome out;
    if (step == 0) {
        mesh::MemorySource source(text);
        out.fault = reader.read(source, "test.msh", recorder);
    } else {
        PieceSource source(text, {step});
        out.fault = reader.read(source, "test.msh", recorder);
    }
    out.events = recorder.events;
    return out;
}

using Events = std::vector<std::string>;

// UTF-8 text (BMP and beyond) as UTF-16 bytes.
std::string utf16(std::string_view utf8, bool little, bool mark)
{
    // Works in two passes: UTF-8 to code points, then code points to 16-bit units. The input must
    // be well-formed UTF-8, since the bytes after a lead byte are taken without a check.
    std::u32string code;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone tells the length, and 0x7F >> n masks off its length bits. For C3
        // BC: n is 2, C3 & 1F gives 3, and 3 << 6 | 3C gives FC, the code point of the u with two
        // dots.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            v = v << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        code.push_back(v);
        i += n;
    }
    std::string out;
    const auto unit = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        // Braces build the string from a list of two chars, so a zero byte, which each ASCII
        // character has as its high half, is kept instead of ending the string.
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    };
    // The mark goes through unit() like any other code, so it takes the byte order of the text: FF
    // FE for little-endian, FE FF for big-endian.
    if (mark)
        unit(0xFEFF);
    for (const char32_t c : code) {
        // Codes past 16 bits become a surrogate pair. For 1F527, less 10000 leaves F527; its upper
        // bits are 3D and its low ten bits 127, which gives the units D83D and DD27.
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

TEST(MeshReader, Utf16WithAByteOrderMarkReadsAsItsText)
{
    // A name beyond ASCII, one beyond the 16-bit plane, and CR LF line ends.
    const std::string text = "GEOM 3 2;h\xC3\xBClle \xF0\x9F\x94\xA7\r\n0 0 0\r\n1.5 2 3\r\n-4 5e1 6\r\n"
                             "0 1 2\r\n2 0 1\r\nnotes\r\nGEOM 1 0\r\n7 8 9";
    for (const ReadMode mode : {ReadMode::Points, ReadMode::Wireframe, ReadMode::Skip}) {
        // The UTF-8 reading is the yardstick. Equal events mean that header texts, too, reach the
        // sink as UTF-8, whatever the encoding of the source.
        const Outcome expected = readText(text, mode);
        ASSERT_FALSE(expected.fault);
        for (const bool little : {true, false})
            for (const std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
                // Steps 1 and 3 are odd, so reads end in the middle of a 16-bit unit and between
                // the halves of a surrogate pair; step 0 is the undisturbed reading.
                SCOPED_TRACE(std::to_string(little) + " " + std::to_string(step));
                const Outcome got = readText(utf16(text, little, true), mode, 100001, step);
                EXPECT_FALSE(got.fault) << got.fault->message;
                EXPECT_EQ(got.events, expected.events);
            }
    }
    // A broken pair and a lone last byte read as replacement characters, not as a fault.
    std::string broken = utf16("GEOM 1 0;x\n1 2 3\n", true, true);
    // The offset is the 2 bytes of the mark plus the 10 units of "GEOM 1 0;x". The length 2 is
    // given because the string begins with a zero byte. The line feed that follows is no low
    // surrogate, so the pair stays broken.
    broken.insert(2 + 2 * 10, std::string("\x00\xD8", 2)); // a high surrogate after the x
    // The extra byte 41 is half a unit after the last line end. What it turns into is a line that
    // is no header, so it leaves no event; the broken pair shows as one replacement character (EF
    // BF BD) in the header's text.
    const Outcome odd = readText(broken + "\x41", ReadMode::Points);
    EXPECT_FALSE(odd.fault);
    EXPECT_EQ(odd.events, Events({"G0@1 GEOM 1 0;x\xEF\xBF\xBD [1/0]", "V 1,2,3"}));
}

TEST(MeshReader, Utf16WithoutAMarkIsNamed)
{
    for (const bool little : {true, false}) {
        // Both byte orders must give the same message, and no event may come before it: the
        // encoding is settled before the scan looks for a header.
        const Outcome got = readText(utf16("GEOM 1 0\n1 2 3\n", little, false), ReadMode::Points);
        ASSERT_TRUE(got.fault);
        EXPECT_EQ(got.fault->message, "Cannot read \"test.msh\" at line 1: the file is UTF-16 text without a "
                                      "byte-order mark; save it as UTF-8 (or as UTF-16 with a byte-order mark).");
        EXPECT_TRUE(got.events.empty());
    }
    // Short or plain files are not mistaken for it.
    EXPECT_FALSE(readText("G", ReadMode::Points).fault);
    // The length is passed because the text is a single zero byte; from the literal alone the
    // string would be empty and the case would test nothing.
    EXPECT_FALSE(readText(std::string("\0", 1), ReadMode::Points).fault);
}

TEST(MeshReader, FindFieldEndTakesTheFirstOfBlankTabAndSemicolon)
{
    // The result is a position counted from 1, which leaves 0 free for "none found". In "12;hull"
    // the semicolon has index 2, so the result is 3; in "1\t2;3 4" the tab comes first and gives
    // 2.
    EXPECT_EQ(mesh::FindFieldEnd("12"), 0);
    EXPECT_EQ(mesh::FindFieldEnd("12;hull"), 3);
    EXPECT_EQ(mesh::FindFieldEnd("12\tname"), 3);
    EXPECT_EQ(mesh::FindFieldEnd("12 name;x\t"), 3);
    EXPECT_EQ(mesh::FindFieldEnd("1\t2;3 4"), 2);
    EXPECT_EQ(mesh::FindFieldEnd("12;a b"), 3);
}

TEST(MeshReader, HeaderEndingsAllGiveTheSameCounts)
{
    const char* headers[] = {"GEOM 2 1", "GEOM 2 1;hull", "GEOM 2 1\tname", "GEOM 2 1 name", "  GEOM 2 1  ",
                             "\tGEOM 2 1;a b"};
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        for (ReadMode mode : {ReadMode::Wireframe, ReadMode::Skip}) {
            const Outcome out = readText(std::string(header) + "\n1 2 3\n4 5 6\n0 1 0\nGEOM 0 0\n", mode);
            ASSERT_FALSE(out.fault) << out.fault->message;
            ASSERT_GE(out.events.size(), 2u);
            EXPECT_NE(out.events.front().find("[2/1]"), std::string::npos) << out.events.front();
            // The group's items were counted off, so the next header is found.
            EXPECT_EQ(out.events.back(), "G1@5 GEOM 0 0 [0/0]");
        }
    }
}

TEST(MeshReader, ScanDropsEverythingThatIsNoHeader)
{
    const std::string text = "exported by hand\n"
                             "geom 1 0\n"        // small letters: no header
                             "GEOMETRY 1 0\n"    // no blank after GEOM
                             "\n   \n"
                             "GEOM 0 0\n"        // a group without items
                             "GEOM 1 0;next\n"
                             "1 2 3\n"
                             "trailing words\n";
    const Outcome out = readText(text, ReadMode::Points);
    ASSERT_FALSE(out.fault) << out.fault->message;
    EXPECT_EQ(out.events, (Events{"G0@6 GEOM 0 0 [0/0]", "G1@7 GEOM 1 0;next [1/0]", "V 1,2,3"}));
}

TEST(MeshReader, TextBetweenGroupsChangesNothing)
{
    const std::string plain = "GEOM 2 1\n0 0 0\n1 1 1\n0 1 2\nGEOM 2 1\n2 2 2\n3 3 3\n1 0 0\n";
    const std::string noisy = "intro\nGEOM 2 1\n0 0 0\n1 1 1\n0 1 2\n\nsecond part:\n\n"
                              "GEOM 2 1\n2 2 2\n3 3 3\n1 0 0\nthe end\n";
    const auto withoutHeaders = [](Events events) {
        std::erase_if(events, [](const std::string& e) { return e[0] == 'G'; });
        return events;
    };
    for (ReadMode mode : {ReadMode::Points, ReadMode::Wireframe}) {
        const Outcome a = readText(plain, mode), b = readText(noisy, mode);
        ASSERT_FALSE(a.fault || b.fault);
        EXPECT_EQ(withoutHeaders(a.events), withoutHeaders(b.events));
    }
}

TEST(MeshReader, PointsModeNeedsNoTriangleCount)
{
    for (const char* header : {"GEOM 2", "GEOM 2 ", "GEOM 2 x", "GEOM 2 1"}) {
        SCOPED_TRACE(header);
        // Points mode stops after the two vertices. "0 1 2" then meets the scan, which drops it as
        // no header, so three events remain: the header and two vertices. Even "x" as the triangle
        // count goes unread.
        const Outcome out = readText(std::string(header) + "\n1 2 3\n4 5 6 7 8\n0 1 2\n", ReadMode::Points);
        ASSERT_FALSE(out.fault) << out.fault->message;
        // Extra vertex fields are ignored; the triangle is left to the scan.
        EXPECT_EQ(out.events.size(), 3u);
        EXPECT_EQ(out.events[2], "V 4,5,6");
    }
    // Wireframe mode has to know how many triangles follow, so the same short header that Points
    // mode accepts is a fault here, reported at the header's line.
    const Outcome wire = readText("GEOM 2\n1 2 3\n4 5 6\n", ReadMode::Wireframe);
    ASSERT_TRUE(wire.fault);
    EXPECT_EQ(wire.fault->message,
              "Line 1: \"GEOM 2\" has no triangle count; a header reads \"GEOM <vertices> <triangles>\".");
}

TEST(MeshReader, TriangleDeliversVerticesAAndBOnly)
{
    // The third vertex is 5,5,5 and both triangles name it, as c in the first and as b in the
    // second. It shows up only in the second event, since c is not passed on.
    const std::string text = "GEOM 3 2\n0 0 0\n10 20 30\n5 5 5\n0 1 2\n1 2 0\n";
    const Outcome out = readText(text, ReadMode::Wireframe);
    ASSERT_FALSE(out.fault);
    EXPECT_EQ(out.events, (Events{"G0@1 GEOM 3 2 [3/2]", "T 0,0,0 > 10,20,30", "T 10,20,30 > 5,5,5"}));
}

TEST(MeshReader, VertexNumbersBeyondTheGroupReadEarlierGroupsOrZero)
{
    // The table is not cleared between groups. After the first group entries 0 to 2 hold 1, 2 and
    // 3; the second group overwrites only entry 0 with 9. Number 2 therefore still reads 3,3,3,
    // and number 5, which no group filled, reads 0,0,0. The first group has no triangles, so the
    // two triangle events have index 2 and 3.
    const std::string text = "GEOM 3 0\n1 1 1\n2 2 2\n3 3 3\n"
                             "GEOM 1 2\n9 9 9\n0 2 0\n1 5 0\n";
    const Outcome out = readText(text, ReadMode::Wireframe);
    ASSERT_FALSE(out.fault);
    EXPECT_EQ(out.events[2], "T 9,9,9 > 3,3,3");
    EXPECT_EQ(out.events[3], "T 2,2,2 > 0,0,0");
}

TEST(MeshReader, ShowReadsAFortyThousandVertexGroup)
{
    // The range of the vertex count depends on the mode: Points takes 40000, Wireframe stops at
    // 32767. The table of 100001 entries would have room, so the fault in Wireframe mode comes
    // from the count's range and not from the table's size.
    std::string text = "GEOM 40000 1\n";
    for (int i = 0; i < 40000; ++i)
        text += std::to_string(i) + " 0 0\n";
    text += "0 1 2\n";
    const Outcome points = readText(text, ReadMode::Points);
    ASSERT_FALSE(points.fault);
    EXPECT_EQ(points.events.size(), 40001u);
    EXPECT_EQ(points.events.back(), "V 39999,0,0");
    const Outcome wire = readText(text, ReadMode::Wireframe);
    ASSERT_TRUE(wire.fault);
    EXPECT_EQ(wire.fault->message, "Line 1: \"40000\" is out of range for the vertex count (-32768 to 32767).");
}

TEST(MeshReader, SkipModeDoesNotSplitItsItems)
{
    const std::string text = "GEOM 2 1;first\nnot a vertex\n\x01\x02 junk\n? ? ?\nGEOM 0 0;second\n";
    const Outcome out = readText(text, ReadMode::Skip);
    ASSERT_FALSE(out.fault) << out.fault->message;
    EXPECT_EQ(out.events, (Events{"G0@1 GEOM 2 1;first [2/1]", "G1@5 GEOM 0 0;second [0/0]"}));
}

TEST(MeshReader, VerticesModeFillsTheTableAndCountsTrianglesOffUnread)
{
    // Overrides only what Vertices mode should call, plus fullTriangle(), which records a word no
    // expected list contains: a triangle delivered by mistake would make the comparison fail.
    class Entries : public mesh::MeshSink {
    public:
        ReadMode chooseMode(const mesh::GroupHeader&) override { return ReadMode::Vertices; }
        void tableVertex(std::size_t entry, const mesh::Vertex& v) override
        {
            std::ostringstream event;
            event << entry << ": " << show(v);
            events.push_back(event.str());
        }
        void fullTriangle(std::size_t, std::size_t, std::size_t) override { events.push_back("triangle"); }
        Events events;
    };
    const auto read = [](const std::string& text, Events& events) {
        Entries sink;
        mesh::VertexTable table(10);
        mesh::MemorySource source(text);
        auto fault = mesh::MeshGroupReader(&table).read(source, "t", sink);
        // Copied out before returning, so the caller sees the events also when the read ended in a
        // fault, and those of an earlier call are replaced.
        events = sink.events;
        return fault;
    };
    Events events;
    // Two triangles are announced, so "not numbers" and "? ?" are used up as such without a look
    // at their fields. The entry number of the next group's vertex is 0 again.
    const auto fault = read("GEOM 2 2;a\n1 2 3\n4 5 6\nnot numbers\n? ?\nGEOM 1 0\n7 8 9\n", events);
    ASSERT_FALSE(fault) << fault->message;
    EXPECT_EQ(events, (Events{"0: 1,2,3", "1: 4,5,6", "0: 7,8,9"}));
    // The triangles are counted off whatever they hold, a header too; a
    // file that ends before they do is a fault.
    const auto eaten = read("GEOM 2 2\n1 2 3\n4 5 6\n0 1 0\nGEOM 1 0\n7 8 9\n", events);
    ASSERT_FALSE(eaten) << eaten->message;
    EXPECT_EQ(events, (Events{"0: 1,2,3", "1: 4,5,6"}));
    // Only one of the two announced triangles is there. Counting off does not read the items, but
    // it does notice when there are too few.
    const auto short_ = read("GEOM 2 2\n1 2 3\n4 5 6\n0 1 0\n", events);
    ASSERT_TRUE(short_);
    EXPECT_NE(short_->message.find("the file ends inside the group of line 1"), std::string::npos) << short_->message;
    // Eleven vertices do not fit a table of ten. The header alone is enough for this fault; no
    // vertex line follows it in the text.
    const auto big = read("GEOM 11 0\n", events);
    ASSERT_TRUE(big);
    EXPECT_NE(big->message.find("more than the 10 that the vertex table holds"), std::string::npos) << big->message;
}

TEST(MeshReader, PassModeLeavesTheGroupToTheScan)
{
    // A group that is not chosen is not parsed at all, not even its counts.
    const std::string text = "GEOM x y\n1 2 3\nGEOM 1 1\n4 5 6\n0 0 0\n";
    // The choice rests on the ordinal, which the reader has before it parses counts. The passed
    // group therefore shows [0/0], and "x" as a count is no fault. The scan goes on with the very
    // next line, so "1 2 3" is dropped as ordinary text.
    Recorder recorder([](const mesh::GroupHeader& h) { return h.ordinal == 1 ? ReadMode::Wireframe : ReadMode::Pass; });
    mesh::VertexTable table(10);
    mesh::MemorySource source(text);
    const auto fault = mesh::MeshGroupReader(&table).read(source, "t", recorder);
    ASSERT_FALSE(fault) << fault->message;
    EXPECT_EQ(recorder.events, (Events{"G0@1 GEOM x y [0/0]", "G1@3 GEOM 1 1 [1/1]", "T 4,5,6 > 4,5,6"}));
}

TEST(MeshReader, CountsOfZeroOrLessReadNoItem)
{
    // Negative counts are legal and reach the sink unchanged as [-5/-1]. They stand for no items,
    // so the next line is already looked at as a header.
    const Outcome out = readText("GEOM -5 -1\nGEOM 1 0\n7 8 9\n", ReadMode::Wireframe);
    ASSERT_FALSE(out.fault);
    EXPECT_EQ(out.events, (Events{"G0@1 GEOM -5 -1 [-5/-1]", "G1@2 GEOM 1 0 [1/0]"}));
}

TEST(MeshReader, LineEndsAndByteOrderMark)
{
    const Events expected{"G0@2 GEOM 2 1 [2/1]", "T 1,2,3 > 4,5,6"};
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"LF", "x\nGEOM 2 1\n1 2 3\n4 5 6\n0 1 2\n"},
        {"CR LF", "x\r\nGEOM 2 1\r\n1 2 3\r\n4 5 6\r\n0 1 2\r\n"},
        {"CR", "x\rGEOM 2 1\r1 2 3\r4 5 6\r0 1 2\r"},
        {"no final line end", "x\nGEOM 2 1\n1 2 3\n4 5 6\n0 1 2"},
        {"byte-order mark", "\xEF\xBB\xBFx\nGEOM 2 1\n1 2 3\n4 5 6\n0 1 2\n"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        // Step 1 parts each CR LF between two reads; a reader that forgot the CR would count an
        // extra line. Steps 2 and 3 cut the three bytes of the byte-order mark apart in other
        // ways.
        for (std::size_t step : {0, 1, 2, 3, 7}) {
            SCOPED_TRACE(step);
            const Outcome out = readText(file.text, ReadMode::Wireframe, 100001, step);
            ASSERT_FALSE(out.fault) << out.fault->message;
            EXPECT_EQ(out.events, expected);
        }
    }
    // Every mode that reads numbers counts the same lines whatever ends them,
    // plain lines and the others (an empty line, a tab before, a blank after),
    // and wherever the source's reads end.
    std::map<ReadMode, Events> first;
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        std::string text;
        for (const char* line : {"GEOM 3 2", "1 2 3", "", "\t4 5 6", "7 8 9 ", "0 1 2", "2 1 0", "GEOM 1 0", "1 2 x"})
            text += std::string(line) + end;
        for (const ReadMode mode :
             {ReadMode::Points, ReadMode::Wireframe, ReadMode::Triangles, ReadMode::Indexed, ReadMode::Vertices})
            for (std::size_t step = 0; step < text.size(); ++step) {
                const Outcome out = readText(text, mode, 100001, step);
                ASSERT_TRUE(out.fault);
                EXPECT_EQ(out.fault->line, 9);
                // The first run of a mode, with LF and step 0, sets the events that the mode's
                // later runs must repeat. The modes are not compared with each other, as they
                // deliver different calls.
                if (first.contains(mode))
                    EXPECT_EQ(out.events, first[mode]) << step;
                else
                    first[mode] = out.events;
            }
    }
    EXPECT_EQ(first[ReadMode::Triangles], (Events{"G0@1 GEOM 3 2 [3/2]", "S 0 1,2,3", "S 1 4,5,6", "S 2 7,8,9",
                                                  "F 0 1 2", "F 2 1 0", "G1@8 GEOM 1 0 [1/0]"}));
    // A byte-order mark is skipped only at the very start.
    EXPECT_TRUE(readText("GEOM 1 0\n\xEF\xBB\xBF" "1 2 3\n", ReadMode::Points).fault);
    // Empty lines count: the fault's line number is the line in an editor.
    const Outcome crlf = readText("\r\n\r\nGEOM 1 0\r\n\r\n1 2 x\r\n", ReadMode::Points, 100001, 1);
    ASSERT_TRUE(crlf.fault);
    EXPECT_EQ(crlf.fault->line, 5);
}

// One faulty text with the mode and table size it is read with, and the whole message expected.
// Full messages are compared, so a change of wording in the reader has to be made here too.
struct FaultCase {
    const char* name;
    const char* text;
    ReadMode mode;
    std::size_t table;
    const char* message;
};

TEST(MeshReader, EveryFaultNamesItsLine)
{
    // Some rules that the cases pin down: a single blank separates fields, so two in a row make an
    // empty field and tabs separate nothing in a vertex. Quoted text shows control bytes as \x09
    // or \x7F but leaves byte 80 as it is. In Points mode a table of one entry does not limit the
    // vertex count, and the message for a file that ends early leaves out the triangles.
    const FaultCase cases[] = {
        {"coordinate text", "GEOM 1 0\n1 1.5x 2\n", ReadMode::Points, 1,
         "Line 2: \"1.5x\" is not a number; expected the Y coordinate."},
        {"empty field", "GEOM 1 0\n1  2 3\n", ReadMode::Points, 1,
         "Line 2: the Y coordinate is missing (an empty field)."},
        {"too few vertex fields", "\nGEOM 1 0\n1 2\n", ReadMode::Wireframe, 1,
         "Line 3: \"1 2\" has too few fields; a vertex reads \"X Y Z\"."},
        {"tabs between fields", "GEOM 1 0\n1\t2\t3\n", ReadMode::Points, 1,
         "Line 2: \"1\\x092\\x093\" has too few fields; a vertex reads \"X Y Z\"."},
        {"coordinate too large", "GEOM 1 0\n1 2 1e39\n", ReadMode::Points, 1,
         "Line 2: \"1e39\" is out of range for the Z coordinate (a single-precision number)."},
        {"not finite", "GEOM 1 0\nnan 2 3\n", ReadMode::Points, 1,
         "Line 2: \"nan\" is not a finite number; expected the X coordinate."},
        {"decimal comma", "GEOM 1 0\n1,5 2 3\n", ReadMode::Points, 1,
         "Line 2: \"1,5\" is not a number; expected the X coordinate."},
        {"fractional count", "GEOM 2.5 1\n", ReadMode::Skip, 1,
         "Line 1: \"2.5\" is not a whole number; expected the vertex count."},
        {"count beyond 32 bits", "GEOM 2147483648 0\n", ReadMode::Points, 1,
         "Line 1: \"2147483648\" is out of range for the vertex count (-2147483648 to 2147483647)."},
        {"empty triangle count", "GEOM 1 ;x\n", ReadMode::Skip, 1,
         "Line 1: the triangle count is missing (an empty field)."},
        {"too few triangle fields", "GEOM 1 1\n0 0 0\n0 0\n", ReadMode::Wireframe, 1,
         "Line 3: \"0 0\" has too few fields; a triangle reads \"a b c\"."},
        {"negative vertex number", "GEOM 1 1\n0 0 0\n-1 0 0\n", ReadMode::Wireframe, 100001,
         "Line 3: vertex number a -1 is outside the vertex table (0 to 100000)."},
        {"vertex number past the table", "GEOM 1 1\n0 0 0\n0 9001 0\n", ReadMode::Wireframe, 9001,
         "Line 3: vertex number b 9001 is outside the vertex table (0 to 9000)."},
        {"vertex number not a number", "GEOM 1 1\n0 0 0\n0 b 0\n", ReadMode::Wireframe, 9001,
         "Line 3: \"b\" is not a number; expected vertex number b."},
        {"group larger than the table", "GEOM 9002 0\n", ReadMode::Wireframe, 9001,
         "Line 1: the group has 9002 vertices, more than the 9001 that the vertex table holds."},
        {"file ends inside a group", "GEOM 3 2\n0 0 0\n1 1 1\n", ReadMode::Wireframe, 9001,
         "Line 3: the file ends inside the group of line 1, which announces 3 vertices and 2 triangles."},
        {"file ends inside a Show group", "GEOM 2147483647\n0 0 0\n\n", ReadMode::Points, 1,
         "Line 3: the file ends inside the group of line 1, which announces 2147483647 vertices."},
        {"binary", "GEOM 1 0\n\x01\x7f\x80 2 3\n", ReadMode::Points, 1,
         "Line 2: \"\\x01\\x7F\x80\" is not a number; expected the X coordinate."},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = readText(c.text, c.mode, c.table);
        ASSERT_TRUE(out.fault);
        EXPECT_EQ(out.fault->message, c.message);
        // rfind() with start 0 can match only at the beginning, so this checks that the message
        // opens with the same line number as the fault's own field.
        EXPECT_EQ(out.fault->message.rfind("Line " + std::to_string(out.fault->line) + ": ", 0), 0u);
    }
}

// Wireframe mode's quick ways with a triangle's a and b must read every item
// as the general rules do, which Triangles mode applies to all three numbers.
TEST(MeshReader, TriangleNumbersReadAsTheGeneralRulesReadThem)
{
    std::string group = "GEOM 100 1\n";
    for (int i = 0; i < 100; ++i)
        group += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i) + "\n";
    const char* numbers[] = {"0",     "7",     "00012", "99",     "100", "32767",         "32768",
                             "99999", "123456", "-0",   "+3",     "-1",  "0000000000007", "1e2",
                             "2.0",   "x",     "",      "1234567890", "4294967303"};
    int drawn = 0;
    const auto compare = [&](const std::string& line) {
        SCOPED_TRACE(line);
        const Outcome wire = readText(group + line, ReadMode::Wireframe, 100);
        const Outcome general = readText(group + line, ReadMode::Triangles, 100);
        ASSERT_EQ(wire.fault.has_value(), general.fault.has_value());
        if (wire.fault) {
            EXPECT_EQ(wire.fault->message, general.fault->message);
            return;
        }
        const std::string& f = general.events.back();
        const std::size_t aEnd = f.find(' ', 2), bEnd = f.find(' ', aEnd + 1);
        const std::string aNumber = f.substr(2, aEnd - 2), bNumber = f.substr(aEnd + 1, bEnd - aEnd - 1);
        EXPECT_EQ(wire.events.back(),
                  "T " + aNumber + "," + aNumber + "," + aNumber + " > " + bNumber + "," + bNumber + "," + bNumber);
        ++drawn;
    };
    for (const char* a : numbers)
        for (const char* b : numbers)
            for (const char* gap : {" ", "\t"})
                compare(std::string(a) + " " + b + gap + "1\n");
    // Lines that end, or lose their blanks, around the numbers; the last has no line end.
    for (const char* line : {"5\n", "5 \n", "5 7\n", "5 7 \n", "5 7 \t\n", "5 7  \t\n", "5  7 1\n", "5 7 1 \r\n", "5 7 1"})
        compare(line);
    EXPECT_GT(drawn, 40);
    // What follows b in a drawing read, which reads no c: whatever it is, the
    // line is that triangle and the next line the next item.
    const std::vector<std::string> tails = {"1",   "12345",      "12345678901234567890123456789",
                                            "7x",  "7 8 9",      "7\t",
                                            "7 ",  "x7",         "1234567890123456\t9",
                                            "7\r", "7e5",        "-7",
                                            "...", std::string("7\0" "8", 3)};
    for (const std::string& tail : tails) {
        SCOPED_TRACE(tail);
        const std::string text = "GEOM 100 2" + group.substr(10) + "5 7 " + tail + "\n3 4 5\nGEOM 1 0\n1 2\n";
        for (const ReadMode mode : {ReadMode::Wireframe, ReadMode::Indexed}) {
            const Outcome out = readText(text, mode, 100);
            ASSERT_TRUE(out.fault);
            EXPECT_EQ(out.fault->line, 105); // the vertex "1 2" of the last group
            const auto drawn = std::find(out.events.begin(), out.events.end(),
                                         mode == ReadMode::Wireframe ? "T 5,5,5 > 7,7,7" : "E 5 7");
            ASSERT_NE(drawn, out.events.end());
            ASSERT_LT(drawn + 1, out.events.end());
            EXPECT_EQ(drawn[1], mode == ReadMode::Wireframe ? "T 3,3,3 > 4,4,4" : "E 3 4");
        }
    }

    // Triangles mode's own quick way with numbers of up to five digits,
    // against the same numbers with six more leading zeros, which only the
    // general way reads.
    const auto padded = [](const std::string& field) {
        const bool digits = !field.empty() && field.find_first_not_of("0123456789") == std::string::npos;
        return digits ? "000000" + field : field;
    };
    int read = 0;
    for (const char* a : numbers)
        for (const char* b : numbers)
            for (const char* c : numbers)
                for (const char* after : {"\n", " 9\n", "\r\n", ""}) {
                    const std::string plain = std::string(a) + " " + b + " " + c + after;
                    const std::string zeros = padded(a) + " " + padded(b) + " " + padded(c) + after;
                    SCOPED_TRACE(plain);
                    const Outcome quick = readText(group + plain, ReadMode::Triangles, 100);
                    const Outcome general = readText(group + zeros, ReadMode::Triangles, 100);
                    ASSERT_EQ(quick.fault.has_value(), general.fault.has_value());
                    if (quick.fault) {
                        EXPECT_EQ(quick.fault->line, general.fault->line);
                        continue;
                    }
                    EXPECT_EQ(quick.events, general.events);
                    ++read;
                }
    EXPECT_GT(read, 100);
    // With the commands' own table, past the largest number a triangle may name.
    for (const char* a : numbers)
        for (const ReadMode mode : {ReadMode::Triangles, ReadMode::Wireframe}) {
            const std::string plain = std::string(a) + " " + a + " " + a + "\n";
            SCOPED_TRACE(plain);
            const Outcome quick = readText(group + plain, mode, 100001);
            const Outcome general = readText(group + padded(a) + " " + padded(a) + " " + padded(a) + "\n", mode, 100001);
            ASSERT_EQ(quick.fault.has_value(), general.fault.has_value());
            if (!quick.fault) {
                EXPECT_EQ(quick.events, general.events);
                continue;
            }
            // The same fault, the message quoting the field as the line spells it.
            std::string message = general.fault->message;
            for (std::size_t at; (at = message.find("000000")) != std::string::npos;)
                message.erase(at, 6);
            EXPECT_EQ(quick.fault->message, message);
        }
}

TEST(MeshReader, WhatWasReadBeforeAFaultStaysDelivered)
{
    // The third vertex fails at its Y field, after its X was already read. Nothing of it is
    // delivered: a vertex reaches the sink whole or not at all.
    const Outcome out = readText("GEOM 3 0\n1 1 1\n2 2 2\n3 x 3\n", ReadMode::Points);
    ASSERT_TRUE(out.fault);
    EXPECT_EQ(out.events, (Events{"G0@1 GEOM 3 0 [3/0]", "V 1,1,1", "V 2,2,2"}));
}

TEST(MeshReader, LongLinesAreBoundedAndOnlyAFaultWhereTheyAreRead)
{
    // Three blocks long, so the line cannot lie within a single block and its end has to be looked
    // for across several.
    const std::string huge(3 * mesh::LineReader::kBlockSize, 'x');
    // Dropped by the scan or skipped unsplit: any length.
    const Outcome dropped = readText(huge + "\nGEOM 1 0\n1 2 3\n", ReadMode::Points);
    ASSERT_FALSE(dropped.fault) << dropped.fault->message;
    EXPECT_EQ(dropped.events.back(), "V 1,2,3");
    const Outcome skipped = readText("GEOM 1 0\n" + huge + "\nGEOM 0 0\n", ReadMode::Skip, 1, 4093);
    ASSERT_FALSE(skipped.fault) << skipped.fault->message;
    EXPECT_EQ(skipped.events.size(), 2u);
    // Read as a vertex: a fault with its line, and no line end needed.
    const Outcome read = readText("GEOM 1 0\n1 2 " + huge, ReadMode::Points);
    ASSERT_TRUE(read.fault);
    EXPECT_EQ(read.fault->message, "Line 2: the line is longer than 4096 characters before the fields it needs end.");
}

// A long line reads the same wherever it lies: at the start, just before,
// across and just after the end of the reader's first block, read whole or a
// few bytes at a time.
// Every line end, CR LF split included, wherever a block ends.
TEST(MeshReader, BlockEndsFallAnywhere)
{
    // The pattern mixes CR LF, a lone CR and a lone LF, has an empty line, and has text between
    // groups, so the sliding block end meets each kind.
    std::string text = "notes\r\nGEOM 3 2;a\r\n0 0 0\r\n1.5 2 3\r\n-4 5e1 6\r\n0 1 2\r\n2 0 1\r\n\r\n";
    text += "more notes\rGEOM 2 1\n7 8 9\n1 1 1\n0 1 0\nGEOM 1 0\r\n5 5 5\r";
    // Past the longest line the reader keeps, where its blocks begin to end.
    const std::string pattern = text;
    while (text.size() < mesh::LineReader::kMaxItemLength + 1000)
        text += pattern;
    // The last read leaves bytes of earlier ones behind the data's end, line
    // ends among them: the last line, with none of its own, must not take one.
    text += "GEOM 3 1\n0 0 0\n1 1 1\n2 2 2\n2 1 0";
    for (const ReadMode mode : {ReadMode::Points, ReadMode::Wireframe, ReadMode::Skip, ReadMode::Triangles,
                                ReadMode::Vertices, ReadMode::Indexed}) {
        const Outcome whole = readText(text, mode);
        ASSERT_FALSE(whole.fault) << whole.fault->message;
        // The block size grows by one byte over the length of the pattern, which moves the place
        // where a block ends through the pattern instead of testing a few chosen cuts.
        for (std::size_t block = 64; block < 64 + pattern.size(); ++block) {
            Recorder recorder([mode](const mesh::GroupHeader&) { return mode; });
            mesh::VertexTable table(100001);
            mesh::MeshGroupReader reader(&table);
            // Set before read(). A new table and recorder for each size keep one run's vertices
            // and events out of the next.
            reader.setBlockSize(block);
            mesh::MemorySource source(text);
            ASSERT_FALSE(reader.read(source, "test.msh", recorder)) << block;
            ASSERT_EQ(recorder.events, whole.events) << block;
        }
    }
}

// The 64-byte scans that read past lines and count them, at every level the
// processor has, read as the portable way reads: each kind of line (LF,
// CR LF, a lone CR, blank and tab lines, trailing blanks, long numbers, a
// mark inside a line, a header where the scan looks for one) stands between
// runs of plain lines that the scans count off, at every offset of the
// chunks they take from where they begin, in each mode that reads past
// lines, with and without a fault after it; the file's blocks end anywhere.
// Lines that hold more than blanks and tabs, counted byte by byte: a CR LF,
// a lone CR and a LF each end one.
int itemsIn(const std::string& text)
{
    int items = 0;
    bool content = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\n' || c == '\r') {
            items += content;
            content = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c != ' ' && c != '\t') {
            content = true;
        }
    }
    return items;
}

TEST(MeshReader, EveryScanLevelReadsAsThePortableWay)
{
    const std::string kinds[] = {
        "0 1 2\n", "1 2 0\r\n", "2 0 1\r", "\n", " \t \n", "0 2 1 \n", "1 0 2\t\r\n",
        "12345678901234567890 1 2\n", "1 G 2\n", "\r\n", "\t\n", "GEOM 1 1\n", std::string(70, '7') + "\n",
    };
    std::string plain;
    while (plain.size() < 2 * mesh::LineReader::kChunk)
        plain += "2 1 0\n";
    for (const std::string& kind : kinds)
        for (const char* fault : {"", "x y z\n"})
            for (std::size_t offset = 0; offset < mesh::LineReader::kChunk; ++offset) {
                // The scans begin after the header or the last vertex: the first
                // triangle's third number, which none of these modes reads, moves
                // every line after it.
                // The group's last item looks like a header: a count off by one
                // either way shows as a group more or less.
                const std::string triangles = "0 1 2" + std::string(offset, '0') + "\n" + plain + kind + plain + fault +
                                              plain + "GEOM 1 0\n";
                const std::string text = std::string(offset * 5 % 61, '#') + "\nGEOM 3 " +
                                         std::to_string(itemsIn(triangles)) + "\n0 0 0\n1.5 -2 3\n4 5e1 6\n" +
                                         triangles + "GEOM 2 0\n1 1 1\n2 2 2";
                for (const ReadMode mode :
                     {ReadMode::Points, ReadMode::Skip, ReadMode::Pass, ReadMode::Vertices, ReadMode::Wireframe}) {
                    std::optional<Outcome> portable;
                    forEachScanLevel([&](mesh::ScanLevel level) {
                        const Outcome out = readText(text, mode, 100001, offset % 2 == 0 ? 0 : 100);
                        if (!portable) {
                            portable = out;
                            // Counted off item by item, the group ends just before the second header.
                            if (mode == ReadMode::Skip) {
                                ASSERT_EQ(out.events.size(), 2u) << "kind \"" << kind << "\", offset " << offset;
                                const std::string& second = out.events[1];
                                EXPECT_TRUE(second.starts_with("G1@") && second.find("GEOM 2 0") != std::string::npos)
                                    << second;
                            }
                            return;
                        }
                        const std::string where = nameOf(level) + ", kind \"" + kind + "\", offset " +
                                                  std::to_string(offset) + ", fault \"" + fault + "\", mode " +
                                                  std::to_string(static_cast<int>(mode));
                        ASSERT_EQ(out.events, portable->events) << where;
                        ASSERT_EQ(out.fault.has_value(), portable->fault.has_value()) << where;
                        if (out.fault) {
                            EXPECT_EQ(out.fault->message, portable->fault->message) << where;
                        }
                    });
                }
            }
}

TEST(MeshReader, LongLinesReadTheSameAtAnyOffset)
{
    // Longer than the 4096 characters the reader keeps, so each line with this tail is cut, and
    // what matters is whether the needed fields end before the cut.
    const std::string tail(6000, 'n');
    const char* const tooLong = "the line is longer than 4096 characters before the fields it needs end.";
    struct Case {
        const char* what;
        std::string group;
        ReadMode mode;
        Events events;         // the header's event shows its first 8 characters only
        int faultLine = -1;    // counted from the header's line; -1: no fault
    };
    // A blank before the tail decides. In "1 2 3 nnn..." the third field has ended and the vertex
    // is good; in "1 2 3nnn..." it runs on into the cut and is a fault. The broken triangle count
    // has an empty event list because its header fails before it is announced.
    const Case cases[] = {
        {"names after the counts, extra fields after a vertex",
         "GEOM 2 1 " + tail + "\n1 2 3 " + tail + "\n4 5 6\n0 1 2 " + tail + "\n", ReadMode::Wireframe,
         {"G GEOM 2 1 [2/1]", "T 1,2,3 > 4,5,6"}},
        {"points", "GEOM 1 0 " + tail + "\n7 8 9 " + tail + "\n", ReadMode::Points, {"G GEOM 1 0 [1/0]", "V 7,8,9"}},
        {"a coordinate that runs past the cut", "GEOM 1 0\n1 2 3" + tail + "\n", ReadMode::Points,
         {"G GEOM 1 0 [1/0]"}, 1},
        {"a triangle count that runs past the cut", "GEOM 1 1" + tail + "\n1 2 3\n0 0 0\n", ReadMode::Wireframe, {}, 0},
        {"blanks only", "GEOM 1 0\n" + std::string(5000, ' ') + "\n", ReadMode::Points, {"G GEOM 1 0 [1/0]"}, 1},
    };
    const std::size_t block = mesh::LineReader::kBlockSize;
    for (const Case& c : cases) {
        for (const std::size_t groupAt : {std::size_t{0}, block - c.group.size() - 10, block - 3000, block - 5,
                                          block + 100}) {
            // Comment lines up to the offset, the last one sized to land exactly.
            std::string text;
            // Whole lines of 100 bytes are added while at least 200 are missing, so the last one
            // has room for its line end. For offset 450 that gives three lines and then one of 149
            // semicolons and a line feed.
            while (text.size() + 200 <= groupAt)
                text += std::string(99, ';') + "\n";
            if (text.size() < groupAt)
                text += std::string(groupAt - text.size() - 1, ';') + "\n";
            // The filler ends with a line feed or is empty, so the number of line feeds plus one
            // is the header's line, also at offset 0.
            const std::int64_t headerLine = std::count(text.begin(), text.end(), '\n') + 1;
            text += c.group;
            for (const std::size_t step : {std::size_t{0}, std::size_t{4093}}) {
                SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(groupAt) + ", step " + std::to_string(step));
                Outcome out = readText(text, c.mode, 100001, step);
                for (std::string& event : out.events)
                    if (event.starts_with("G0@")) {
                        // The line number is checked here and then cut out, because it changes
                        // with the offset while the expected events do not. What stays is the
                        // first eight characters of the header and the counts: "G GEOM 2 1 [2/1]"
                        // without the 6000-character name.
                        EXPECT_EQ(event.substr(0, event.find(' ')), "G0@" + std::to_string(headerLine));
                        event = "G " + event.substr(event.find(' ') + 1, 8) + event.substr(event.rfind(" ["));
                    }
                EXPECT_EQ(out.events, c.events);
                if (c.faultLine < 0) {
                    EXPECT_FALSE(out.fault) << out.fault->message;
                } else {
                    ASSERT_TRUE(out.fault);
                    EXPECT_EQ(out.fault->message,
                              "Line " + std::to_string(headerLine + c.faultLine) + ": " + tooLong);
                }
            }
        }
    }
}

// A source that makes a 100 MB line with no line end, without holding it.
class EndlessLine : public mesh::ByteSource {
public:
    std::size_t read(char* into, std::size_t size) override
    {
        const std::size_t n = std::min(size, left_);
        std::fill_n(into, n, '7');
        // The first 13 bytes, a header and the beginning of its vertex, are laid over the sevens.
        // They have to go into the first read, so that read must offer room for at least 13.
        if (first_ && n >= 13) {
            std::copy_n("GEOM 1 0\n1 2 ", 13, into);
            first_ = false;
        }
        left_ -= n;
        // Once left_ has run down to 0 the reads return 0, so a reader that did not stop at the
        // limit would still come to an end.
        return n;
    }

private:
    std::size_t left_ = std::size_t{100} << 20;
    bool first_ = true;
};

// Gives the peak resident memory of the process in kB as Linux reports it: the number stands
// behind the six characters of "VmHWM:", and stoll() skips the blanks before it and stops at the
// unit. Without such a line the result is -1, and the caller leaves its memory check out.
std::int64_t peakKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stoll(line.substr(6));
    return -1;
}

TEST(MeshReader, AHundredMegabyteLineKeepsMemoryBounded)
{
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const std::int64_t before = peakKb();
    EndlessLine source;
    Recorder recorder([](const mesh::GroupHeader&) { return ReadMode::Points; });
    // No vertex table is passed; Points mode hands vertices straight to the sink and does without
    // one.
    const auto fault = mesh::MeshGroupReader().read(source, "t", recorder);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->message, "Line 2: the line is longer than 4096 characters before the fields it needs end.");
    if (before > 0) {
        // The allowance is 8 MB against a line of 100 MB, so a reader that collected the line
        // before judging it would be far over.
        EXPECT_LT(peakKb() - before, 8 * 1024);
    }
}

// Changes the file under the reader as soon as the first vertex arrives.
class ChangingFile : public Recorder {
public:
    // The base class gets a fixed Points mode, so each vertex comes through vertex() below, where
    // the change is set off.
    ChangingFile(std::function<void()> change)
        : Recorder([](const mesh::GroupHeader&) { return ReadMode::Points; }), change_(std::move(change))
    {
    }
    void vertex(const mesh::Vertex& v) override
    {
        // exchange() empties change_ before the call is made, so the change happens once, at the
        // first vertex, and later vertices find nothing to run.
        if (change_)
            std::exchange(change_, nullptr)();
        ++vertices;
        Recorder::vertex(v);
    }
    int vertices = 0;

private:
    std::function<void()> change_;
};

TEST(MeshReader, AFileChangedWhileItIsReadEndsCleanly)
{
    const int kVertices = 200000; // several blocks, so the change lands mid-read
    const std::string text = "GEOM " + std::to_string(kVertices) + " 0\n" + std::string() +
                             [] {
                                 std::string lines;
                                 for (int i = 0; i < kVertices; ++i)
                                     lines += "1.5 2.5 3.5\n";
                                 return lines;
                             }();
    TempMesh file(text);
    const std::string path = file.path();
    const struct {
        const char* name;
        std::function<void()> change;
        bool faults;
    } cases[] = {
        {"truncated", [&] { std::filesystem::resize_file(path, 50000); }, true},
        {"grown", [&] { std::ofstream(path, std::ios::app) << "GEOM 1 0\n9 9 9\n"; }, false},
        {"deleted", [&] { std::filesystem::remove(path); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file.write(text);
        ChangingFile sink(c.change);
        const auto fault = mesh::MeshGroupReader().read(path, sink);
        EXPECT_EQ(bool(fault), c.faults);
        if (fault) {
            // Reads what was there, then names the line where it stopped making
            // sense: the one the cut went through, or past the last where the cut
            // left a line that reads as a vertex ("1.5 2.5 3."). Where the cut
            // falls for the reader depends on how far it had read ahead.
            EXPECT_EQ(fault->message.rfind("Line " + std::to_string(fault->line) + ": ", 0), 0u) << fault->message;
            EXPECT_GT(fault->line, 1000);
            const bool endsInside = fault->message.find("the file ends inside the group") != std::string::npos;
            EXPECT_EQ(sink.vertices, fault->line - (endsInside ? 1 : 2)) << fault->message;
        } else {
            EXPECT_GE(sink.vertices, kVertices);
        }
    }
}

// Reading ahead moves the file's reads to a thread of their own and nothing
// else: the stop check (where a window repaints) and the sink's calls stay
// on the reading thread, a stop ends the read as before, and the thread ends
// with the read. A source the caller hands in is never read ahead: its reads
// may count bytes for a progress bar that the stop check shows.
TEST(MeshReader, ReadingAheadMovesOnlyTheFilesReads)
{
    std::string text;
    for (int g = 0; g < 20; ++g) {
        text += "GEOM 300 200\n";
        for (int v = 0; v < 300; ++v)
            text += "1.5 2 " + std::to_string(v) + "\n";
        for (int t = 0; t < 200; ++t)
            text += "0 " + std::to_string(t) + " 2\n";
    }
    TempMesh file(text);
    const auto threads = [] {
        std::set<std::string> ids;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ids.insert(task.path().filename().string());
        return ids;
    };
    class Callers : public mesh::MeshSink {
    public:
        mesh::ReadMode chooseMode(const mesh::GroupHeader&) override
        {
            seen.insert(std::this_thread::get_id());
            return ReadMode::Wireframe;
        }
        void triangle(const mesh::Vertex&, const mesh::Vertex&) override
        {
            seen.insert(std::this_thread::get_id());
            ++triangles;
        }
        std::set<std::thread::id> seen;
        int triangles = 0;
    };
    const std::set<std::thread::id> here{std::this_thread::get_id()};
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "whole");
        Callers sink;
        std::set<std::thread::id> checkers;
        int checks = 0;
        bool another = false; // a thread that was not there before
        mesh::VertexTable table(100001);
        mesh::MeshGroupReader reader(&table);
        reader.setBlockSize(4096);
        reader.setSplit(0);
        reader.setReadAhead(mesh::MeshGroupReader::ReadAhead::Always);
        const std::set<std::string> old = threads();
        reader.setStopCheck([&] {
            checkers.insert(std::this_thread::get_id());
            const std::set<std::string> now = threads();
            another = another || !std::includes(old.begin(), old.end(), now.begin(), now.end());
            return stop && ++checks == 5;
        });
        const auto fault = reader.read(file.path(), sink);
        EXPECT_EQ(fault.has_value(), stop);
        if (fault) {
            EXPECT_TRUE(fault->stopped);
            EXPECT_LT(sink.triangles, 1000);
        } else {
            EXPECT_EQ(sink.triangles, 20 * 200);
        }
        EXPECT_EQ(checkers, here);
        EXPECT_EQ(sink.seen, here);
        EXPECT_TRUE(another);
    }
    PieceSource counted(text, {SIZE_MAX});
    Callers sink;
    mesh::VertexTable table(100001);
    mesh::MeshGroupReader reader(&table);
    reader.setBlockSize(4096);
    reader.setReadAhead(mesh::MeshGroupReader::ReadAhead::Always);
    EXPECT_FALSE(reader.read(counted, "counted.msh", sink));
    EXPECT_EQ(std::set<std::thread::id>(counted.readers.begin(), counted.readers.end()), here);
    EXPECT_EQ(sink.triangles, 20 * 200);
}

TEST(MeshReader, FilesThatCannotBeOpened)
{
    Recorder recorder([](const mesh::GroupHeader&) { return ReadMode::Points; });
    mesh::MeshGroupReader reader;
    TempMesh file("GEOM 1 0\n1 2 3\n");
    const auto missing = reader.read(file.folder() + "/absent.msh", recorder);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message, "Cannot open \"" + file.folder() + "/absent.msh\": No such file or directory.");
    const auto folder = reader.read(file.folder(), recorder);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->message, "Cannot open \"" + file.folder() + "\": it is a folder, not a file.");
    // Neither a pipe without a writer nor an endless device may hang a command.
    const std::string pipe = file.folder() + "/pipe.msh";
    // Opening a pipe for reading normally waits until someone opens it for writing, and here
    // nobody does, so the reader has to refuse it without that wait.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Nor the kernel's pseudo-files, which look regular and may run on for terabytes.
    for (const std::string& special :
         {pipe, std::string("/dev/zero"), std::string("/proc/self/pagemap"), std::string("/proc/self/status"),
          std::string("/sys/kernel/mm/transparent_hugepage/enabled")}) {
        if (::access(special.c_str(), R_OK) != 0)
            continue; // not on this kernel

        const auto refused = reader.read(special, recorder);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message, "Cannot open \"" + special + "\": it is not a regular file.");
    }
    // The same reader object is used after all the refusals, which shows that a failed open does
    // not keep it from reading the next file.
    EXPECT_FALSE(reader.read(file.path(), recorder));
    EXPECT_EQ(recorder.events.back(), "V 1,2,3");
}

} // namespace
