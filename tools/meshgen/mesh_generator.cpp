/*
 * Writes a wavy triangulated surface to disk, either as GEOM blocks or as OBJ objects. Both
 * writers hand a callback to generate, which calls it once per group and keeps the totals; the
 * callback sends the group's vertices, then its triangles, through one buffered Writer. Triangle
 * indices rely on the order in which the vertices were written, so those two loops must change
 * together.
 */
#include "mesh_generator.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace meshgen {
namespace {

class Writer {
public:
    explicit Writer(const std::string& path) : file_(std::fopen(path.c_str(), "wb"))
    {
        if (!file_)
            throw std::runtime_error("cannot write " + path);
    }
    ~Writer()
    {
        flush();
        std::fclose(file_);
    }
    // Empties the buffer first when s does not fit in the rest of it, so s itself must be no
    // longer than the buffer.
    void text(std::string_view s)
    {
        if (used_ + s.size() > sizeof buffer_)
            flush();
        std::copy(s.begin(), s.end(), buffer_ + used_);
        used_ += s.size();
        written_ += static_cast<std::int64_t>(s.size());
    }
    void number(double v)
    {
        char digits[32];
        // to_chars ignores the locale and adds no terminating null, hence the explicit length;
        // 12345.67 becomes 12346.
        const auto end = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general, 5).ptr;
        text({digits, static_cast<std::size_t>(end - digits)});
    }
    void value(double v) { number(v); }
    void value(std::int64_t v) { integer(v); }
    // Without this overload an int would be ambiguous between double and std::int64_t.
    void value(int v) { integer(v); }
    void integer(std::int64_t v)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        text({digits, static_cast<std::size_t>(end - digits)});
    }
    // A line of three values behind a tag.
    template <typename T> void triple(std::string_view tag, T a, T b, T c)
    {
        text(tag);
        value(a);
        text(" ");
        value(b);
        text(" ");
        value(c);
        text("\n");
    }
    std::int64_t written() const { return written_; }

private:
    void flush()
    {
        std::fwrite(buffer_, 1, used_, file_);
        used_ = 0;
    }
    std::FILE* file_;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
    std::int64_t written_ = 0;
};

struct Point {
    double x, y, z;
};

// Groups sit side by side along x; a gentle wave gives every coordinate digits.
Point surfacePoint(std::int64_t group, int column, int row, const SurfaceShape& shape)
{
    // The last column of a group has the same x as column 0 of the next: with 99 columns both give
    // 99 * 0.73 - 500 = -427.73.
    const double x = (group * shape.columns + column) * 0.73 - 500.0;
    const double y = row * 0.91 - 40.0;
    const double z = 12.5 * std::sin(x * 0.031) * std::cos(y * 0.047) + 0.001 * (column % 7);
    return {x, y, z};
}

// Adds whole groups, so the total can pass the target: 99 x 89 quads make 17622 triangles a group,
// and 1000000 takes 57 groups, or 1004454 triangles. A target of 0 gives no groups.
template <typename EmitGroup> GeneratedMesh generate(const SurfaceShape& shape, EmitGroup emit)
{
    GeneratedMesh mesh;
    const std::int64_t perGroup = 2LL * shape.columns * shape.rows;
    for (std::int64_t g = 0; mesh.triangles < shape.triangles; ++g) {
        emit(g);
        ++mesh.groups;
        mesh.vertices += std::int64_t{shape.columns + 1} * (shape.rows + 1);
        mesh.triangles += perGroup;
    }
    return mesh;
}

void writeGroupVertices(Writer& out, std::int64_t group, const SurfaceShape& shape, std::string_view tag)
{
    for (int c = 0; c <= shape.columns; ++c)
        for (int r = 0; r <= shape.rows; ++r) {
            const Point p = surfacePoint(group, c, r, shape);
            out.triple(tag, p.x, p.y, p.z);
        }
}

template <typename Triangle> void forEachTriangle(const SurfaceShape& shape, Triangle triangle)
{
    const int across = shape.rows + 1;
    for (int c = 0; c < shape.columns; ++c)
        for (int r = 0; r < shape.rows; ++r) {
            // Vertices are numbered column by column: with 89 rows, c = 1 and r = 2 give p00 = 92
            // and p10 = 182.
            const int p00 = c * across + r, p10 = (c + 1) * across + r;
            triangle(p00, p10, p10 + 1); // draws the edge along the group
            triangle(p00, p00 + 1, p10 + 1); // draws the edge across it
        }
}

} // namespace

GeneratedMesh writeMesh(const std::string& path, const SurfaceShape& shape)
{
    Writer out(path);
    GeneratedMesh mesh = generate(shape, [&](std::int64_t g) {
        out.text("GEOM ");
        out.integer(std::int64_t{shape.columns + 1} * (shape.rows + 1));
        out.text(" ");
        out.integer(2LL * shape.columns * shape.rows);
        out.text(";strip ");
        out.integer(g);
        out.text("\n");
        writeGroupVertices(out, g, shape, "");
        forEachTriangle(shape, [&](int a, int b, int c) { out.triple("", a, b, c); });
    });
    // The count includes bytes still in the buffer, which are flushed when out is destroyed on
    // return.
    mesh.bytes = out.written();
    return mesh;
}

GeneratedMesh writeObj(const std::string& path, const SurfaceShape& shape)
{
    Writer out(path);
    std::int64_t base = 1;
    GeneratedMesh mesh = generate(shape, [&](std::int64_t g) {
        out.text("o strip");
        out.integer(g);
        out.text("\n");
        writeGroupVertices(out, g, shape, "v ");
        forEachTriangle(shape, [&](int a, int b, int c) { out.triple("f ", base + a, base + b, base + c); });
        // Moves past this group's vertices only once its faces are written: from 1 to 9001 with
        // the default shape.
        base += std::int64_t{shape.columns + 1} * (shape.rows + 1);
    });
    mesh.bytes = out.written();
    return mesh;
}

} // namespace meshgen
