/*
 * Reads a .msh through ExportSink, which turns vertex table entries into running vertex numbers
 * and hands vertices and triangles to the callbacks of the chosen format. OBJ and STL are written
 * during a single read, and STL goes back afterwards to fill in its triangle count. PLY needs its
 * totals first, so it counts, writes vertices and writes faces in separate reads. Each read starts
 * with a fresh sink, and the numbers agree because the same input gives the same order of calls.
 */
#include "convert/msh_export.h"

#include "mesh/buffered_output.h"
#include "mesh/line_reader.h"
#include "mesh/mesh_writer.h"


#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace convert {

namespace {

constexpr std::size_t kTableSize = 100001; // as Quick draw's

// Counts what the reader takes from the file, for the progress.
class CountingSource : public mesh::ByteSource {
public:
    explicit CountingSource(mesh::ByteSource& source) : source_(source) {}
    std::size_t read(char* into, std::size_t size) override
    {
        const std::size_t got = source_.read(into, size);
        bytes += got;
        return got;
    }
    std::uint64_t bytes = 0;

private:
    mesh::ByteSource& source_;
};

// Every vertex with its number in the output, and every triangle by those
// numbers, as the viewer's vertex table resolves them: a number names the
// last vertex read into its table entry, in this group or an earlier one,
// and an entry never written holds the origin, as the viewer's does.
class ExportSink : public mesh::MeshSink {
public:
    // -1 marks an entry that no vertex has been read into yet.
    ExportSink() : slots_(kTableSize, -1) {}

    // Each callback may stay empty: the sink still counts and numbers, which is all that PLY's
    // first read needs.
    std::function<void(const mesh::GroupHeader&)> onGroup;
    std::function<void(const mesh::Vertex&)> onVertex;
    std::function<void(const std::int64_t (&)[3], const mesh::Vertex (&)[3])> onTriangle;
    std::size_t vertices = 0, triangles = 0, groups = 0;

    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Triangles; }
    void groupStarted(const mesh::GroupHeader& header) override
    {
        ++groups;
        if (onGroup)
            onGroup(header);
    }
    void tableVertex(std::size_t slot, const mesh::Vertex& v) override
    {
        // Writing an entry again gives it a new number, while triangles already passed on keep the
        // old one. Vertices read into entries 5, 6 and 5 get numbers 0, 1 and 2, and a later
        // triangle that uses entry 5 names vertex 2.
        slots_[slot] = static_cast<std::int64_t>(vertices++);
        positions_[slot] = v;
        if (onVertex)
            onVertex(v);
    }
    void fullTriangle(std::size_t a, std::size_t b, std::size_t c) override
    {
        std::int64_t numbers[3];
        mesh::Vertex corners[3];
        const std::size_t slots[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            if (slots_[slots[k]] < 0) {
                // The origin vertex is made once, when a triangle first needs it, and shared from
                // then on. It takes the next free number and reaches onVertex before the triangle
                // reaches onTriangle, so an OBJ face finds it already written.
                if (origin_ < 0) {
                    origin_ = static_cast<std::int64_t>(vertices++);
                    if (onVertex)
                        onVertex(mesh::Vertex{});
                }
                numbers[k] = origin_;
                corners[k] = mesh::Vertex{};
            } else {
                numbers[k] = slots_[slots[k]];
                corners[k] = positions_[slots[k]];
            }
        }
        ++triangles;
        if (onTriangle)
            onTriangle(numbers, corners);
    }

private:
    std::vector<std::int64_t> slots_;
    std::vector<mesh::Vertex> positions_ = std::vector<mesh::Vertex>(kTableSize);
    std::int64_t origin_ = -1;
};

// Opens the input anew, so each call reads from the start. from and share place this read within
// the whole job: with 1/3 and 1/3, a file half read reports 0.5.
std::optional<mesh::ReadFault> readWith(const std::string& input, ExportSink& sink,
                                        const std::function<void(double)>& progress, double from, double share)
{
    mesh::FileSource file;
    std::string reason;
    if (!file.open(input, reason))
        return mesh::cannotOpen(input, reason);
    struct stat info {};
    // A size of 1 stands in when stat fails or reports nothing, which keeps the division below
    // from dividing by zero.
    const double size = ::stat(input.c_str(), &info) == 0 && info.st_size > 0 ? double(info.st_size) : 1.0;
    CountingSource counted(file);
    mesh::VertexTable table(kTableSize);
    mesh::MeshGroupReader reader(&table);
    // The stop check serves only as a regular moment to report progress; it returns false, so it
    // never asks the reader to stop. The cap at 1.0 holds even if the file grows during the read.
    if (progress)
        reader.setStopCheck([&] {
            progress(from + share * std::min(1.0, double(counted.bytes) / size));
            return false;
        });
    return reader.read(counted, input, sink);
}

class Output {
public:
    explicit Output(std::FILE* file) : out_(file) {}
    void text(std::string_view s) { out_.text(s); }
    void bytes(const void* data, std::size_t size) { out_.bytes(data, size); }
    template <typename T> void little(T value)
    {
        // The bytes are turned round on a big-endian machine, so the file is little-endian
        // wherever it is written.
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(raw, raw + sizeof(T));
        bytes(raw, sizeof(T));
    }
    // The shortest spelling that reads back as the same float, as in .msh files.
    void coordinate(float v)
    {
        char digits[32];
        bytes(digits, mesh::formatFloat(v, digits));
    }
    // "X Y Z" and the line's end.
    void point(const mesh::Vertex& v)
    {
        coordinate(v.x);
        text(" ");
        coordinate(v.y);
        text(" ");
        coordinate(v.z);
        text("\n");
    }
    bool flush() { return out_.flush(); }
    int error() const { return out_.error(); } // the system's, at the failed write

private:
    mesh::BufferedOutput out_;
};

} // namespace

std::optional<mesh::ReadFault> exportMsh(const std::string& input, Format format, bool ascii, std::FILE* file,
                                         ExportStats& stats, const std::function<void(double)>& progress)
{
    Output out(file);
    std::optional<mesh::ReadFault> fault;
    // Takes the buffer's own error first, then errno as fflush or fseek left it, then EIO, so
    // writeError is never 0 after a failed write. That is what tells such a fault from one in the
    // input.
    const auto writeFailure = [&] {
        stats.writeError = out.error() != 0 ? out.error() : (errno != 0 ? errno : EIO);
        return mesh::ReadFault{0, "Cannot write the output file."};
    };
    const auto finish = [&](const ExportSink& sink) -> std::optional<mesh::ReadFault> {
        // This assignment also sets writeError back to 0, so it has to come before writeFailure()
        // can set it.
        stats = {sink.vertices, sink.triangles, sink.groups};
        // Two buffers are emptied in turn: first ours into the FILE, then the FILE's into the
        // system. The other order would leave our last bytes behind in the FILE.
        if (!out.flush() || std::fflush(file) != 0)
            return writeFailure();
        return std::nullopt;
    };

    if (format == Format::Obj) {
        ExportSink sink;
        out.text("# written by tessaro-convert\n");
        sink.onGroup = [&](const mesh::GroupHeader& header) {
            // A group without a name is called by its ordinal, as in "o group 3".
            const std::string name = mesh::headerNameOf(header.text);
            out.text("o ");
            out.text(name.empty() ? "group " + std::to_string(header.ordinal) : name);
            out.text("\n");
        };
        sink.onVertex = [&](const mesh::Vertex& v) {
            out.text("v ");
            out.point(v);
        };
        sink.onTriangle = [&](const std::int64_t (&n)[3], const mesh::Vertex (&)[3]) {
            // The sink numbers vertices from 0 and OBJ from 1.
            out.text("f " + std::to_string(n[0] + 1) + " " + std::to_string(n[1] + 1) + " " +
                     std::to_string(n[2] + 1) + "\n");
        };
        if ((fault = readWith(input, sink, progress, 0, 1)))
            return fault;
        return finish(sink);
    }

    if (format == Format::Stl) {
        ExportSink sink;
        char header[80] = {};
        std::strncpy(header, "tessaro-convert binary STL", sizeof header - 1);
        out.bytes(header, sizeof header);
        // This lands at offset 80, right after the header, where the seek below returns to.
        out.little<std::uint32_t>(0); // the count, once known
        sink.onTriangle = [&](const std::int64_t (&)[3], const mesh::Vertex (&c)[3]) {
            // The normal is the cross product of two edges from the first corner: (0,0,0),
            // (1,0,0), (0,1,0) give (0,0,1). Working in double keeps the squares of large float
            // coordinates from overflowing.
            const double u[3] = {double(c[1].x) - c[0].x, double(c[1].y) - c[0].y, double(c[1].z) - c[0].z};
            const double w[3] = {double(c[2].x) - c[0].x, double(c[2].y) - c[0].y, double(c[2].z) - c[0].z};
            double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A triangle without area has length 0 and gets a zero normal; dividing would write
            // NaN.
            for (double& v : n)
                v = length > 0 && std::isfinite(length) ? v / length : 0;
            for (const double v : n)
                out.little<float>(static_cast<float>(v));
            for (const mesh::Vertex& v : c) {
                out.little<float>(v.x);
                out.little<float>(v.y);
                out.little<float>(v.z);
            }
            // The attribute count ends the record: 12 bytes of normal, 36 of corners and these 2
            // make 50.
            out.little<std::uint16_t>(0);
        };
        if ((fault = readWith(input, sink, progress, 0, 1)))
            return fault;
        // The total is known only after the read, so on this return the records are already out
        // and the count in the file is still 0.
        if (sink.triangles > UINT32_MAX)
            return mesh::ReadFault{0, "The mesh has more triangles than binary STL can count."};
        // Our buffer must be empty before the seek, or the records still in it would be written at
        // offset 80, over the count and the first triangles.
        if (!out.flush() || std::fseek(file, 80, SEEK_SET) != 0)
            return writeFailure();
        out.little<std::uint32_t>(static_cast<std::uint32_t>(sink.triangles));
        return finish(sink);
    }

    // PLY: the counts, then the vertices, then the faces, each a read of its own.
    ExportSink counting;
    if ((fault = readWith(input, counting, progress, 0, 1.0 / 3)))
        return fault;
    // Numbers start at 0, so within this limit the highest one fits the int that the header
    // declares for vertex_indices.
    if (counting.vertices > INT32_MAX)
        return mesh::ReadFault{0, "The mesh has more vertices than PLY's 32-bit vertex numbers reach."};
    out.text("ply\n");
    out.text(ascii ? "format ascii 1.0\n" : "format binary_little_endian 1.0\n");
    out.text("comment written by tessaro-convert\n");
    out.text("element vertex " + std::to_string(counting.vertices) + "\n");
    out.text("property float x\nproperty float y\nproperty float z\n");
    out.text("element face " + std::to_string(counting.triangles) + "\n");
    out.text("property list uchar int vertex_indices\nend_header\n");
    ExportSink vertices;
    // Only vertices are written, but the triangles of this read matter too: the origin vertex
    // arises from them and must land at the place its number gives.
    vertices.onVertex = [&](const mesh::Vertex& v) {
        if (ascii) {
            out.point(v);
        } else {
            out.little<float>(v.x);
            out.little<float>(v.y);
            out.little<float>(v.z);
        }
    };
    if ((fault = readWith(input, vertices, progress, 1.0 / 3, 1.0 / 3)))
        return fault;
    ExportSink faces;
    faces.onTriangle = [&](const std::int64_t (&n)[3], const mesh::Vertex (&)[3]) {
        if (ascii) {
            out.text("3 " + std::to_string(n[0]) + " " + std::to_string(n[1]) + " " + std::to_string(n[2]) + "\n");
        } else {
            // One byte of corner count and three 32-bit numbers, 13 bytes a face, as the header's
            // property list lays down.
            out.little<std::uint8_t>(3);
            for (const std::int64_t v : n)
                out.little<std::int32_t>(static_cast<std::int32_t>(v));
        }
    };
    if ((fault = readWith(input, faces, progress, 2.0 / 3, 1.0 / 3)))
        return fault;
    // The file may have changed between the reads: the counts must still hold.
    if (vertices.vertices != counting.vertices || faces.triangles != counting.triangles)
        return mesh::ReadFault{0, "The file changed while it was being converted."};
    // The last sink has counted vertices and groups as well, so its totals serve for the stats.
    return finish(faces);
}

} // namespace convert
