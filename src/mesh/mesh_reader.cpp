#include "mesh/mesh_reader.h"

#include "mesh/line_reader.h"
#include "mesh/number_field.h"
#include "mesh/parse_ahead.h"
#include "mesh/read_ahead.h"
#include "mesh/read_messages.h"
#include "mesh/split_read.h"
#include "mesh/text_source.h"
#include "threads/usable_cpus.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mesh {
namespace {

struct Fault {
    std::int64_t line;
    std::string message;
};

[[noreturn]] void fail(std::int64_t line, const std::string& what)
{
    throw Fault{line, "Line " + std::to_string(line) + ": " + what};
}

[[noreturn]] void reportField(FieldStatus status, std::string_view text, std::int64_t line, const FieldKind& kind)
{
    fail(line, fieldFault(status, text, kind));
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

// A worker's reads: small, as a stretch is.
constexpr std::size_t kStretchBlock = std::size_t{32} << 10;

} // namespace


namespace {

// Plain lines read straight from the buffer, one after another, on a pointer
// of their own; the line reader learns where they ended only before the next
// item it delivers (or when the run ends). Kept in the reader, the position
// made every line wait for the store of the one before.
class LineRun {
public:
    explicit LineRun(LineReader& lines) : lines_(lines), at_(lines.lineStart()) {}
    ~LineRun() { give(); }
    LineRun(const LineRun&) = delete;
    LineRun& operator=(const LineRun&) = delete;

    // Where the next line begins, or null where it must come through next().
    const char* at() const { return at_; }
    // The line from at() to the LF at `lf` has been read.
    void taken(const char* lf)
    {
        at_ = lf + 1;
        ++taken_;
    }
    // Before the reader's next(): it takes over the lines read.
    void give()
    {
        if (taken_ != 0)
            lines_.takeLines(at_, taken_);
        taken_ = 0;
    }
    // After it: the run goes on from where it left the reader.
    void resume() { at_ = lines_.lineStart(); }

private:
    LineReader& lines_;
    const char* at_;
    std::int64_t taken_ = 0;
};

// On a sink of any kind, or on a worker's Recorder, whose calls then inline
// into the reading loops and whose kept entries the vertices are read into.
template <typename Sink> class Scan {
public:
    Scan(LineReader& lines, const TextSource& text, Sink& sink, VertexTable* table, const Handoff* handoff)
        : lines_(lines), text_(text), sink_(sink), table_(table), handoff_(handoff)
    {
    }
    // Reading stops at the first header met between groups at `offset` or past it.
    void stopFrom(std::uint64_t offset) { stopFrom_ = offset; }
    // Reading stops where `ahead` takes over; `stop` is asked while it waits.
    void handOver(ParseAhead* ahead, const ParseAhead::StopCheck* stop)
    {
        ahead_ = ahead;
        stop_ = stop;
    }

    // Reads to the input's end (or the handoff), or up to a header met
    // between groups where reading stops: true then, with where.
    bool run(std::int64_t ordinal)
    {
        Item item;
        while (lines_.next(item)) {
            if (!item.text.starts_with(kHeaderTag)) {
                // No mode read this group's items: only headers matter, and
                // a header's item begins with its tag's first letter.
                lines_.skipLinesWithout(kHeaderTag[0]);
                continue;
            }
            // Offsets are the file's own only while its bytes pass as they are.
            std::uint64_t offset = 0;
            if (!item.truncated && text_.passesBytes()) {
                offset = lines_.offsetOf(item);
                if (handoff_ && offset == handoff_->offset && handoff_->take())
                    return false;
                if (offset >= stopFrom_ ||
                    (ahead_ && offset >= ahead_->nextFrom() && ahead_->takesOver(offset, *stop_))) {
                    stoppedAt_ = {offset, item.line - 1, ordinal};
                    return true;
                }
            }
            GroupHeader header;
            header.text = item.text;
            header.ordinal = ordinal++;
            header.line = item.line;
            header.offset = offset;
            readGroup(header, item.truncated);
        }
        return false;
    }
    const ReadPosition& stoppedAt() const { return stoppedAt_; }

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
        if (mode == ReadMode::Wireframe || mode == ReadMode::Triangles || mode == ReadMode::Indexed ||
            mode == ReadMode::Vertices) {
            const std::size_t capacity = table_ ? table_->capacity() : 0;
            if (header.vertexCount > 0 && static_cast<std::size_t>(header.vertexCount) > capacity)
                fail(header.line, "the group has " + std::to_string(header.vertexCount) +
                                      " vertices, more than the " + std::to_string(capacity) +
                                      " that the vertex table holds.");
            sink_.groupStarted(header);
            if (mode == ReadMode::Triangles)
                readTriangles(header);
            else if (mode == ReadMode::Vertices)
                readVerticesOnly(header);
            else if (mode == ReadMode::Indexed)
                readWireframe<true>(header);
            else
                readWireframe<false>(header);
            return;
        }
        sink_.groupStarted(header);
        skipGroupItems(header, std::int64_t{std::max(header.vertexCount, 0)} + std::max(header.triangleCount, 0));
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
        LineRun run(lines_);
        for (std::int32_t i = 0; i < header.vertexCount; ++i) {
            Vertex v;
            if (!plainVertexLine(run, v)) [[unlikely]] {
                nextGroupItem(header, item, run);
                parseVertex(item, v);
            }
            sink_.vertex(v);
        }
    }

    // The group's vertices into the table, each also handed on when asked.
    template <bool HandOn> void readTable(const GroupHeader& header)
    {
        VertexTable& table = *table_;
        Item item;
        LineRun run(lines_);
        for (std::int32_t i = 0; i < header.vertexCount; ++i) {
            Vertex& entry = entryFor(table, static_cast<std::size_t>(i));
            if (!plainVertexLine(run, entry)) [[unlikely]] {
                nextGroupItem(header, item, run);
                parseVertex(item, entry);
            }
            if constexpr (HandOn && !kKeeps)
                sink_.tableVertex(static_cast<std::size_t>(i), entry);
        }
    }

    // A sink that keeps the entries it is handed has them read straight into its own.
    static constexpr bool kKeeps = requires(Sink& sink) { sink.keptEntry(std::size_t{}); };
    Vertex& entryFor(VertexTable& table, std::size_t i)
    {
        if constexpr (kKeeps)
            return sink_.keptEntry(i);
        else
            return table[i];
    }

    template <bool Indexed> void readWireframe(const GroupHeader& header)
    {
        readTable<Indexed>(header);
        VertexTable& table = *table_;
        Item item;
        LineRun run(lines_);
        for (std::int32_t i = 0; i < header.triangleCount; ++i) {
            std::size_t numbers[2];
            if (plainTriangleLine<2>(run, table.capacity(), numbers)) [[likely]] {
                if constexpr (Indexed)
                    sink_.edge(numbers[0], numbers[1]);
                else
                    sink_.triangle(table[numbers[0]], table[numbers[1]]);
                continue;
            }
            nextGroupItem(header, item, run);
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
        LineRun run(lines_);
        for (std::int32_t i = 0; i < header.triangleCount; ++i) {
            std::size_t numbers[3];
            if (plainTriangleLine<3>(run, table.capacity(), numbers)) [[likely]] {
                sink_.fullTriangle(numbers[0], numbers[1], numbers[2]);
                continue;
            }
            nextGroupItem(header, item, run);
            if (shortFullTriangle(item, table.capacity(), numbers)) {
                sink_.fullTriangle(numbers[0], numbers[1], numbers[2]);
                continue;
            }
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

    void readVerticesOnly(const GroupHeader& header)
    {
        readTable<true>(header);
        skipGroupItems(header, header.triangleCount);
    }

    void skipGroupItems(const GroupHeader& header, std::int64_t count)
    {
        if (count > 0 && lines_.skipItems(count) < count)
            endsInside(header);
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

    // "a b c..." with three numbers of one to five digits inside the table,
    // on a whole line: what the general way takes of such items, with the
    // same numbers.
    static bool shortFullTriangle(const Item& item, std::size_t capacity, std::size_t (&numbers)[3])
    {
        if (item.truncated)
            return false;
        const char* p = item.text.data();
        const char* const end = p + item.text.size();
        for (int k = 0; k < 3; ++k) {
            const char* first = p;
            std::uint32_t number = 0;
            // The byte past a whole line's end is no digit: the loop needs no bound.
            for (unsigned digit; (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
                number = number * 10 + digit;
            if (p == first || p - first > 5 || number > INT16_MAX || number >= capacity)
                return false;
            // a and b end at a blank; c at the line's end or a blank before more.
            if (k < 2 ? p >= end || *p != ' ' : p != end && *p != ' ')
                return false;
            numbers[k] = number;
            ++p;
        }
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

    // The commonest lines are read straight from the line reader's buffer,
    // their ends found by the numbers' own scan instead of a search ahead:
    // "X Y Z" and "a b c" with nothing before or after and single blanks
    // between, ended by LF or CR LF (where only a and b are read, anything
    // after them that begins with no blank). They give what the general way
    // gives of them; anything else is left to it, unread.
    static const char* lineEndAt(const char* p)
    {
        if (*p == '\n')
            return p;
        return *p == '\r' && p[1] == '\n' ? p + 1 : nullptr;
    }

    // The first LF, CR or NUL (the data's end) of the 16 bytes at p, or p
    // itself when there is none.
    static const char* lineEndOrNul(const char* p)
    {
#if defined(__SSE2__)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                                          _mm_cmpeq_epi8(v, _mm_setzero_si128()));
        const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(ends));
        return hits != 0 ? p + __builtin_ctz(hits) : p;
#else
        for (int i = 0; i < 16; ++i)
            if (p[i] == '\n' || p[i] == '\r' || p[i] == '\0')
                return p + i;
        return p;
#endif
    }

    bool plainVertexLine(LineRun& run, Vertex& v)
    {
        const char* p = run.at();
        if (p == nullptr)
            return false;
        p = scanTerminatedFloat(p, v.x);
        if (p == nullptr || *p != ' ')
            return false;
        p = scanTerminatedFloat(p + 1, v.y);
        if (p == nullptr || *p != ' ')
            return false;
        p = scanTerminatedFloat(p + 1, v.z);
        const char* lf = p ? lineEndAt(p) : nullptr;
        if (lf == nullptr)
            return false;
        run.taken(lf);
        return true;
    }

    // One to five digits at p that make at most INT16_MAX: where they end,
    // or null. No number is longer, so the loop has a fixed length and the
    // compiler unrolls it: each digit is a load, a test and two additions,
    // with no pointer or count kept. The data's end is a NUL, no digit, so
    // no bound is needed.
    [[gnu::always_inline]] static const char* shortNumber(const char* p, std::size_t& value)
    {
        const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'}; };
        unsigned number = digit(p[0]);
        if (number > 9)
            return nullptr;
        for (int i = 1; i < 5; ++i) {
            const unsigned d = digit(p[i]);
            if (d > 9) {
                value = number;
                return p + i;
            }
            number = number * 10 + d;
        }
        if (digit(p[5]) <= 9 || number > INT16_MAX)
            return nullptr;
        value = number;
        return p + 5;
    }

    // The first `Used` numbers (two or three) of "a b c" inside the table.
    // When only two are used, c is whatever follows up to a line end within
    // 16 bytes, as the general way reads no more of it.
    template <int Used> bool plainTriangleLine(LineRun& run, std::size_t capacity, std::size_t (&numbers)[Used])
    {
        const char* p = run.at();
        if (p == nullptr)
            return false;
        for (int k = 0; k < Used; ++k) {
            const char* const end = shortNumber(p, numbers[k]);
            if (end == nullptr || numbers[k] >= capacity)
                return false;
            p = end;
            if (k < 2 && *p++ != ' ')
                return false;
        }
        if constexpr (Used == 2) {
            // c is not read, only its line's end looked for; a blank, tab,
            // line end or other control byte first is the general way's.
            if (static_cast<unsigned char>(*p) <= ' ')
                return false;
            // c is mostly a number, whose digits a loop steps over as fast as
            // the processor foresees it: the next line need not wait for a search.
            while (static_cast<unsigned>(static_cast<unsigned char>(*p)) - unsigned{'0'} <= 9)
                ++p;
            if (*p != '\n' && *p != '\r')
                p = lineEndOrNul(p);
        }
        const char* lf = lineEndAt(p);
        if (lf == nullptr)
            return false;
        run.taken(lf);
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
    [[gnu::always_inline]] void nextGroupItem(const GroupHeader& header, Item& item, LineRun& run)
    {
        run.give();
        nextGroupItem(header, item);
        run.resume();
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
    Sink& sink_;
    VertexTable* table_;
    const Handoff* handoff_;
    std::uint64_t stopFrom_ = ~std::uint64_t{0};
    ParseAhead* ahead_ = nullptr;
    const ParseAhead::StopCheck* stop_ = nullptr;
    ReadPosition stoppedAt_;
    ReadMode mode_ = ReadMode::Pass;
};

// A worker's sink: what the reading thread's sink is to receive, kept.
class Recorder final : public MeshSink {
public:
    Recorder(ReadMode mode, Stretch& into) : mode_(mode), into_(into) {}
    ReadMode chooseMode(const GroupHeader&) override { return mode_; }
    void groupStarted(const GroupHeader& header) override
    {
        closeGroup();
        const auto vertices = static_cast<std::size_t>(std::max(header.vertexCount, 0));
        const std::size_t numbers = mode_ == ReadMode::Points ? 0
                                    : static_cast<std::size_t>(std::max(header.triangleCount, 0)) *
                                          (mode_ == ReadMode::Triangles ? 3 : 2);
        into_.bytes += sizeof(Stretch::Group) + header.text.size() + vertices * sizeof(Vertex) +
                       numbers * sizeof(std::uint16_t);
        // A cut header has no offset to read on from; a stretch that holds
        // too much is the reading thread's.
        if (header.offset == 0 || into_.bytes > kMaxStretchRecord)
            throw TooMuch{};
        into_.groups.push_back({std::string(header.text), header.line, header.offset, header.vertexCount,
                                header.triangleCount, 0, 0});
        vertices_ = into_.vertices.grow(vertices);
        numbers_ = into_.numbers.grow(numbers);
    }
    // The table modes' vertices are read into these (Scan::entryFor).
    Vertex& keptEntry(std::size_t entry) { return vertices_[entry]; }
    void vertex(const Vertex& v) override
    {
        Vertex& kept = *vertices_++;
        kept.x = v.x;
        kept.y = v.y;
        kept.z = v.z;
    }
    void edge(std::size_t a, std::size_t b) override
    {
        numbers_[0] = static_cast<std::uint16_t>(a);
        numbers_[1] = static_cast<std::uint16_t>(b);
        numbers_ += 2;
    }
    void fullTriangle(std::size_t a, std::size_t b, std::size_t c) override
    {
        numbers_[0] = static_cast<std::uint16_t>(a);
        numbers_[1] = static_cast<std::uint16_t>(b);
        numbers_[2] = static_cast<std::uint16_t>(c);
        numbers_ += 3;
    }
    void closeGroup()
    {
        if (!into_.groups.empty()) {
            into_.groups.back().vertexEnd = into_.vertices.size();
            into_.groups.back().numberEnd = into_.numbers.size();
        }
    }

private:
    struct TooMuch {};
    ReadMode mode_;
    Stretch& into_;
    Vertex* vertices_ = nullptr;
    std::uint16_t* numbers_ = nullptr;
};

} // namespace

void readStretch(ByteSource& source, std::uint64_t start, std::uint64_t limit, ReadMode mode, VertexTable& table,
                 std::size_t block, Stretch& into)
{
    TextSource text(source);
    LineReader lines(text, block != 0 ? block : kStretchBlock);
    lines.resumeAt(0, start);
    Recorder recorder(mode, into);
    Scan<Recorder> scan(lines, text, recorder, &table, nullptr);
    scan.stopFrom(limit);
    if (scan.run(0)) {
        into.end = scan.stoppedAt().offset;
        into.lines = scan.stoppedAt().linesBefore;
    } else {
        into.atEnd = true;
        into.lines = lines.linesRead();
    }
    recorder.closeGroup();
}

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
    StoppableSource(ByteSource& source, const std::function<bool()>& stop, std::uint64_t unasked, std::uint64_t taken)
        : source_(source), stop_(stop), unasked_(unasked), taken_(taken)
    {
    }
    std::size_t read(char* into, std::size_t size) override
    {
        if (taken_ >= unasked_ && stop_())
            throw ReadStopped{};
        const std::size_t got = source_.read(into, size);
        taken_ += got;
        return got;
    }
    bool lends() const override { return source_.lends(); }
    LentBlock lend() override
    {
        if (taken_ >= unasked_ && stop_())
            throw ReadStopped{};
        const LentBlock block = source_.lend();
        taken_ += block.size;
        return block;
    }

private:
    ByteSource& source_;
    const std::function<bool()>& stop_;
    std::uint64_t unasked_, taken_;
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

std::optional<ReadFault> MeshGroupReader::read(const std::string& path, MeshSink& sink)
{
    FileSource file;
    std::string reason;
    if (!file.open(path, reason))
        return cannotOpen(path, reason);
    const std::unique_ptr<TwoPartRead> twoParts = TwoPartRead::start(
        file, path, sink,
        {splitFrom_, searchFrom_, balance_, table_ ? table_->capacity() : 0, stopCheck_, readsAhead(file.size()),
         parseAhead()});
    return readWith(file, path, sink, twoParts ? &twoParts->handoff() : nullptr, readsAhead(file.size()), &file);
}

std::optional<ReadFault> MeshGroupReader::readFile(FileSource& file, const std::string& name, MeshSink& sink)
{
    return readWith(file, name, sink, nullptr, readsAhead(file.size()), &file);
}

bool MeshGroupReader::parsesAhead(std::uint64_t size, const MeshSink& sink) const
{
    const std::optional<ReadMode> mode = sink.everyGroup();
    if (!mode)
        return false;
    switch (*mode) {
    case ReadMode::Points:
        break;
    case ReadMode::Wireframe:
    case ReadMode::Indexed:
    case ReadMode::Triangles:
        if (!table_)
            return false;
        break;
    default:
        return false; // the others deliver too little for another thread to be worth it
    }
    return pays(parseAhead_.use, size);
}

bool MeshGroupReader::readsAhead(std::uint64_t size) const
{
    return pays(readAhead_, size);
}

bool MeshGroupReader::pays(ReadAhead use, std::uint64_t size)
{
    switch (use) {
    case ReadAhead::Never:
        return false;
    case ReadAhead::Always:
        return true;
    case ReadAhead::WherePaid:
        break;
    }
    // Two parts and their two reading threads; on fewer CPUs the threads
    // would only take turns with the reading ones.
    static const bool enoughCpus = usableCpus() >= 4;
    return enoughCpus && size >= kReadAheadFrom;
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
    return readWith(source, name, sink, nullptr, false);
}

std::optional<ReadFault> MeshGroupReader::readWith(ByteSource& source, const std::string& name, MeshSink& sink,
                                                   const Handoff* handoff, bool ahead, FileSource* file)
{
    std::unique_ptr<ParseAhead> parse;
    std::uint64_t base = 0;
    if (file && parsesAhead(file->size(), sink)) {
        base = file->position();
        ParseAhead::Settings settings;
        settings.mode = *sink.everyGroup();
        settings.tableCapacity = table_ ? table_->capacity() : 0;
        if (parseAhead_.stretch != 0)
            settings.stretch = parseAhead_.stretch;
        // On fifteen CPUs: the two parts' reading threads and four workers each.
        static const int halfLessOne = static_cast<int>(usableCpus()) / 2 - 1;
        settings.workers = std::clamp(halfLessOne, 1, std::max(parseAhead_.mostWorkers, 1));
        settings.block = blockSize_;
        settings.end = handoff ? handoff->offset : file->size() - std::min(base, file->size());
        parse = ParseAhead::start(*file, settings);
    }
    parsedAhead_ = 0;
    const auto counted = [&](std::optional<ReadFault> fault) {
        parsedAhead_ = parse ? parse->replayed() : 0;
        return fault;
    };
    const ParseAhead::StopCheck stop = [this](std::uint64_t reached) {
        if (stopCheck_ && reached >= unasked_ && stopCheck_())
            throw ReadStopped{};
    };
    ReadPosition at;
    for (;;) {
        std::optional<ReadPosition> takeover;
        if (std::optional<ReadFault> fault =
                readSegment(source, name, sink, handoff, ahead, at, parse.get(), stop, takeover))
            return counted(fault);
        if (!takeover)
            return counted(std::nullopt);
        try {
            const ParseAhead::Outcome outcome = parse->replay(*takeover, sink, table_, stop, handoff);
            if (outcome.finished)
                return counted(std::nullopt);
            at = outcome.resume;
        } catch (const ReadStopped&) {
            return counted(ReadFault{takeover->linesBefore, {}, true});
        }
        file->seek(base + at.offset);
    }
}

// From `at` to the input's end, or to where `parse` takes over (`takeover`).
std::optional<ReadFault> MeshGroupReader::readSegment(ByteSource& source, const std::string& name, MeshSink& sink,
                                                      const Handoff* handoff, bool ahead, const ReadPosition& at,
                                                      ParseAhead* parse, const std::function<void(std::uint64_t)>& stop,
                                                      std::optional<ReadPosition>& takeover)
{
    // Below the stop check, which stays on this thread with everything it does.
    const std::unique_ptr<ReadAheadSource> early =
        ahead ? ReadAheadSource::start(source, blockSize_ != 0 ? blockSize_ : kReadAheadBlock) : nullptr;
    ByteSource& bottom = early ? static_cast<ByteSource&>(*early) : source;
    std::optional<StoppableSource> stoppable;
    if (stopCheck_)
        stoppable.emplace(bottom, stopCheck_, unasked_, at.offset);
    TextSource text(stoppable ? static_cast<ByteSource&>(*stoppable) : bottom);
    LineReader lines(text, blockSize_ != 0 ? blockSize_ : LineReader::kBlockSize);
    if (at.offset != 0)
        lines.resumeAt(at.linesBefore, at.offset);
    try {
        Scan<MeshSink> scan(lines, text, sink, table_, handoff);
        scan.handOver(parse, &stop);
        if (scan.run(at.ordinal))
            takeover = scan.stoppedAt();
    } catch (const ReadStopped&) {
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
