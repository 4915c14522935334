// Groups parsed ahead on other threads must reach the sink as the same
// events, numbered alike, with the same fault on the same line, as when the
// reading thread parses every one: wherever the stretches fall, whatever lies
// around their first headers.
#include "mesh/mesh_reader.h"
#include "support/mesh_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using mesh::ReadMode;

// Every event as text, with the numbers a header carries.
class Events : public mesh::MeshSink {
public:
    explicit Events(ReadMode mode, bool numbered = true) : mode_(mode), numbered_(numbered) {}
    ReadMode chooseMode(const mesh::GroupHeader& header) override
    {
        std::ostringstream e;
        e << "header " << header.text;
        if (numbered_)
            e << " #" << header.ordinal << " line " << header.line << " at " << header.offset;
        events.push_back(e.str());
        calls.insert(std::this_thread::get_id());
        return answer(header);
    }
    std::optional<ReadMode> everyGroup() const override { return mode_; }
    void groupStarted(const mesh::GroupHeader& header) override
    {
        events.push_back("counts " + std::to_string(header.vertexCount) + " " + std::to_string(header.triangleCount));
    }
    void vertex(const mesh::Vertex& v) override { events.push_back("vertex " + text(v)); }
    void triangle(const mesh::Vertex& a, const mesh::Vertex& b) override
    {
        events.push_back("triangle " + text(a) + " " + text(b));
        calls.insert(std::this_thread::get_id());
    }
    void tableVertex(std::size_t entry, const mesh::Vertex& v) override
    {
        events.push_back("entry " + std::to_string(entry) + " " + text(v));
    }
    void edge(std::size_t a, std::size_t b) override
    {
        events.push_back("edge " + std::to_string(a) + " " + std::to_string(b));
        calls.insert(std::this_thread::get_id());
    }
    void fullTriangle(std::size_t a, std::size_t b, std::size_t c) override
    {
        events.push_back("full " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    std::unique_ptr<mesh::MeshSink> laterPart() override
    {
        return splits_ ? std::make_unique<Events>(mode_, false) : nullptr;
    }
    void joinLater(mesh::MeshSink& later) override
    {
        const auto& more = static_cast<Events&>(later).events;
        events.insert(events.end(), more.begin(), more.end());
        ++joins;
    }
    void splits() { splits_ = true; }

    std::vector<std::string> events;
    std::set<std::thread::id> calls;
    int joins = 0;

protected:
    virtual ReadMode answer(const mesh::GroupHeader&) { return mode_; }
    ReadMode mode_;

private:
    static std::string text(const mesh::Vertex& v)
    {
        std::ostringstream out;
        out << v.x << "," << v.y << "," << v.z;
        return out.str();
    }
    bool numbered_;
    bool splits_ = false;
};

struct Reading {
    std::vector<std::string> events;
    std::optional<mesh::ReadFault> fault;
    std::int64_t parsedAhead = 0;
};

// `stretch` 0: the reading thread parses everything itself.
Reading readWith(const std::string& path, Events& sink, std::uint64_t stretch, std::size_t block = 64)
{
    mesh::VertexTable table(100);
    mesh::MeshGroupReader reader(&table);
    reader.setBlockSize(block);
    reader.setSplit(0);
    reader.setReadAhead(mesh::MeshGroupReader::ReadAhead::Never);
    reader.setParseAhead(stretch == 0 ? mesh::MeshGroupReader::ReadAhead::Never
                                      : mesh::MeshGroupReader::ReadAhead::Always,
                         stretch);
    Reading out;
    out.fault = reader.read(path, sink);
    out.events = sink.events;
    out.parsedAhead = reader.parsedAhead();
    return out;
}

void expectSame(const Reading& alone, const Reading& ahead)
{
    ASSERT_EQ(alone.fault.has_value(), ahead.fault.has_value());
    if (alone.fault) {
        EXPECT_EQ(alone.fault->message, ahead.fault->message);
        EXPECT_EQ(alone.fault->line, ahead.fault->line);
    }
    ASSERT_EQ(alone.events.size(), ahead.events.size());
    for (std::size_t i = 0; i < alone.events.size(); ++i)
        ASSERT_EQ(alone.events[i], ahead.events[i]) << "event " << i;
}

// Each file in every table mode, cut into stretches of many sizes, each
// against the reading thread alone; a stretch of a byte or two begins at
// nearly every header.
TEST(ParseAhead, EveryStretchGivesTheOneThreadEvents)
{
    const std::string longLine(5000, 'x');
    std::string bigGroup = "GEOM 60 60 big\n";
    for (int v = 0; v < 60; ++v)
        bigGroup += std::to_string(v) + " " + std::to_string(v * 0.25) + " -1\n";
    for (int t = 0; t < 60; ++t)
        bigGroup += std::to_string(t) + " " + std::to_string((t * 7) % 60) + " 0\n";
    std::string wide = "GEOM 40000 2 wide\n";
    for (int v = 0; v < 40000; ++v)
        wide += "1 2 " + std::to_string(v % 97) + "\n";
    wide += "0 1 2\n1 2 0\n";
    std::string indented;
    for (int g = 0; g < 12; ++g)
        indented += (g % 2 ? " \t" : "") + sampleGroups("\n", 1, g);
    std::string emptyGroups;
    for (int g = 0; g < 30; ++g)
        emptyGroups += g % 3 ? "GEOM 0 0\n" : "GEOM -1 -4 none\n";
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"LF", sampleGroups("\n", 10)},
        {"CR LF", sampleGroups("\r\n", 10)},
        {"lone CRs", sampleGroups("\r", 4) + sampleGroups("\n", 4, 4) + sampleGroups("\r", 2, 8)},
        {"byte-order mark", "\xEF\xBB\xBF" + sampleGroups("\n", 8)},
        {"no line end at the end", sampleGroups("\n", 6) + "GEOM 1 1\n1 2 3\n0 0 0"},
        {"indented headers and text between groups",
         sampleGroups("\n", 3) + "  GEOM 1 1\n4 5 6\n0 0 0\n\n\t\nnotes GEOM\n" + sampleGroups("\n", 3, 3) + " \tGEOM 1 1\n1 1 1\n0 0 0\n"},
        {"indented headers throughout", indented},
        {"long lines around headers",
         sampleGroups("\n", 3) + longLine + "\nGEOM 1 1 " + longLine + "\n1 2 3\n0 0 0\n" + sampleGroups("\n", 3, 3) + "GEOM 1 1\n1 2 3 " +
             longLine + "\n0 0 " + longLine + "\n" + sampleGroups("\n", 2, 6)},
        {"a large group over many stretches", sampleGroups("\n", 2) + bigGroup + sampleGroups("\n", 2, 2) + bigGroup},
        {"empty groups", sampleGroups("\n", 2) + emptyGroups + sampleGroups("\n", 2, 2) + emptyGroups},
        {"entries from earlier groups",
         sampleGroups("\n", 3) + "GEOM 1 3\n9 9 9\n0 2 0\n1 0 0\n2 2 2\n" + sampleGroups("\n", 3, 3) + "GEOM 0 2\n2 1 0\n50 99 0\n"},
        {"a header line inside a group", sampleGroups("\n", 4) + "GEOM 2 1\n1 1 1\nGEOM 2 2\n0 1 1\n" + sampleGroups("\n", 3)},
        {"a bad header, or a bad triangle count only Points ignores", sampleGroups("\n", 5) + "GEOM 3 x\n" + sampleGroups("\n", 3)},
        {"a group only Points can count", sampleGroups("\n", 3) + wide + sampleGroups("\n", 3, 3)},
        {"a bad coordinate late", sampleGroups("\n", 7) + "GEOM 2 1\n1 1 1\n1 y 1\n0 1 0\n"},
        {"a vertex number outside the table", sampleGroups("\n", 6) + "GEOM 1 1\n1 1 1\n0 100 0\n" + sampleGroups("\n", 2)},
        {"a third number only Triangles reads", sampleGroups("\n", 6) + "GEOM 2 1\n1 1 1\n2 2 2\n0 1 zz\n" + sampleGroups("\n", 2)},
        {"a group larger than the table", sampleGroups("\n", 4) + "GEOM 150 1\n" + sampleGroups("\n", 4)},
        {"a file ending inside a group", sampleGroups("\n", 6) + "GEOM 2 2\n1 1 1\n"},
    };
    int parsedAhead = 0;
    for (const auto& file : files) {
        TempMesh mesh(file.text);
        for (const ReadMode mode : {ReadMode::Points, ReadMode::Wireframe, ReadMode::Indexed, ReadMode::Triangles}) {
            Events one(mode);
            const Reading alone = readWith(mesh.path(), one, 0);
            ASSERT_EQ(alone.parsedAhead, 0);
            for (const std::uint64_t stretch : {1, 2, 7, 30, 64, 251, 1000, 6000}) {
                if (file.text.size() > 100000 && stretch < 1000)
                    continue; // a worker's pass for every few bytes: only small files
                for (const std::size_t block : {64, 1 << 16}) {
                    SCOPED_TRACE(std::string(file.name) + ", mode " + std::to_string(int(mode)) + ", stretches of " +
                                 std::to_string(stretch) + ", blocks of " + std::to_string(block));
                    Events sink(mode);
                    const Reading ahead = readWith(mesh.path(), sink, stretch, block);
                    expectSame(alone, ahead);
                    parsedAhead += ahead.parsedAhead > 0;
                }
            }
        }
    }
    // Most of these reads took stretches from the workers.
    EXPECT_GT(parsedAhead, 300);
}

// A clean file is read ahead from its first stretch on, to its end. A
// stretch the workers cannot keep (here one that begins with a header too
// long to read whole) is read by the reading thread, which takes over again
// at the next stretch.
TEST(ParseAhead, StretchesAreTakenOverAndGivenBack)
{
    const std::string clean = sampleGroups("\n", 40);
    TempMesh mesh(clean);
    Events sink(ReadMode::Indexed);
    const Reading ahead = readWith(mesh.path(), sink, 200);
    const auto stretches = static_cast<std::int64_t>(clean.size() / 200);
    EXPECT_GE(ahead.parsedAhead, stretches - 1);
    EXPECT_LE(ahead.parsedAhead, stretches);

    TempMesh cut(clean + "GEOM 1 1 " + std::string(5000, 'x') + "\n1 1 1\n0 0 0\n" + sampleGroups("\n", 40, 40));
    Events one(ReadMode::Indexed), two(ReadMode::Indexed);
    const Reading alone = readWith(cut.path(), one, 0);
    ASSERT_FALSE(alone.fault);
    const Reading again = readWith(cut.path(), two, 200);
    expectSame(alone, again);
    EXPECT_GE(again.parsedAhead, 2 * stretches - 3);

    // The cut header begins the first stretch the workers read: the reading
    // thread reads past it, and the stretches after it are taken over.
    Events three(ReadMode::Indexed);
    const Reading past = readWith(cut.path(), three, clean.size());
    expectSame(alone, past);
    EXPECT_GT(past.parsedAhead, 0);
}

// A sink that answers otherwise than it said for one group: that group is
// read on the reading thread from its header, asked once more.
TEST(ParseAhead, AnAnswerOtherThanEveryGroupsIsReadHere)
{
    class Otherwise : public Events {
    public:
        using Events::Events;

    protected:
        ReadMode answer(const mesh::GroupHeader& header) override
        {
            return header.ordinal % 9 == 5 ? ReadMode::Pass : mode_;
        }
    };
    // Group 5 has a header too long to read whole, so no place to read on from.
    TempMesh mesh(sampleGroups("\n", 5) + "GEOM 1 1 " + std::string(5000, 'x') + "\n1 1 1\n0 0 0\n" +
                  sampleGroups("\n", 30, 6));
    Otherwise one(ReadMode::Indexed), two(ReadMode::Indexed);
    const Reading alone = readWith(mesh.path(), one, 0);
    const Reading ahead = readWith(mesh.path(), two, 150);
    ASSERT_FALSE(ahead.fault);
    ASSERT_GT(ahead.parsedAhead, 0);
    std::vector<std::string> once;
    for (const std::string& e : ahead.events)
        if (once.empty() || e != once.back() || !e.starts_with("header "))
            once.push_back(e);
    EXPECT_LT(once.size(), ahead.events.size());
    EXPECT_EQ(once, alone.events);
}

std::set<std::string> threads()
{
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(task.path().filename().string());
    return ids;
}

// Only the parsing leaves the reading thread: the sink's calls and the stop
// check stay there, a stop ends the read, and the workers end with it.
TEST(ParseAhead, OnlyTheParsingLeavesTheReadingThread)
{
    TempMesh mesh(sampleGroups("\n", 400));
    const std::set<std::thread::id> here{std::this_thread::get_id()};
    const std::set<std::string> before = threads();
    for (const int stopAt : {0, 3}) {
        SCOPED_TRACE(stopAt ? "stopped" : "whole");
        Events sink(ReadMode::Indexed);
        mesh::VertexTable table(100);
        mesh::MeshGroupReader reader(&table);
        reader.setBlockSize(256);
        reader.setSplit(0);
        reader.setParseAhead(mesh::MeshGroupReader::ReadAhead::Always, 512);
        std::set<std::thread::id> checkers;
        bool more = false;
        int checks = 0;
        reader.setStopCheck([&] {
            checkers.insert(std::this_thread::get_id());
            const std::set<std::string> now = threads();
            more = more || !std::includes(before.begin(), before.end(), now.begin(), now.end());
            return ++checks == stopAt;
        });
        const auto fault = reader.read(mesh.path(), sink);
        EXPECT_EQ(checkers, here);
        EXPECT_EQ(sink.calls, here);
        EXPECT_TRUE(more);
        const std::set<std::string> after = threads();
        EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()));
        if (stopAt) {
            ASSERT_TRUE(fault);
            EXPECT_TRUE(fault->stopped);
            EXPECT_LT(sink.events.size(), 400u * 8);
        } else {
            EXPECT_FALSE(fault);
            EXPECT_GT(reader.parsedAhead(), 10);
            EXPECT_EQ(sink.events.size(), 400u * (2 + 3 + 4));
        }
    }
}

// Both parts of a file read in two: the first stops parsing ahead where the
// later one begins, and the joined events are those of one thread.
TEST(ParseAhead, ReadInTwoPartsAsInOne)
{
    const std::string text = sampleGroups("\n", 30) + "GEOM 1 1\n1 1 1\n0 0 0\n" + sampleGroups("\n", 30, 30);
    TempMesh mesh(text);
    Events one(ReadMode::Indexed, false);
    const Reading alone = readWith(mesh.path(), one, 0);
    int joins = 0;
    for (const std::uint64_t from : {text.size() / 3, text.size() / 2, text.size() - 300}) {
        for (const std::uint64_t stretch : {7, 100, 333}) {
            SCOPED_TRACE("split from " + std::to_string(from) + ", stretches of " + std::to_string(stretch));
            Events sink(ReadMode::Indexed, false);
            sink.splits();
            mesh::VertexTable table(100);
            mesh::MeshGroupReader reader(&table);
            reader.setBlockSize(64);
            reader.setSplit(1, from);
            reader.setParseAhead(mesh::MeshGroupReader::ReadAhead::Always, stretch);
            const auto fault = reader.read(mesh.path(), sink);
            EXPECT_FALSE(fault);
            EXPECT_GT(reader.parsedAhead(), 0);
            EXPECT_EQ(sink.events, alone.events);
            joins += sink.joins;
        }
    }
    EXPECT_EQ(joins, 9);
}

} // namespace
