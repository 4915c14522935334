#include "mesh/mesh_writer.h"

#include <charconv>

namespace mesh {

std::size_t formatFloat(float value, char* out)
{
    const auto result = std::to_chars(out, out + 32, value);
    return static_cast<std::size_t>(result.ptr - out);
}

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

void MeshWriter::putNumber(std::size_t n)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, n);
    put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void MeshWriter::header(std::size_t vertices, std::size_t triangles, std::string_view name)
{
    put("GEOM ");
    putNumber(vertices);
    put(" ");
    putNumber(triangles);
    const std::string shown = headerName(name);
    if (!shown.empty()) {
        put(" ");
        put(shown);
    }
    put("\n");
}

void MeshWriter::vertex(float x, float y, float z)
{
    char text[3 * 32 + 3];
    std::size_t n = formatFloat(x, text);
    text[n++] = ' ';
    n += formatFloat(y, text + n);
    text[n++] = ' ';
    n += formatFloat(z, text + n);
    text[n++] = '\n';
    put(std::string_view(text, n));
}

void MeshWriter::triangle(std::size_t a, std::size_t b, std::size_t c)
{
    putNumber(a);
    put(" ");
    putNumber(b);
    put(" ");
    putNumber(c);
    put("\n");
}

} // namespace mesh
