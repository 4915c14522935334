/*
 * Builds the text lines of a mesh and sends them either to a string or to a buffered file. Both
 * writers share the three line builders, so a line from MeshText has the same bytes as one from
 * MeshWriter. MeshText writes straight into the string at used_ and moves it on by the length
 * written; MeshWriter builds vertex and triangle lines on the stack and passes them to put.
 */
#include "mesh/mesh_writer.h"

#include "mesh/mesh_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace mesh {

std::size_t formatFloat(float value, char* out)
{
    const auto result = std::to_chars(out, out + 32, value);
    return static_cast<std::size_t>(result.ptr - out);
}

// Characters are replaced before the trim, so a leading tab survives as '_': "\tbox " gives
// "_box". A name of blanks alone gives an empty string.
std::string headerName(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F || c == ';') ? '_' : c;
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// The header must be at least as long as kHeaderTag, or substr throws. An end of 0 from
// FindFieldEnd means there is no name to take.
std::string headerNameOf(std::string_view header)
{
    std::string_view rest = header.substr(kHeaderTag.size());
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos)
        return {};
    rest.remove_prefix(blank + 1);
    const int end = FindFieldEnd(rest);
    return end == 0 ? std::string() : headerName(rest.substr(static_cast<std::size_t>(end)));
}

namespace {

// A line's text into `out`, which holds kLine characters; its length.
constexpr std::size_t kLine = 3 * 32 + 3;
std::size_t vertexLine(float x, float y, float z, char* out)
{
    std::size_t n = formatFloat(x, out);
    out[n++] = ' ';
    n += formatFloat(y, out + n);
    out[n++] = ' ';
    n += formatFloat(z, out + n);
    out[n++] = '\n';
    return n;
}
std::size_t triangleLine(std::size_t a, std::size_t b, std::size_t c, char* out)
{
    char* at = out;
    for (const std::size_t number : {a, b, c}) {
        at = std::to_chars(at, out + kLine, number).ptr;
        *at++ = ' ';
    }
    // Every number left a blank behind it, so the last blank becomes the line end: "1 2 3 " turns
    // into "1 2 3\n", length 6.
    at[-1] = '\n';
    return static_cast<std::size_t>(at - out);
}
std::string headerLine(std::size_t vertices, std::size_t triangles, std::string_view name)
{
    std::string line = "GEOM ";
    line.append(std::to_string(vertices)).append(" ").append(std::to_string(triangles));
    if (const std::string shown = headerName(name); !shown.empty())
        line.append(" ").append(shown);
    line.append("\n");
    return line;
}

} // namespace

// A step at a time, not doubled: what a resize writes is memory the process
// holds, and the string's own capacity grows by doubling anyway.
void MeshText::grow(std::size_t n)
{
    out_.resize(used_ + n + (std::size_t{64} << 10));
}

void MeshText::header(std::size_t vertices, std::size_t triangles, std::string_view name)
{
    const std::string line = headerLine(vertices, triangles, name);
    std::memcpy(room(line.size()), line.data(), line.size());
    used_ += line.size();
}

void MeshText::vertex(float x, float y, float z)
{
    // The length is unknown until the line is written, so room is asked for the longest one; used_
    // grows by the real length.
    used_ += vertexLine(x, y, z, room(kLine));
}

void MeshText::triangle(std::size_t a, std::size_t b, std::size_t c)
{
    used_ += triangleLine(a, b, c, room(kLine));
}

void MeshWriter::header(std::size_t vertices, std::size_t triangles, std::string_view name)
{
    put(headerLine(vertices, triangles, name));
}

void MeshWriter::vertex(float x, float y, float z)
{
    char line[kLine];
    put(std::string_view(line, vertexLine(x, y, z, line)));
}

void MeshWriter::triangle(std::size_t a, std::size_t b, std::size_t c)
{
    char line[kLine];
    put(std::string_view(line, triangleLine(a, b, c, line)));
}

} // namespace mesh
