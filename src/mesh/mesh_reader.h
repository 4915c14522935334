// The one reader through which every command looks at a mesh file.
//
// A mesh file is a series of groups: a header item "GEOM <vertices> <triangles>",
// then that many vertex items "X Y Z" and that many triangle items "a b c",
// fields separated by single blanks. Items that do not begin with "GEOM " are
// dropped wherever the reader looks for a header. The command chooses, per
// header, how much of the group is read (ReadMode) and receives vertices and
// triangles as they are read: drawing follows reading, nothing is kept between
// runs, and memory stays bounded by one block buffer and the VertexTable.
//
// Every fault in the file (a field that is not a number or does not fit its
// width, too few fields, a vertex number outside the table, a group larger than
// the table, a file that ends inside a group, a file that cannot be read) ends
// the run with a ReadFault naming the line; what the sink received before stays
// received.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mesh {

// What every header item begins with.
inline constexpr std::string_view kHeaderTag = "GEOM ";

class ByteSource;
class FileSource;
struct Handoff;
class ParseAhead;
struct ReadPosition;
class SplitBalance;

enum class ReadMode {
    Pass,      // nothing of the group is read; its items meet the header scan
    Points,    // 32-bit vertex count; each vertex delivered; triangles left to the scan
    Wireframe, // both 16-bit counts; vertices into the VertexTable, each triangle delivered
    Skip,      // both 16-bit counts; the group's items read past unsplit
    Triangles, // as Wireframe, with every vertex and all three numbers of each triangle
               // delivered (for conversion; no drawing command reads the third)
    Indexed,   // as Wireframe, with every vertex and each triangle's a and b delivered as
               // table entries, so a sink can map each vertex once instead of per triangle
    Vertices,  // as Triangles, with the triangles read past unread: each item is counted,
               // its numbers are not checked
};

struct Vertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct GroupHeader {
    std::string_view text;   // the header item as read; valid during the call only
    std::int64_t ordinal = 0; // headers found before it in this run
    std::int64_t line = 0;
    std::uint64_t offset = 0; // where its item begins in the input; 0 for a cut line
    // As far as the mode reads them: Points reads the vertex count (32-bit),
    // Wireframe and Skip both counts (16-bit), Pass neither.
    std::int32_t vertexCount = 0;
    std::int32_t triangleCount = 0;
};

// Fixed-capacity vertices of the current group. Created zeroed once per run
// of a command and not cleared between groups: a group overwrites entries 0 to
// its vertex count - 1, so a higher vertex number reads an earlier group's
// vertex or (0, 0, 0).
class VertexTable {
public:
    // Zeroed by the allocator: a large table comes as fresh pages, which cost
    // nothing until a group writes them.
    explicit VertexTable(std::size_t capacity)
        : entries_(static_cast<Vertex*>(std::calloc(capacity, sizeof(Vertex)))), capacity_(capacity)
    {
        if (!entries_ && capacity != 0)
            throw std::bad_alloc();
    }
    std::size_t capacity() const { return capacity_; }
    Vertex& operator[](std::size_t i) { return entries_.get()[i]; }
    const Vertex& operator[](std::size_t i) const { return entries_.get()[i]; }

private:
    struct Free {
        void operator()(Vertex* p) const { std::free(p); }
    };
    std::unique_ptr<Vertex, Free> entries_;
    std::size_t capacity_;
};

class MeshSink {
public:
    virtual ~MeshSink() = default;
    // Called at each header before its counts are read.
    virtual ReadMode chooseMode(const GroupHeader& header) = 0;
    // The mode this sink chooses for every header, where that is known
    // before the first: lets the reader read groups ahead on other threads.
    // chooseMode is still asked at each header, in order, and should answer
    // it; where it does not, that group is read again from its header on
    // this thread, and chooseMode asked once more for it.
    virtual std::optional<ReadMode> everyGroup() const { return std::nullopt; }
    // Called after the mode has read the header's counts.
    virtual void groupStarted(const GroupHeader&) {}
    // Points mode: each vertex as soon as it is read.
    virtual void vertex(const Vertex&) {}
    // Wireframe mode: the table's entries for a triangle's a and b.
    virtual void triangle(const Vertex&, const Vertex&) {}
    // Triangles, Indexed and Vertices modes: each vertex with the table entry it fills;
    // then each triangle's three entries (Triangles) or its a and b (Indexed).
    virtual void tableVertex(std::size_t, const Vertex&) {}
    virtual void fullTriangle(std::size_t, std::size_t, std::size_t) {}
    virtual void edge(std::size_t, std::size_t) {}
    // Returns once everything delivered so far has had its effect: a sink that
    // hands work to other threads waits for them here. The reader never calls
    // it; whoever looks at the sink's results does.
    virtual void settle() {}

    // Reading on two threads. A sink that can take the file's groups from a
    // header in its later part on, fed on another thread while this sink is
    // fed the part before; null (the default) reads on one thread. Asked once,
    // before the first item. The later part numbers its headers and lines
    // afresh, so a sink that needs them offers none.
    virtual std::unique_ptr<MeshSink> laterPart() { return nullptr; }
    // Asked of a later part's sink: true once it could no longer be joined
    // (it would keep too much aside), so reading it may stop.
    virtual bool abandoned() const { return false; }
    // The later part was read from its header to the file's end without a
    // fault, and this sink has had everything before that header: it takes in
    // what the later part received, as if it had come here in file order.
    virtual void joinLater(MeshSink& later) { (void)later; }
};

struct ReadFault {
    std::int64_t line = 0; // 0 when the file could not be opened
    std::string message;   // complete sentence for the user, line included
    bool stopped = false;  // the user stopped the read; there is no message
};

// The fault for a file that cannot be opened, `reason` saying why.
ReadFault cannotOpen(const std::string& path, const std::string& reason);
// The fault for a file in which no line begins with "GEOM ": no mesh at all.
ReadFault holdsNoGroup(const std::string& path);

// Position (from 1) of the first blank, tab or semicolon in `text`, or 0 when
// it holds none: where a header's triangle count ends.
int FindFieldEnd(std::string_view text);

// Whether the file holds a group header, read no further than the block with
// the first one; a file that cannot be read gives its fault.
std::optional<ReadFault> findFirstGroup(const std::string& path, bool& found);

class MeshGroupReader {
public:
    // `table` serves the Wireframe mode and may be null for commands that never choose it.
    explicit MeshGroupReader(VertexTable* table = nullptr) : table_(table) {}

    std::optional<ReadFault> read(const std::string& path, MeshSink& sink);
    // `name` stands for the input in messages about failed reads.
    std::optional<ReadFault> read(ByteSource& source, const std::string& name, MeshSink& sink);
    // The same for a file this reader opened, which it may read ahead.
    std::optional<ReadFault> readFile(FileSource& file, const std::string& name, MeshSink& sink);
    // Reads no more than the first `byteLimit` bytes of the file, as if it
    // ended there; `cut` tells whether it held more.
    std::optional<ReadFault> readPrefix(const std::string& path, MeshSink& sink, std::uint64_t byteLimit, bool& cut);

    // Asked before each block of the file is read; true ends the read with a
    // stopped fault. It should answer quickly.
    // Not asked before the first `unasked` bytes have been read, so that a
    // file no larger is read whole whatever the check would say.
    void setStopCheck(std::function<bool()> check, std::uint64_t unasked = 0)
    {
        stopCheck_ = std::move(check);
        unasked_ = unasked;
    }
    // How much each read asks of the file; tests and fuzzing make it small.
    void setBlockSize(std::size_t size) { blockSize_ = size; }

    // A file of at least `minimumSize` bytes (0: none) whose sink offers a
    // later part is split at the first header line from `searchFrom` on (by
    // default the middle). The later part is read on another thread from there; this
    // thread reads up to it and, when it reaches it between groups and the
    // later part read to the end without a fault, joins it. Otherwise the
    // later part's work is dropped and this thread reads on alone, so faults,
    // their lines and what was delivered before them are as on one thread.
    // Only whole-file reads of UTF-8 text are split.
    static constexpr std::uint64_t kSplitFrom = std::uint64_t{4} << 20;
    static constexpr std::uint64_t kFromMiddle = ~std::uint64_t{0};
    void setSplit(std::uint64_t minimumSize, std::uint64_t searchFrom = kFromMiddle)
    {
        splitFrom_ = minimumSize;
        searchFrom_ = searchFrom;
    }
    // Searches from the cut that `balance` learnt for the file instead of the
    // middle, and teaches it this read's timing. Null: the middle.
    void setSplitBalance(SplitBalance* balance) { balance_ = balance; }

    // A file of at least kReadAheadFrom bytes is read on a thread of its own
    // a few blocks ahead of the reading (of each part), where the process
    // may use four CPUs or more; what is read is the same either way.
    enum class ReadAhead { WherePaid, Never, Always };
    static constexpr std::uint64_t kReadAheadFrom = std::uint64_t{2} << 20;
    static constexpr std::size_t kReadAheadBlock = std::size_t{256} << 10;
    void setReadAhead(ReadAhead use) { readAhead_ = use; }

    // Where the sink names Points or a table mode for every group (everyGroup), a
    // file read ahead is also parsed ahead, stretch by stretch, on other
    // threads (see parse_ahead.h); the reading thread hands the sink what
    // they read, in file order. What the sink receives, the faults and their
    // lines are the same either way. `stretch` 0: the usual size. Each part
    // has up to `mostWorkers` workers, half the CPUs the process may use
    // less one: a command's reading threads draw as well, and more workers
    // only took turns with them; a read that only fills arrays may ask more.
    static constexpr int kAheadWorkers = 4;
    struct ParseAheadSettings {
        ReadAhead use = ReadAhead::WherePaid;
        std::uint64_t stretch = 0;
        int mostWorkers = kAheadWorkers;
    };
    void setParseAhead(ReadAhead use, std::uint64_t stretch = 0, int mostWorkers = kAheadWorkers)
    {
        parseAhead_ = {use, stretch, mostWorkers};
    }
    const ParseAheadSettings& parseAhead() const { return parseAhead_; }
    // How many stretches the last read took from other threads.
    std::int64_t parsedAhead() const { return parsedAhead_; }

private:
    std::optional<ReadFault> readWith(ByteSource& source, const std::string& name, MeshSink& sink,
                                      const Handoff* handoff, bool ahead, FileSource* file = nullptr);
    std::optional<ReadFault> readSegment(ByteSource& source, const std::string& name, MeshSink& sink,
                                         const Handoff* handoff, bool ahead, const ReadPosition& at,
                                         ParseAhead* parse, const std::function<void(std::uint64_t)>& stop,
                                         std::optional<ReadPosition>& takeover);
    bool readsAhead(std::uint64_t size) const;
    static bool pays(ReadAhead use, std::uint64_t size);
    bool parsesAhead(std::uint64_t size, const MeshSink& sink) const;

    VertexTable* table_;
    std::function<bool()> stopCheck_;
    std::uint64_t unasked_ = 0;
    std::size_t blockSize_ = 0; // 0: the line reader's own
    std::uint64_t splitFrom_ = kSplitFrom;
    std::uint64_t searchFrom_ = kFromMiddle;
    SplitBalance* balance_ = nullptr;
    ReadAhead readAhead_ = ReadAhead::WherePaid;
    ParseAheadSettings parseAhead_;
    std::int64_t parsedAhead_ = 0;
};

} // namespace mesh
