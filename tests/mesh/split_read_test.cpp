// A file read in two parts must reach its sink as the same events, in the
// same order, as when one thread reads it: wherever the split falls, whatever
// the line ends, long lines, encodings and faults around it.
#include "mesh/mesh_reader.h"
#include "mesh/split_balance.h"
#include "support/mesh_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

// Every event as text; a later part's events are appended at the join.
class Recorder : public mesh::MeshSink {
public:
    // What laterPart() answers: a second recorder, a null pointer, or a thrown std::bad_alloc.
    enum class Later { Given, None, NoMemory };
    // The default giveUpAfter can never be exceeded by a size, so such a recorder is never
    // abandoned.
    explicit Recorder(mesh::ReadMode mode, Later later = Later::Given, std::size_t giveUpAfter = SIZE_MAX)
        : mode_(mode), later_(later), giveUpAfter_(giveUpAfter)
    {
    }
    mesh::ReadMode chooseMode(const mesh::GroupHeader& header) override
    {
        // No ordinal or line: a later part numbers its own.
        events.push_back("header " + std::string(header.text));
        // One mode for the whole read; laterPart() hands the same one on, so both parts report
        // their groups alike.
        return mode_;
    }
    void groupStarted(const mesh::GroupHeader& header) override
    {
        events.push_back("counts " + std::to_string(header.vertexCount) + " " + std::to_string(header.triangleCount));
    }
    void vertex(const mesh::Vertex& v) override { events.push_back("vertex " + text(v)); }
    void tableVertex(std::size_t entry, const mesh::Vertex& v) override
    {
        events.push_back("entry " + std::to_string(entry) + " " + text(v));
    }
    void edge(std::size_t a, std::size_t b) override
    {
        events.push_back("edge " + std::to_string(a) + " " + std::to_string(b));
    }
    std::unique_ptr<mesh::MeshSink> laterPart() override
    {
        // Counted before the throw and the null answer, so laterParts tells how often the reader
        // asked, not how many recorders it got.
        ++laterParts;
        if (later_ == Later::NoMemory)
            throw std::bad_alloc();
        // The new recorder gets Later::None, so it would refuse to be divided again, and the same
        // limit, so it can be abandoned as well.
        return later_ == Later::Given ? std::make_unique<Recorder>(mode_, Later::None, giveUpAfter_) : nullptr;
    }
    // With a limit of 3 this turns true at the fourth event and stays true, since events are never
    // removed.
    bool abandoned() const override { return events.size() > giveUpAfter_; }
    void joinLater(mesh::MeshSink& later) override
    {
        // Must come before the insert below, which would mix in the later part's headers. The
        // count is the number of headers in front of the cut.
        headersBeforeJoin = std::count_if(events.begin(), events.end(),
                                          [](const std::string& e) { return e.starts_with("header "); });
        // The cast holds because laterPart() hands out nothing but Recorders.
        const auto& more = static_cast<Recorder&>(later).events;
        events.insert(events.end(), more.begin(), more.end());
        ++joins;
    }

    std::vector<std::string> events;
    int laterParts = 0;
    int joins = 0;
    // Stays -1 until a join, which no real count can be.
    std::ptrdiff_t headersBeforeJoin = -1;

private:
    static std::string text(const mesh::Vertex& v)
    {
        return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
    }
    mesh::ReadMode mode_;
    Later later_;
    std::size_t giveUpAfter_;
};

struct Read {
    explicit Read(Recorder recorder) : sink(std::move(recorder)) {}
    Recorder sink;
    std::optional<mesh::ReadFault> fault;
};

// Reads the file once with a fresh table, so no entry written by an earlier read can show up in
// this one. A splitFrom of 0 keeps the read on one thread; otherwise it is the file size from
// which a read may split, and searchFrom is where the search for a header to cut at begins.
void readInto(Read& read, const std::string& path, std::uint64_t splitFrom, std::uint64_t searchFrom,
              bool ahead = false)
{
    mesh::VertexTable table(100);
    mesh::MeshGroupReader reader(&table);
    reader.setBlockSize(64); // block ends fall everywhere
    reader.setSplit(splitFrom, searchFrom);
    reader.setReadAhead(ahead ? mesh::MeshGroupReader::ReadAhead::Always : mesh::MeshGroupReader::ReadAhead::Never);
    read.fault = reader.read(path, read.sink);
}

// Each part read ahead on a thread of its own, or not: the same events.
TEST(SplitRead, EverySplitGivesTheOneThreadEvents)
{
    // Far longer than the 64-byte blocks readInto() sets: such a line runs over at least 79 of
    // them.
    const std::string longLine(5000, 'x');
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"LF", sampleGroups("\n", 8)},
        {"CR LF", sampleGroups("\r\n", 8)},
        {"byte-order mark", "\xEF\xBB\xBF" + sampleGroups("\n", 8)},
        {"long lines around headers", sampleGroups("\n", 3) + longLine + "\nGEOM 1 1 " + longLine + "\n1 2 3\n0 0 0\n" +
                                          sampleGroups("\n", 3)},
        {"a header line inside a group", sampleGroups("\n", 3) + "GEOM 2 1\n1 1 1\nGEOM 2 2\n0 1 1\n" + sampleGroups("\n", 3)},
        {"a bad header after the middle", sampleGroups("\n", 4) + "GEOM 3 x\n" + sampleGroups("\n", 3)},
        {"a fault in the last group", sampleGroups("\n", 6) + "GEOM 1 1\n1 1 1\n0 99 0\n"},
        {"a file ending inside a group", sampleGroups("\n", 6) + "GEOM 2 2\n1 1 1\n"},
        {"entries from earlier groups", sampleGroups("\n", 3) + "GEOM 1 3\n9 9 9\n0 2 0\n1 0 0\n2 2 2\n" + sampleGroups("\n", 3)},
    };
    for (const auto& file : files) {
        TempMesh mesh(file.text);
        for (const mesh::ReadMode mode : {mesh::ReadMode::Indexed, mesh::ReadMode::Points}) {
            Read whole{Recorder(mode)};
            readInto(whole, mesh.path(), 0, 0);
            // The reference must itself come from an undivided read, or the comparisons below
            // would prove nothing.
            ASSERT_EQ(whole.sink.laterParts, 0);
            // Summed over all searches, as a single one need not end in a join: one that begins at
            // the end of the file finds no header to cut at.
            int joins = 0;
            // The split is the first header line after a line feed at or after
            // `from`, so searching from each line feed reaches every split.
            std::vector<std::uint64_t> searches{file.text.size()};
            // The step past each line feed found keeps find() from returning the same one for
            // ever. For "GEOM 1 1\n1 1 1\n" the list becomes 15 (the size), 8, 14.
            for (std::size_t at = 0; (at = file.text.find('\n', at)) != std::string::npos; ++at)
                searches.push_back(at);
            for (const std::uint64_t from : searches) {
                for (const bool ahead : {false, true}) {
                    SCOPED_TRACE(std::string(file.name) + (mode == mesh::ReadMode::Points ? ", points" : ", edges") +
                                 ", split searched from " + std::to_string(from) + (ahead ? ", read ahead" : ""));
                    Read split{Recorder(mode)};
                    readInto(split, mesh.path(), 1, from, ahead);
                    // An ASSERT, since the lines below look into split.fault whenever the whole
                    // read had one.
                    ASSERT_EQ(whole.fault.has_value(), split.fault.has_value());
                    if (whole.fault) {
                        EXPECT_EQ(whole.fault->message, split.fault->message);
                        // Lines count from the start of the file, even when the fault lies in the
                        // later part, whose reading began further down.
                        EXPECT_EQ(whole.fault->line, split.fault->line);
                    }
                    // Compared after a fault too: the events before it must all have arrived, and
                    // none from beyond it.
                    ASSERT_EQ(whole.sink.events, split.sink.events);
                    joins += split.sink.joins;
                }
            }
            // Most splits of a whole file are joined; a fault before the split leaves none.
            if (!whole.fault) {
                // Without this the test would also pass if the reader never split at all.
                EXPECT_GT(joins, 0);
            }
        }
    }
}

TEST(SplitRead, AnAbandonedMissingOrUnaffordableLaterPartReadsOnAlone)
{
    TempMesh mesh(sampleGroups("\n", 8));
    Read whole{Recorder(mesh::ReadMode::Indexed)};
    readInto(whole, mesh.path(), 0, 0);
    for (const Recorder::Later later : {Recorder::Later::Given, Recorder::Later::None, Recorder::Later::NoMemory}) {
        // The first sink carries the limit of 3 as well, yet must still receive the whole file:
        // giving up concerns the later part alone.
        Read split{Recorder(mesh::ReadMode::Indexed, later, /*giveUpAfter=*/3)};
        readInto(split, mesh.path(), 1, 100);
        EXPECT_FALSE(split.fault);
        EXPECT_EQ(split.sink.laterParts, 1);
        // What an abandoned part had gathered must not be appended, or its events would come twice
        // once the first part reads on.
        EXPECT_EQ(split.sink.joins, 0);
        EXPECT_EQ(whole.sink.events, split.sink.events);
    }
}

TEST(SplitRead, SmallFilesUTF16AndPrefixesAreNotSplit)
{
    const std::string text = sampleGroups("\n", 8);
    std::string utf16 = "\xFF\xFE";
    // Little-endian UTF-16 after its byte-order mark: each ASCII character becomes its own byte
    // and a zero.
    for (const char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    // The first file is one byte short of the size that may split. The second is large enough, so
    // its encoding alone must prevent it.
    for (const auto& [content, splitFrom] : {std::pair{text, text.size() + 1}, std::pair{utf16, std::size_t{1}}}) {
        TempMesh mesh(content);
        Read read{Recorder(mesh::ReadMode::Indexed)};
        readInto(read, mesh.path(), splitFrom, mesh::MeshGroupReader::kFromMiddle);
        EXPECT_FALSE(read.fault);
        EXPECT_EQ(read.sink.laterParts, 0);
        // Shows that the file was really read, as an empty result would also have no fault and no
        // later part.
        EXPECT_GT(read.sink.events.size(), 50u);
    }
    TempMesh mesh(text);
    Read read{Recorder(mesh::ReadMode::Indexed)};
    mesh::VertexTable table(100);
    mesh::MeshGroupReader reader(&table);
    reader.setSplit(1);
    bool cut = false;
    // The size would allow a split here; reading a prefix, ten bytes short of the end, is what
    // rules it out.
    read.fault = reader.readPrefix(mesh.path(), read.sink, text.size() - 10, cut);
    EXPECT_EQ(read.sink.laterParts, 0);
}

// The cut follows what the balance learnt for the file (a part that was slow
// gets less of it), and the events stay those of one thread wherever it falls.
TEST(SplitRead, TheCutIsWhereTheBalanceLearntBothPartsEndTogether)
{
    const std::string text = sampleGroups("\n", 40);
    TempMesh mesh(text);
    Read whole{Recorder(mesh::ReadMode::Indexed)};
    readInto(whole, mesh.path(), text.size() + 1, mesh::MeshGroupReader::kFromMiddle);
    // The first header after `share` of the file, counted from 0.
    const auto headerAfter = [&](double share) {
        // Finds the line feed in front of the header, so the range counted below ends just before
        // that header's G. If it is the third in the file, the count is 2, the headers the first
        // part holds. This relies on G standing nowhere but in header lines.
        const std::size_t at = text.find("\nGEOM ", static_cast<std::size_t>(share * static_cast<double>(text.size())));
        return std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at) + 1, 'G');
    };
    // Against 10 ms for the later half, the first half is as fast, nine times slower, then ten
    // times faster, to move the cut about.
    for (const double firstMs : {10.0, 90.0, 1.0}) {
        mesh::SplitBalance balance;
        balance.learn(mesh.path(), text.size(), 0.5, firstMs, 10);
        // Asked before the read, whose own timing changes what the balance answers afterwards.
        const double share = balance.firstShare(mesh.path(), text.size());
        SCOPED_TRACE(share);
        Read read{Recorder(mesh::ReadMode::Indexed)};
        mesh::VertexTable table(100);
        mesh::MeshGroupReader reader(&table);
        reader.setSplit(1);
        reader.setSplitBalance(&balance);
        read.fault = reader.read(mesh.path(), read.sink);
        ASSERT_FALSE(read.fault);
        // Without a join headersBeforeJoin would still be -1 and the next check would mislead.
        ASSERT_EQ(read.sink.joins, 1);
        EXPECT_EQ(read.sink.headersBeforeJoin, headerAfter(share));
        EXPECT_EQ(read.sink.events, whole.sink.events);
        // This read's own timing taught it again, within its bounds.
        EXPECT_GE(balance.firstShare(mesh.path(), text.size()), mesh::SplitBalance::kLeast);
        EXPECT_LE(balance.firstShare(mesh.path(), text.size()), mesh::SplitBalance::kMost);
    }
}

TEST(SplitRead, AStopWhileTheLaterPartRunsEndsTheRead)
{
    TempMesh mesh(sampleGroups("\n", 400));
    Read read{Recorder(mesh::ReadMode::Indexed)};
    mesh::VertexTable table(100);
    mesh::MeshGroupReader reader(&table);
    reader.setBlockSize(256);
    reader.setSplit(1);
    int asked = 0;
    // Lets three checks pass and stops from the fourth on. The later part must have been asked for
    // by then, as laterParts below confirms.
    reader.setStopCheck([&] { return ++asked > 3; });
    read.fault = reader.read(mesh.path(), read.sink);
    ASSERT_TRUE(read.fault);
    EXPECT_TRUE(read.fault->stopped);
    EXPECT_EQ(read.sink.laterParts, 1);
    // A stopped read drops the later part's events instead of joining them.
    EXPECT_EQ(read.sink.joins, 0);
}

} // namespace
