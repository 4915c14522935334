// Runs arbitrary bytes through the reader and checks what it reads, not only
// that it survives:
// - differential: the whole input read from memory, read again through the
//   real file source in small blocks (so block ends fall everywhere), and
//   again in pieces of varying size, read ahead on another thread or not,
//   and again with the portable scans in place of the processor's vector
//   ones, and parsed ahead on other threads, must give the same groups,
//   vertices, segments and fault;
// - every fault names a line of the input;
// - segments drawn at any magnitude match a plain rational reference within
//   the one-pixel rule, and never write outside their picture;
// - the group list's entries stay within their bounds and show no control
//   or reordering character.
// Nothing read is kept from one input to the next, so an artifact reproduces alone.
//
// The parameters come from the end of the input (FuzzedDataProvider), so a
// plain mesh file is a good seed as it stands.

#include "group_assistant/group_entries.h"
#include "mesh/line_reader.h"
#include "mesh/mesh_reader.h"
#include "mesh/read_ahead.h"
#include "mesh/scan_level.h"
#include "render/oblique.h"
#include "render/panel_mapping.h"
#include "render/raster.h"
#include "support/segment_reference.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t kBack = 0x11223344, kInk = 0xFF000000;

[[noreturn]] void failure(const char* what)
{
    std::fprintf(stderr, "reader_fuzzer: %s\n", what);
    std::abort();
}

// A picture with a guard band that must stay untouched.
struct GuardedPicture {
    static constexpr int kGuard = 4;
    int width, height;
    std::vector<std::uint32_t> memory;

    GuardedPicture(int w, int h) : width(w), height(h), memory(std::size_t(w + 2 * kGuard) * (h + 2 * kGuard), kBack)
    {
    }
    raster::PixelBuffer buffer()
    {
        const std::ptrdiff_t stride = width + 2 * kGuard;
        return {memory.data() + kGuard * stride + kGuard, width, height, stride};
    }
    std::uint32_t at(int x, int y) const
    {
        return memory[std::size_t(y + kGuard) * (width + 2 * kGuard) + std::size_t(x + kGuard)];
    }
    void checkGuard() const
    {
        for (int y = -kGuard; y < height + kGuard; ++y)
            for (int x = -kGuard; x < width + kGuard; ++x)
                if ((x < 0 || y < 0 || x >= width || y >= height) && at(x, y) != kBack)
                    failure("a write outside the picture");
    }
};

// Everything the reader hands a command, in order, with the values bit for bit.
class RecordingSink : public mesh::MeshSink {
public:
    explicit RecordingSink(const std::vector<mesh::ReadMode>& modes) : modes_(modes) {}
    mesh::ReadMode chooseMode(const mesh::GroupHeader& header) override
    {
        if (header.text.substr(0, 5) != "GEOM ")
            failure("a header that does not begin with GEOM");
        record('H', header.text);
        return modes_[static_cast<std::size_t>(header.ordinal) % modes_.size()];
    }
    void groupStarted(const mesh::GroupHeader& header) override
    {
        const std::int64_t values[] = {header.ordinal, header.line, header.vertexCount, header.triangleCount};
        record('G', std::string_view(reinterpret_cast<const char*>(values), sizeof values));
    }
    void vertex(const mesh::Vertex& v) override
    {
        record('V', std::string_view(reinterpret_cast<const char*>(&v), sizeof v));
        if (onVertex)
            onVertex(v);
    }
    void triangle(const mesh::Vertex& a, const mesh::Vertex& b) override
    {
        const mesh::Vertex both[] = {a, b};
        record('T', std::string_view(reinterpret_cast<const char*>(both), sizeof both));
        if (onTriangle)
            onTriangle(a, b);
    }
    void tableVertex(std::size_t slot, const mesh::Vertex& v) override
    {
        const std::size_t values[] = {slot};
        record('S', std::string_view(reinterpret_cast<const char*>(values), sizeof values));
        record('V', std::string_view(reinterpret_cast<const char*>(&v), sizeof v));
    }
    void fullTriangle(std::size_t a, std::size_t b, std::size_t c) override
    {
        const std::size_t values[] = {a, b, c};
        record('F', std::string_view(reinterpret_cast<const char*>(values), sizeof values));
    }
    void edge(std::size_t a, std::size_t b) override
    {
        const std::size_t values[] = {a, b};
        record('E', std::string_view(reinterpret_cast<const char*>(values), sizeof values));
    }
    std::string events;
    std::function<void(const mesh::Vertex&)> onVertex;
    std::function<void(const mesh::Vertex&, const mesh::Vertex&)> onTriangle;

private:
    void record(char kind, std::string_view bytes)
    {
        events += kind;
        events += std::to_string(bytes.size());
        events += ':';
        events.append(bytes);
    }
    const std::vector<mesh::ReadMode>& modes_;
};

// For reads in two parts: one mode for every group, as the commands that
// split use, and nothing a later part numbers afresh (ordinals, lines).
class PartRecorder : public mesh::MeshSink {
public:
    PartRecorder(mesh::ReadMode mode, std::size_t giveUpAfter) : mode_(mode), giveUpAfter_(giveUpAfter) {}
    mesh::ReadMode chooseMode(const mesh::GroupHeader& header) override
    {
        events += "H" + std::string(header.text);
        return mode_;
    }
    void groupStarted(const mesh::GroupHeader& header) override
    {
        events += "G" + std::to_string(header.vertexCount) + "/" + std::to_string(header.triangleCount);
    }
    void vertex(const mesh::Vertex& v) override { events.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void tableVertex(std::size_t slot, const mesh::Vertex& v) override
    {
        events += "S" + std::to_string(slot);
        events.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void edge(std::size_t a, std::size_t b) override { events += "E" + std::to_string(a) + "," + std::to_string(b); }
    std::unique_ptr<mesh::MeshSink> laterPart() override
    {
        ++laterParts;
        return std::make_unique<PartRecorder>(mode_, giveUpAfter_);
    }
    bool abandoned() const override { return events.size() > giveUpAfter_; }
    void joinLater(mesh::MeshSink& later) override { events += static_cast<PartRecorder&>(later).events; }
    std::string events;
    int laterParts = 0;

private:
    mesh::ReadMode mode_;
    std::size_t giveUpAfter_;
};

// One mode for every group, said before the read so that groups may be
// parsed ahead; with the numbers each header carries.
class EveryGroupRecorder : public PartRecorder {
public:
    explicit EveryGroupRecorder(mesh::ReadMode mode) : PartRecorder(mode, SIZE_MAX), mode_(mode) {}
    mesh::ReadMode chooseMode(const mesh::GroupHeader& header) override
    {
        events += "#" + std::to_string(header.ordinal) + "@" + std::to_string(header.line) + "+" +
                  std::to_string(header.offset);
        return PartRecorder::chooseMode(header);
    }
    std::optional<mesh::ReadMode> everyGroup() const override { return mode_; }
    void triangle(const mesh::Vertex& a, const mesh::Vertex& b) override
    {
        events += "T";
        events.append(reinterpret_cast<const char*>(&a), sizeof a);
        events.append(reinterpret_cast<const char*>(&b), sizeof b);
    }
    void fullTriangle(std::size_t a, std::size_t b, std::size_t c) override
    {
        events += "F" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
    }
    std::unique_ptr<mesh::MeshSink> laterPart() override { return nullptr; }

private:
    mesh::ReadMode mode_;
};

// Hands out the input in pieces of the given sizes, round and round.
class PiecesSource : public mesh::ByteSource {
public:
    PiecesSource(std::string_view bytes, std::vector<std::size_t> steps) : rest_(bytes), steps_(std::move(steps)) {}
    std::size_t read(char* into, std::size_t size) override
    {
        const std::size_t n = std::min({size, steps_[next_++ % steps_.size()], rest_.size()});
        std::memcpy(into, rest_.data(), n);
        rest_.remove_prefix(n);
        return n;
    }

private:
    std::string_view rest_;
    std::vector<std::size_t> steps_;
    std::size_t next_ = 0;
};

struct Outcome {
    std::string events;
    std::optional<mesh::ReadFault> fault;
};

bool sameOutcome(const Outcome& a, const Outcome& b)
{
    if (a.events != b.events || a.fault.has_value() != b.fault.has_value())
        return false;
    return !a.fault || (a.fault->line == b.fault->line && a.fault->message == b.fault->message);
}

// The input as a file the real file source opens and reads, in memory only.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& bytes) : fd_(::memfd_create("fuzz.msh", MFD_CLOEXEC))
    {
        if (fd_ < 0)
            failure("memfd_create failed");
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                failure("writing the memory file failed");
            done += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// A vertex table as a command's new one is, every entry zero. The memory is
// kept from input to input (fresh tables cost most of the time in page
// faults), the contents never.
mesh::VertexTable& freshTable(std::size_t size)
{
    static mesh::VertexTable quick(100001), view(9001);
    mesh::VertexTable& table = size == quick.capacity() ? quick : view;
    for (std::size_t i = 0; i < table.capacity(); ++i)
        table[i] = mesh::Vertex{};
    return table;
}

// The segment as drawn against the reference, for the ends the mapping gave.
void checkSegment(double x1, double y1, double x2, double y2)
{
    constexpr int kSize = 8;
    GuardedPicture picture(kSize, kSize);
    raster::drawSegment(picture.buffer(), x1, y1, x2, y2, kInk);
    picture.checkGuard();
    segment_reference::Pixels drawn;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (picture.at(x, y) == kInk)
                drawn.insert({x, y});
    const auto reference = segment_reference::crossedPixels(kSize, kSize, x1, y1, x2, y2);
    if (!segment_reference::withinOnePixel(drawn, reference) || !segment_reference::withinOnePixel(reference, drawn))
        failure("a segment's pixels are not those of the exact segment");
}

// What Get list keeps of the headers.
void checkGroupEntries(const std::string& text, std::size_t ceiling)
{
    class ListSink : public mesh::MeshSink {
    public:
        explicit ListSink(std::size_t ceiling) : entries(ceiling) {}
        mesh::ReadMode chooseMode(const mesh::GroupHeader& header) override
        {
            entries.add(header.ordinal, header.text);
            ++headers;
            return mesh::ReadMode::Skip;
        }
        GroupEntries entries;
        std::size_t headers = 0;
    } sink(ceiling);
    mesh::MemorySource source(text);
    mesh::MeshGroupReader().read(source, "fuzz.msh", sink);
    if (sink.entries.size() != std::min(sink.headers, ceiling) || sink.entries.overCeiling() != (sink.headers > ceiling))
        failure("the group list kept the wrong number of entries");
    for (std::size_t i = 0; i < sink.entries.size(); ++i) {
        const std::string_view entry = sink.entries.text(i);
        if (entry.size() > 24 + 4 * kEntryChars)
            failure("a group entry is longer than its bound");
        for (std::size_t k = 0; k < entry.size();) {
            const auto c = static_cast<unsigned char>(entry[k]);
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                failure("a group entry shows a control character");
            const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (c >= 0x80 && c < 0xC2)
                failure("a group entry is not UTF-8");
            if (k + length > entry.size())
                failure("a group entry ends inside a character");
            char32_t code = length == 1 ? c : c & (0x7F >> length);
            for (std::size_t j = 1; j < length; ++j) {
                const auto next = static_cast<unsigned char>(entry[k + j]);
                if ((next & 0xC0) != 0x80)
                    failure("a group entry is not UTF-8");
                code = code << 6 | (next & 0x3F);
            }
            if (code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
                (code >= 0x2066 && code <= 0x2069))
                failure("a group entry holds a character that reorders text");
            k += length;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    std::vector<mesh::ReadMode> modes;
    const int groups = provider.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < groups; ++i)
        modes.push_back(static_cast<mesh::ReadMode>(provider.ConsumeIntegralInRange(0, 6)));
    const std::size_t tableSize = provider.ConsumeBool() ? 100001 : 9001;
    PanelMapping mapping;
    mapping.centreX = provider.ConsumeIntegralInRange(-40000, 40000);
    mapping.centreY = provider.ConsumeIntegralInRange(-40000, 40000);
    mapping.moveLeftRight = provider.ConsumeIntegralInRange(-1000000, 1000000);
    mapping.moveUpDown = provider.ConsumeIntegralInRange(-1000000, 1000000);
    mapping.zoom = provider.ConsumeIntegralInRange(1, 500);
    const oblique::Projection projection{provider.ConsumeIntegralInRange(1, 500),
                                         oblique::factorFor(provider.ConsumeIntegralInRange(0, 10)),
                                         oblique::factorFor(provider.ConsumeIntegralInRange(-10, 10))};
    const std::size_t blockSize = provider.ConsumeIntegralInRange<std::size_t>(64, 8192);
    std::vector<std::size_t> steps;
    for (int i = provider.ConsumeIntegralInRange(1, 4); i > 0; --i)
        steps.push_back(provider.ConsumeIntegralInRange<std::size_t>(1, 5000));
    const std::size_t ceiling = provider.ConsumeIntegralInRange<std::size_t>(1, 8);
    const std::string text = provider.ConsumeRemainingBytesAsString();

    // The whole input from memory, drawing as the commands draw.
    Outcome whole;
    {
        mesh::VertexTable& table = freshTable(tableSize);
        RecordingSink sink(modes);
        GuardedPicture panel(40, 30), view(40, 30);
        int checked = 0;
        sink.onVertex = [&](const mesh::Vertex& v) {
            raster::plotPoint(panel.buffer(), mapping.x(v.x), mapping.y(v.y), kInk);
            raster::plotPoint(panel.buffer(), mapping.x(v.y), mapping.y(v.z), kInk);
        };
        sink.onTriangle = [&](const mesh::Vertex& a, const mesh::Vertex& b) {
            const double ends[2][4] = {
                {mapping.x(a.x), mapping.y(a.z), mapping.x(b.x), mapping.y(b.z)},
                {projection.x(a.x, a.z), projection.y(a.y, a.z), projection.x(b.x, b.z), projection.y(b.y, b.z)}};
            raster::drawSegment(panel.buffer(), ends[0][0], ends[0][1], ends[0][2], ends[0][3], kInk);
            raster::drawSegment(view.buffer(), ends[1][0], ends[1][1], ends[1][2], ends[1][3], kInk);
            // The reference is slow: of each input, the first segment of ordinary
            // size and the first whose ends lie beyond 1e9 twips.
            for (const auto& e : ends) {
                const double reach = std::max({std::abs(e[0]), std::abs(e[1]), std::abs(e[2]), std::abs(e[3])});
                const int kind = reach > 1e9 ? 2 : 1;
                if ((checked & kind) == 0 && std::isfinite(reach)) {
                    checked |= kind;
                    checkSegment(e[0], e[1], e[2], e[3]);
                }
            }
            (void)mapping.h(mapping.x(a.x)); // the readout inverts the mapping anywhere
        };
        mesh::MemorySource source(text);
        whole.fault = mesh::MeshGroupReader(&table).read(source, "fuzz.msh", sink);
        whole.events = std::move(sink.events);
        panel.checkGuard();
        view.checkGuard();
    }
    if (whole.fault) {
        // Every fault names a line that exists: from 1 to the lines of the input.
        const std::int64_t lines =
            std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r') + 1;
        const std::string prefix = "Line " + std::to_string(whole.fault->line) + ": ";
        const bool named = whole.fault->message.compare(0, prefix.size(), prefix) == 0 ||
                           whole.fault->message.rfind("Cannot read \"fuzz.msh\" at line 1: ", 0) == 0;
        if (whole.fault->line < 1 || whole.fault->line > lines || !named)
            failure("a fault that names no line of the input");
    }

    // The same input through the file source in small blocks, and in pieces.
    const auto readAgain = [&](mesh::ByteSource& source, std::size_t block) {
        mesh::VertexTable& table = freshTable(tableSize);
        RecordingSink sink(modes);
        mesh::MeshGroupReader reader(&table);
        reader.setBlockSize(block);
        Outcome out;
        out.fault = reader.read(source, "fuzz.msh", sink);
        out.events = std::move(sink.events);
        return out;
    };
    {
        const MemoryFile file(text);
        mesh::FileSource source;
        std::string reason;
        if (!source.open(file.path(), reason))
            failure("the file source cannot open the memory file");
        if (!sameOutcome(whole, readAgain(source, blockSize)))
            failure("the file source in small blocks reads otherwise than a whole read");
    }
    {
        PiecesSource source(text, steps);
        if (!sameOutcome(whole, readAgain(source, blockSize)))
            failure("a read in pieces reads otherwise than a whole read");
    }
    {
        PiecesSource source(text, steps);
        const auto ahead = mesh::ReadAheadSource::start(source, steps.back());
        if (!ahead)
            failure("no thread to read ahead on");
        if (!sameOutcome(whole, readAgain(*ahead, blockSize)))
            failure("a read of blocks lent by a thread reading ahead reads otherwise than a whole read");
    }
    // The byte-at-a-time scans, where the whole read had the processor's vector ones.
    if (mesh::supportedScanLevel() != mesh::ScanLevel::Portable) {
        const mesh::ScanLevel level = mesh::scanLevel();
        mesh::setScanLevel(mesh::ScanLevel::Portable);
        mesh::MemorySource source(text);
        const Outcome portable = readAgain(source, blockSize);
        mesh::setScanLevel(level);
        if (!sameOutcome(whole, portable))
            failure("the portable scans read otherwise than the vector ones");
    }

    // Read in two parts, split at the first header from a point the input
    // chooses, each part read ahead: the same events and fault as one thread.
    {
        const MemoryFile file(text);
        const mesh::ReadMode mode = modes[0] == mesh::ReadMode::Points ? mesh::ReadMode::Points : mesh::ReadMode::Indexed;
        const std::size_t giveUpAfter = ceiling == 8 ? 200 : SIZE_MAX;
        const auto readParts = [&](std::uint64_t splitFrom, mesh::MeshGroupReader::ReadAhead ahead) {
            mesh::VertexTable& table = freshTable(tableSize);
            PartRecorder sink(mode, giveUpAfter);
            mesh::MeshGroupReader reader(&table);
            reader.setBlockSize(blockSize);
            reader.setSplit(splitFrom, steps[0] % (text.size() + 1));
            reader.setReadAhead(ahead);
            Outcome out;
            out.fault = reader.read(file.path(), sink);
            out.events = std::move(sink.events);
            if (splitFrom == 0 && sink.laterParts != 0)
                failure("a read that may not split asked for a later part");
            return out;
        };
        using Ahead = mesh::MeshGroupReader::ReadAhead;
        if (!sameOutcome(readParts(0, Ahead::Never), readParts(1, Ahead::Always)))
            failure("a read in two parts, read ahead, reads otherwise than one thread");
    }

    // Parsed ahead on other threads in stretches of a size the input
    // chooses: the same events, numbers and fault as one thread.
    {
        const MemoryFile file(text);
        const mesh::ReadMode itemModes[] = {mesh::ReadMode::Points, mesh::ReadMode::Wireframe,
                                            mesh::ReadMode::Indexed, mesh::ReadMode::Triangles};
        const mesh::ReadMode mode = itemModes[steps[0] % 4];
        const auto readAhead = [&](std::uint64_t stretch) {
            mesh::VertexTable& table = freshTable(tableSize);
            EveryGroupRecorder sink(mode);
            mesh::MeshGroupReader reader(&table);
            reader.setBlockSize(blockSize);
            reader.setSplit(0);
            using Ahead = mesh::MeshGroupReader::ReadAhead;
            reader.setParseAhead(stretch == 0 ? Ahead::Never : Ahead::Always, stretch);
            Outcome out;
            out.fault = reader.read(file.path(), sink);
            out.events = std::move(sink.events);
            return out;
        };
        if (!sameOutcome(readAhead(0), readAhead(steps.back() % 2000 + 1)))
            failure("a read parsed ahead reads otherwise than one thread");
    }

    checkGroupEntries(text, ceiling);
    return 0;
}
