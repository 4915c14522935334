#include "mesh/mesh_reader.h"

#include "mesh/line_reader.h"
#include "mesh/number_field.h"
#include "mesh/split_balance.h"
#include "mesh/text_source.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace mesh {
namespace {

constexpr std::string_view kHeaderTag = "GEOM ";
constexpr std::size_t kQuotedChars = 40;

struct Fault {
    std::int64_t line;
    std::string message;
};

struct Stopped {};

[[noreturn]] void fail(std::int64_t line, const std::string& what)
{
    throw Fault{line, "Line " + std::to_string(line) + ": " + what};
}

// The offending text as the message shows it: control bytes spelled out, long
// text cut, so a binary file still gives a readable message.
std::string quote(std::string_view text)
{
    std::string out = "\"";
    std::size_t shown = 0;
    for (const char ch : text) {
        if (shown++ == kQuotedChars) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

struct FieldKind {
    const char* name;  // "the vertex count"
    const char* range; // what fits, for the out-of-range message
};

constexpr FieldKind kVertexCount16{"the vertex count", "-32768 to 32767"};
constexpr FieldKind kVertexCount32{"the vertex count", "-2147483648 to 2147483647"};
constexpr FieldKind kTriangleCount{"the triangle count", "-32768 to 32767"};
constexpr FieldKind kCoordinate[3] = {{"the X coordinate", "a single-precision number"},
                                      {"the Y coordinate", "a single-precision number"},
                                      {"the Z coordinate", "a single-precision number"}};
constexpr FieldKind kVertexNumber[3] = {{"vertex number a", "-32768 to 32767"},
                                        {"vertex number b", "-32768 to 32767"},
                                        {"vertex number c", "-32768 to 32767"}};

[[noreturn]] void reportField(FieldStatus status, std::string_view text, std::int64_t line, const FieldKind& kind)
{
    switch (status) {
    case FieldStatus::Ok:
        break;
    case FieldStatus::Empty:
        fail(line, std::string(kind.name) + " is missing (an empty field).");
    case FieldStatus::NotANumber:
        fail(line, quote(text) + " is not a number; expected " + kind.name + ".");
    case FieldStatus::NotWhole:
        fail(line, quote(text) + " is not a whole number; expected " + kind.name + ".");
    case FieldStatus::OutOfRange:
        fail(line, quote(text) + " is out of range for " + kind.name + " (" + kind.range + ").");
    case FieldStatus::NotFinite:
        fail(line, quote(text) + " is not a finite number; expected " + kind.name + ".");
    }
    fail(line, quote(text) + " could not be read.");
}

inline void check(FieldStatus status, std::string_view text, std::int64_t line, const FieldKind& kind)
{
    if (status != FieldStatus::Ok) [[unlikely]]
        reportField(status, text, line, kind);
}

// Fields are a few characters long: a plain loop beats a search call.
inline std::size_t blankIn(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] != ' ')
        ++i;
    return i;
}

// Splits off the text before the next blank; false when there is no blank.
inline bool takeField(std::string_view& rest, std::string_view& field)
{
    const std::size_t blank = blankIn(rest);
    if (blank == rest.size())
        return false;
    field = rest.substr(0, blank);
    rest.remove_prefix(blank + 1);
    return true;
}

} // namespace

// Where this thread may hand the rest of the file to a later part read on
// another thread: the header item at `offset`, met between groups.
struct Handoff {
    std::uint64_t offset;
    std::function<bool()> take; // true when the later part was joined
};

namespace {

class Scan {
public:
    Scan(LineReader& lines, const TextSource& text, MeshSink& sink, VertexTable* table, const Handoff* handoff)
        : lines_(lines), text_(text), sink_(sink), table_(table), handoff_(handoff)
    {
    }

    void run()
    {
        Item item;
        std::int64_t ordinal = 0;
        while (lines_.next(item)) {
            if (!item.text.starts_with(kHeaderTag))
                continue;
            // Offsets are the file's own only while its bytes pass as they are.
            if (handoff_ && !item.truncated && text_.passesBytes() &&
                lines_.offsetOf(item) == handoff_->offset && handoff_->take())
                return;
            GroupHeader header;
            header.text = item.text;
            header.ordinal = ordinal++;
            header.line = item.line;
            readGroup(header, item.truncated);
        }
    }

private:
    void readGroup(GroupHeader& header, bool truncated)
    {
        const ReadMode mode = mode_ = sink_.chooseMode(header);
        if (mode == ReadMode::Pass) {
            sink_.groupStarted(header);
            return;
        }
        const std::string_view rest = header.text.substr(kHeaderTag.size());
        if (mode == ReadMode::Points) {
            const std::size_t blank = blankIn(rest);
            if (truncated && blank == rest.size())
                tooLong(header.line);
            const std::string_view count = rest.substr(0, blank);
            check(parseInt32(count, header.vertexCount), count, header.line, kVertexCount32);
            sink_.groupStarted(header);
            readPoints(header);
            return;
        }
        readCounts(header, rest, truncated);
        if (mode == ReadMode::Wireframe || mode == ReadMode::Triangles || mode == ReadMode::Indexed) {
            const std::size_t capacity = table_ ? table_->capacity() : 0;
            if (header.vertexCount > 0 && static_cast<std::size_t>(header.vertexCount) > capacity)
                fail(header.line, "the group has " + std::to_string(header.vertexCount) +
                                      " vertices, more than the " + std::to_string(capacity) +
                                      " that the vertex table holds.");
            sink_.groupStarted(header);
            if (mode == ReadMode::Triangles)
                readTriangles(header);
            else if (mode == ReadMode::Indexed)
                readWireframe<true>(header);
            else
                readWireframe<false>(header);
            return;
        }
        sink_.groupStarted(header);
        Item item;
        const std::int64_t items = std::int64_t{std::max(header.vertexCount, 0)} + std::max(header.triangleCount, 0);
        for (std::int64_t i = 0; i < items; ++i)
            nextGroupItem(header, item);
    }

    void readCounts(GroupHeader& header, std::string_view rest, bool truncated)
    {
        std::string_view count;
        const bool split = takeField(rest, count);
        const int end = split ? FindFieldEnd(rest) : 0;
        if (truncated && end == 0)
            tooLong(header.line);
        if (!split)
            fail(header.line, quote(header.text) +
                                  " has no triangle count; a header reads \"GEOM <vertices> <triangles>\".");
        std::int16_t vertices = 0, triangles = 0;
        check(parseInt16(count, vertices), count, header.line, kVertexCount16);
        const std::string_view tail = end == 0 ? rest : rest.substr(0, static_cast<std::size_t>(end - 1));
        check(parseInt16(tail, triangles), tail, header.line, kTriangleCount);
        header.vertexCount = vertices;
        header.triangleCount = triangles;
    }

    void readPoints(const GroupHeader& header)
    {
        Item item;
        for (std::int32_t i = 0; i < header.vertexCount; ++i) {
            nextGroupItem(header, item);
            Vertex v;
            parseVertex(item, v);
            sink_.vertex(v);
        }
    }

    // The group's vertices into the table, each also handed on when asked.
    template <bool HandOn> void readTable(const GroupHeader& header)
    {
        VertexTable& table = *table_;
        Item item;
        for (std::int32_t i = 0; i < header.vertexCount; ++i) {
            nextGroupItem(header, item);
            Vertex& entry = table[static_cast<std::size_t>(i)];
            parseVertex(item, entry);
            if constexpr (HandOn)
                sink_.tableVertex(static_cast<std::size_t>(i), entry);
        }
    }

    template <bool Indexed> void readWireframe(const GroupHeader& header)
    {
        readTable<Indexed>(header);
        VertexTable& table = *table_;
        Item item;
        for (std::int32_t i = 0; i < header.triangleCount; ++i) {
            nextGroupItem(header, item);
            std::size_t a, b;
            if (!(!item.truncated && shortTriangle(item.text, table.capacity(), a, b)) &&
                !plainTriangle(item.text, table.capacity(), a, b)) {
                std::string_view rest = item.text, aText, bText;
                if (!takeField(rest, aText) || !takeField(rest, bText)) {
                    if (item.truncated)
                        tooLong(item.line);
                    fail(item.line, quote(item.text) + " has too few fields; a triangle reads \"a b c\".");
                }
                a = vertexNumber(aText, item.line, kVertexNumber[0], table.capacity());
                b = vertexNumber(bText, item.line, kVertexNumber[1], table.capacity());
            }
            if constexpr (Indexed)
                sink_.edge(a, b);
            else
                sink_.triangle(table[a], table[b]);
        }
    }

    void readTriangles(const GroupHeader& header)
    {
        readTable<true>(header);
        const VertexTable& table = *table_;
        Item item;
        for (std::int32_t i = 0; i < header.triangleCount; ++i) {
            nextGroupItem(header, item);
            std::string_view rest = item.text, aText, bText;
            const bool split = takeField(rest, aText) && takeField(rest, bText);
            const std::size_t blank = blankIn(rest);
            if (item.truncated && (!split || blank == rest.size()))
                tooLong(item.line);
            const std::string_view cText = rest.substr(0, blank);
            if (!split || cText.empty())
                fail(item.line, quote(item.text) + " has too few fields; a triangle reads \"a b c\".");
            const std::size_t a = vertexNumber(aText, item.line, kVertexNumber[0], table.capacity());
            const std::size_t b = vertexNumber(bText, item.line, kVertexNumber[1], table.capacity());
            const std::size_t c = vertexNumber(cText, item.line, kVertexNumber[2], table.capacity());
            sink_.fullTriangle(a, b, c);
        }
    }

    static std::size_t vertexNumber(std::string_view text, std::int64_t line, const FieldKind& kind, std::size_t capacity)
    {
        std::int16_t number = 0;
        check(parseInt16(text, number), text, line, kind);
        if (number < 0 || static_cast<std::size_t>(number) >= capacity)
            fail(line, std::string(kind.name) + " " + std::to_string(number) +
                           " is outside the vertex table (0 to " + std::to_string(capacity - 1) + ").");
        return static_cast<std::size_t>(number);
    }

    // The plain form "X Y Z[ ...]" of a whole line read in one pass; anything
    // else goes the general way, which gives the same numbers or names the fault.
    static bool plainVertex(std::string_view text, bool truncated, Vertex& v)
    {
        if (truncated)
            return false;
        const char* end = text.data() + text.size();
        const char* p = scanTerminatedFloat(text.data(), v.x);
        if (!p || p >= end || *p != ' ')
            return false;
        p = scanTerminatedFloat(p + 1, v.y);
        if (!p || p >= end || *p != ' ')
            return false;
        p = scanTerminatedFloat(p + 1, v.z);
        return p && (p == end || (p < end && *p == ' '));
    }

    // The commonest triangle, "a b c..." with a and b of one to five digits,
    // on a whole line: the digit loops stop on the blank or line end that
    // follows the numbers, with no check of the line's length on the way.
    // Takes what plainTriangle takes of such items, with the same result.
    static bool shortTriangle(std::string_view text, std::size_t capacity, std::size_t& a, std::size_t& b)
    {
        const char* p = text.data();
        const char* const end = p + text.size();
        const char* first = p;
        std::uint32_t aNumber = 0, bNumber = 0; // more than five digits may wrap: refused below
        for (unsigned digit; (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
            aNumber = aNumber * 10 + digit;
        if (p == first || p - first > 5 || p >= end || *p != ' ')
            return false;
        first = ++p;
        for (unsigned digit; (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
            bNumber = bNumber * 10 + digit;
        if (p == first || p - first > 5 || p + 1 >= end || *p != ' ')
            return false;
        if (aNumber >= capacity || bNumber >= capacity || aNumber > INT16_MAX || bNumber > INT16_MAX)
            return false;
        a = aNumber;
        b = bNumber;
        return true;
    }

    // The plain form "a b c..." with a and b inside the table.
    static bool plainTriangle(std::string_view text, std::size_t capacity, std::size_t& a, std::size_t& b)
    {
        const char* end = text.data() + text.size();
        std::int32_t first, second;
        const char* p = scanPlainInt(text.data(), end, first);
        if (!p || p == end || *p != ' ')
            return false;
        p = scanPlainInt(p + 1, end, second);
        if (!p || p == end || *p != ' ' || p + 1 == end)
            return false;
        if (first < 0 || second < 0 || std::size_t(first) >= capacity || std::size_t(second) >= capacity ||
            first > INT16_MAX || second > INT16_MAX)
            return false;
        a = static_cast<std::size_t>(first);
        b = static_cast<std::size_t>(second);
        return true;
    }

    // Writes straight into its target: returning the struct made GCC reload it
    // across three separate stores, which stalls on store forwarding.
    [[gnu::always_inline]] static void parseVertex(const Item& item, Vertex& v)
    {
        if (!plainVertex(item.text, item.truncated, v)) [[unlikely]]
            parseOtherVertex(item, v);
    }

    [[gnu::noinline]] static void parseOtherVertex(const Item& item, Vertex& v)
    {
        std::string_view rest = item.text, x, y;
        const bool split = takeField(rest, x) && takeField(rest, y);
        const std::size_t blank = blankIn(rest);
        // A field that runs to the end of a cut line may go on past the cut.
        if (item.truncated && (!split || blank == rest.size()))
            tooLong(item.line);
        if (!split)
            fail(item.line, quote(item.text) + " has too few fields; a vertex reads \"X Y Z\".");
        const std::string_view z = rest.substr(0, blank);
        check(parseFloat(x, v.x), x, item.line, kCoordinate[0]);
        check(parseFloat(y, v.y), y, item.line, kCoordinate[1]);
        check(parseFloat(z, v.z), z, item.line, kCoordinate[2]);
    }

    // Items of a group are counted off by its header, whatever they hold.
    // Inlined into the item loops; the faults are kept out of the way.
    [[gnu::always_inline]] void nextGroupItem(const GroupHeader& header, Item& item)
    {
        if (!lines_.next(item)) [[unlikely]]
            endsInside(header);
    }

    [[noreturn, gnu::cold, gnu::noinline]] void endsInside(const GroupHeader& header) const
    {
        std::string announced = std::to_string(header.vertexCount) + " vertices";
        if (mode_ != ReadMode::Points)
            announced += " and " + std::to_string(header.triangleCount) + " triangles";
        fail(lines_.linesRead(), "the file ends inside the group of line " + std::to_string(header.line) +
                                     ", which announces " + announced + ".");
    }

    [[noreturn, gnu::cold, gnu::noinline]] static void tooLong(std::int64_t line)
    {
        fail(line, "the line is longer than " + std::to_string(LineReader::kMaxItemLength) +
                       " characters before the fields it needs end.");
    }

    LineReader& lines_;
    const TextSource& text_;
    MeshSink& sink_;
    VertexTable* table_;
    const Handoff* handoff_;
    ReadMode mode_ = ReadMode::Pass;
};

} // namespace

ReadFault cannotOpen(const std::string& path, const std::string& reason)
{
    return ReadFault{0, "Cannot open \"" + path + "\": " + reason + "."};
}

ReadFault holdsNoGroup(const std::string& path)
{
    return ReadFault{0, "\"" + path + "\" holds no mesh: no line begins with \"GEOM \"."};
}

std::optional<ReadFault> findFirstGroup(const std::string& path, bool& found)
{
    class FirstHeader : public MeshSink {
    public:
        explicit FirstHeader(bool& found) : found_(found) {}
        ReadMode chooseMode(const GroupHeader&) override
        {
            found_ = true;
            return ReadMode::Pass;
        }

    private:
        bool& found_;
    };
    found = false;
    FirstHeader sink(found);
    MeshGroupReader reader;
    reader.setStopCheck([&found] { return found; });
    std::optional<ReadFault> fault = reader.read(path, sink);
    if (fault && fault->stopped)
        fault.reset();
    return fault;
}

int FindFieldEnd(std::string_view text)
{
    const auto position = [&](char c) -> int {
        const std::size_t at = text.find(c);
        return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
    };
    int end = position(' ');
    for (const char c : {'\t', ';'}) {
        const int at = position(c);
        if (at != 0 && (end == 0 || at < end))
            end = at;
    }
    return end;
}

namespace {

class StoppableSource : public ByteSource {
public:
    StoppableSource(ByteSource& source, const std::function<bool()>& stop) : source_(source), stop_(stop) {}
    std::size_t read(char* into, std::size_t size) override
    {
        if (stop_())
            throw Stopped{};
        return source_.read(into, size);
    }

private:
    ByteSource& source_;
    const std::function<bool()>& stop_;
};

class PrefixSource : public ByteSource {
public:
    PrefixSource(ByteSource& source, std::uint64_t limit) : source_(source), left_(limit) {}

    std::size_t read(char* into, std::size_t size) override
    {
        if (left_ == 0) {
            char probe;
            cut_ = cut_ || source_.read(&probe, 1) != 0;
            return 0;
        }
        const std::size_t got = source_.read(into, static_cast<std::size_t>(std::min<std::uint64_t>(size, left_)));
        left_ -= got;
        return got;
    }
    bool cut() const { return cut_; }

private:
    ByteSource& source_;
    std::uint64_t left_;
    bool cut_ = false;
};

} // namespace

namespace {

// Where a later part may begin: the first line from `from` on that starts
// with the header tag right after a line feed and ends within a few hundred
// bytes (or at the file's end), so that both threads see it as the same whole
// item. Looks no further than a few megabytes.
std::optional<std::uint64_t> findSplit(const FileSource& file, std::uint64_t from)
{
    constexpr std::size_t kWindow = std::size_t{1} << 16, kShortLine = 256, kKept = kShortLine + 8;
    constexpr std::uint64_t kSearch = std::uint64_t{4} << 20;
    FileSource window;
    if (!window.share(file, from))
        return std::nullopt;
    std::vector<char> buffer(kWindow);
    std::uint64_t base = from; // the file offset of buffer[0]
    std::size_t have = 0;
    bool atEnd = false;
    while (base - from < kSearch) {
        const std::size_t got = window.read(buffer.data() + have, kWindow - have);
        atEnd = got == 0;
        have += got;
        const char* const data = buffer.data();
        for (std::size_t at = 0;;) {
            const auto* feed = static_cast<const char*>(std::memchr(data + at, '\n', have - at));
            if (!feed)
                break;
            const std::size_t start = static_cast<std::size_t>(feed - data) + 1;
            const std::size_t ahead = std::min(kShortLine, have - start);
            if (ahead < kShortLine && !atEnd)
                break; // judged once more bytes are in
            at = start;
            if (ahead < kHeaderTag.size() || std::memcmp(data + start, kHeaderTag.data(), kHeaderTag.size()) != 0)
                continue;
            const std::string_view line(data + start, ahead);
            if (ahead < kShortLine || line.find_first_of("\r\n") != std::string_view::npos)
                return base + start;
        }
        if (atEnd)
            return std::nullopt;
        const std::size_t kept = std::min(have, kKept);
        std::memmove(buffer.data(), buffer.data() + have - kept, kept);
        base += have - kept;
        have = kept;
    }
    return std::nullopt;
}

// The later part of a split read, read on its own thread into its own sink
// and vertex table, from the header at the split to the file's end.
class LaterRead {
public:
    LaterRead(const FileSource& file, std::uint64_t offset, std::size_t capacity, std::unique_ptr<MeshSink> sink)
        : sink_(std::move(sink)), table_(capacity)
    {
        if (!source_.share(file, offset))
            throw SourceError{"no file descriptor"};
        thread_ = std::thread([this] { run(); });
    }
    ~LaterRead()
    {
        cancel_ = true;
        thread_.join();
    }
    LaterRead(const LaterRead&) = delete;
    LaterRead& operator=(const LaterRead&) = delete;

    // Waits at most `wait`; true once the later part's read has ended.
    bool ended(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        return doneSignal_.wait_for(lock, wait, [this] { return done_; });
    }
    // Once ended: whether it read to the end without a fault and may be joined.
    bool complete() const { return complete_; }
    // Once ended: how long its read took.
    double readMs() const { return readMs_; }
    MeshSink& sink() { return *sink_; }

private:
    void run()
    {
        const auto started = std::chrono::steady_clock::now();
        bool complete = false;
        try {
            MeshGroupReader reader(table_.capacity() > 0 ? &table_ : nullptr);
            reader.setSplit(0);
            reader.setStopCheck([this] { return cancel_.load(std::memory_order_relaxed) || sink_->abandoned(); });
            complete = !reader.read(source_, {}, *sink_) && !sink_->abandoned();
        } catch (...) {
            // Whatever went wrong, the reading thread reads this part itself.
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        std::lock_guard lock(mutex_);
        complete_ = complete;
        readMs_ = took.count();
        done_ = true;
        doneSignal_.notify_all();
    }

    FileSource source_;
    std::unique_ptr<MeshSink> sink_;
    VertexTable table_;
    std::atomic<bool> cancel_ = false;
    std::mutex mutex_;
    std::condition_variable doneSignal_;
    bool done_ = false;
    bool complete_ = false;
    double readMs_ = 0;
    std::thread thread_;
};

} // namespace

std::optional<ReadFault> MeshGroupReader::read(const std::string& path, MeshSink& sink)
{
    const auto started = std::chrono::steady_clock::now();
    FileSource file;
    std::string reason;
    if (!file.open(path, reason))
        return cannotOpen(path, reason);
    std::unique_ptr<LaterRead> later;
    std::optional<std::uint64_t> split;
    if (splitFrom_ != 0 && file.size() >= splitFrom_) {
        std::uint64_t from = searchFrom_;
        if (from == kFromMiddle)
            from = balance_ ? static_cast<std::uint64_t>(balance_->firstShare(path, file.size()) *
                                                         static_cast<double>(file.size()))
                            : file.size() / 2;
        split = findSplit(file, from);
    }
    if (split) {
        try {
            if (std::unique_ptr<MeshSink> laterSink = sink.laterPart())
                later = std::make_unique<LaterRead>(file, *split, table_ ? table_->capacity() : 0,
                                                    std::move(laterSink));
        } catch (...) {
            // No memory, thread or descriptor to be had: one thread reads it all.
        }
    }
    if (!later)
        return read(file, path, sink);
    const Handoff handoff{*split, [&] {
                              using namespace std::chrono_literals;
                              const std::chrono::duration<double, std::milli> reached =
                                  std::chrono::steady_clock::now() - started;
                              while (!later->ended(30ms))
                                  if (stopCheck_ && stopCheck_())
                                      throw Stopped{};
                              if (!later->complete())
                                  return false;
                              sink.joinLater(later->sink());
                              if (balance_)
                                  balance_->learn(path, file.size(),
                                                  static_cast<double>(*split) / static_cast<double>(file.size()),
                                                  reached.count(), later->readMs());
                              return true;
                          }};
    return readWith(file, path, sink, &handoff);
}

std::optional<ReadFault> MeshGroupReader::readPrefix(const std::string& path, MeshSink& sink,
                                                     std::uint64_t byteLimit, bool& cut)
{
    cut = false;
    FileSource file;
    std::string reason;
    if (!file.open(path, reason))
        return cannotOpen(path, reason);
    PrefixSource prefix(file, byteLimit);
    std::optional<ReadFault> fault = read(prefix, path, sink);
    cut = prefix.cut();
    return fault;
}

std::optional<ReadFault> MeshGroupReader::read(ByteSource& source, const std::string& name, MeshSink& sink)
{
    return readWith(source, name, sink, nullptr);
}

std::optional<ReadFault> MeshGroupReader::readWith(ByteSource& source, const std::string& name, MeshSink& sink,
                                                   const Handoff* handoff)
{
    std::optional<StoppableSource> stoppable;
    if (stopCheck_)
        stoppable.emplace(source, stopCheck_);
    TextSource text(stoppable ? static_cast<ByteSource&>(*stoppable) : source);
    LineReader lines(text, blockSize_ != 0 ? blockSize_ : LineReader::kBlockSize);
    try {
        Scan(lines, text, sink, table_, handoff).run();
    } catch (const Stopped&) {
        return ReadFault{lines.linesRead(), {}, true};
    } catch (const Fault& fault) {
        return ReadFault{fault.line, fault.message};
    } catch (const SourceError& error) {
        const std::int64_t line = lines.linesRead() + 1;
        return ReadFault{line, "Cannot read \"" + name + "\" at line " + std::to_string(line) + ": " +
                                   error.reason + "."};
    }
    return std::nullopt;
}

} // namespace mesh
