#include "convert/source_readers.h"

#include "convert/work_parts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <optional>

namespace convert {

namespace {

std::string counted(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Copied out byte by byte because a float inside a facet record need not be aligned, and swapped
// on a big-endian machine since the file is little-endian.
float littleFloat(const char* p)
{
    std::uint32_t bits;
    std::memcpy(&bits, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        bits = __builtin_bswap32(bits);
    return std::bit_cast<float>(bits);
}

[[noreturn]] void endsEarly(std::uint32_t read, std::uint32_t count)
{
    fault("the file ends after " + counted(read, "triangle", "triangles") + " of the " + std::to_string(count) +
          " its header announces");
}

// Facet t's three corners (past its normal) into `corners`.
void facetCorners(const char* facet, std::uint32_t t, Point* corners)
{
    for (int k = 0; k < 3; ++k) {
        const float x = littleFloat(facet + 12 + 12 * k), y = littleFloat(facet + 16 + 12 * k),
                    z = littleFloat(facet + 20 + 12 * k);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            fault("triangle " + std::to_string(t + 1) + " has a corner that is not a finite number");
        corners[k] = {x, y, z};
    }
}

void readBinary(SourceFile& file, std::uint32_t count, MeshBuilder& mesh, const ReadTick& tick)
{
    mesh.reservePoints(3 * std::uint64_t{count});
    mesh.reserveTriangles(count);
    file.take(84);
    for (std::uint32_t t = 0; t < count; ++t) {
        const char* facet = file.take(50);
        if (!facet)
            endsEarly(t, count);
        const auto base = static_cast<std::uint32_t>(mesh.pointCount());
        Point at[3];
        facetCorners(facet, t, at);
        for (const Point& c : at)
            mesh.addPoint(c.x, c.y, c.z, t + 1);
        const std::uint32_t corners[3] = {base, base + 1, base + 2};
        mesh.addFace(corners, 3, t + 1);
        if ((t & 0xFFFF) == 0xFFFF)
            tick();
    }
    mesh.finish();
}

// Zero in solidLine or facetLine means none is open; otherwise it is the line where it began, kept
// for the messages. A vertex goes into the mesh at once, but its face is added only at "endfacet",
// when all three corners are known to be there.
void readText(SourceFile& file, MeshBuilder& mesh, const ReadTick& tick)
{
    file.checkText();
    std::string_view line, key, word;
    std::int64_t solidLine = 0, facetLine = 0;
    int corners = 0;
    while (file.nextLine(line)) {
        const std::int64_t number = file.lineNumber();
        if ((number & 0xFFFF) == 0)
            tick();
        Words words(line);
        if (!words.next(key))
            continue;
        if (key == "vertex") {
            if (!facetLine)
                faultAt(number, "a vertex outside any facet");
            if (corners == 3)
                faultAt(number, "the facet that begins on line " + std::to_string(facetLine) +
                                    " has a fourth vertex; an STL facet has three");
            std::string_view c[3];
            int got = 0;
            while (got < 3 && words.next(c[got]))
                ++got;
            // The fourth word, if there is one, is taken by this test itself and is not yet in
            // `got`.
            if (got < 3 || words.next(word)) {
                while (got >= 3 && words.next(word))
                    ++got;
                // Adds back the word the test above took. With five coordinates `got` is 3, the
                // loop makes it 4, and 5 is told; with two it stays 2.
                faultAt(number, "a vertex has three coordinates; this one has " + std::to_string(got + (got >= 3)));
            }
            mesh.addPoint(coordinateAt(c[0], number), coordinateAt(c[1], number), coordinateAt(c[2], number),
                          number);
            ++corners;
        } else if (key == "facet") {
            if (facetLine)
                faultAt(number, "a facet begins before the one that begins on line " + std::to_string(facetLine) +
                                    " ends");
            if (!solidLine)
                faultAt(number, "a facet outside any solid");
            facetLine = number;
            corners = 0;
        } else if (key == "endfacet") {
            if (!facetLine)
                faultAt(number, "\"endfacet\" ends no facet");
            if (corners < 3)
                faultAt(number, "the facet that begins on line " + std::to_string(facetLine) + " has only " +
                                    counted(static_cast<std::uint64_t>(corners), "vertex", "vertices") +
                                    "; an STL facet has three");
            // The last three points are this facet's: vertices are taken only inside a facet, and
            // a fourth is refused. With 9 points in the mesh, base is 6.
            const auto base = static_cast<std::uint32_t>(mesh.pointCount() - 3);
            const std::uint32_t c[3] = {base, base + 1, base + 2};
            mesh.addFace(c, 3, facetLine);
            facetLine = 0;
        } else if (key == "outer" || key == "endloop") {
            // These words carry no geometry, so all that is asked of them is to stand inside a
            // facet.
            if (!facetLine)
                faultAt(number, quoted(key) + " outside any facet");
        } else if (key == "solid") {
            if (solidLine)
                faultAt(number, "a solid begins before the one that begins on line " + std::to_string(solidLine) +
                                    " ends");
            solidLine = number;
            // Each solid becomes an object named by the rest of its line, so a file may hold
            // several, one after another.
            mesh.startObject(words.rest());
        } else if (key == "endsolid") {
            if (facetLine)
                faultAt(number, "the solid ends inside the facet that begins on line " + std::to_string(facetLine));
            solidLine = 0;
        } else {
            faultAt(number, quoted(key) + " is no word of a text STL");
        }
    }
    // A facet left open is a fault, while a last solid without its "endsolid" is accepted.
    if (facetLine)
        fault("the file ends inside the facet that begins on line " + std::to_string(facetLine));
    mesh.finish();
}

// The triangle count a binary header of 84 bytes or more announces.
std::uint32_t announcedCount(std::string_view head)
{
    std::uint32_t count = 0;
    std::memcpy(&count, head.data() + 80, 4);
    if constexpr (std::endian::native == std::endian::big)
        count = __builtin_bswap32(count);
    return count;
}

// The triangle count of a binary STL: what its header says, where the size
// is what that count makes it.
std::optional<std::uint32_t> binaryCount(std::string_view head, std::uint64_t size)
{
    if (size < 84 || head.size() < 84)
        return std::nullopt;
    const std::uint32_t count = announcedCount(head);
    return 84 + 50 * std::uint64_t{count} == size ? std::optional(count) : std::nullopt;
}

// Up to `size` bytes into `into`, fewer only at the file's end.
std::size_t readUpTo(mesh::FileSource& source, char* into, std::size_t size)
{
    std::size_t got = 0;
    while (got < size)
        if (const std::size_t n = source.read(into + got, size - got); n > 0)
            got += n;
        else
            break;
    return got;
}

} // namespace

bool readBinaryStlInParts(const mesh::FileSource& file, MeshBuilder& mesh, unsigned parts,
                          const std::function<void(double)>& share)
{
    mesh::FileSource head;
    if (!head.share(file, 0))
        return false;
    char bytes[84];
    const std::size_t got = readUpTo(head, bytes, sizeof bytes);
    const std::optional<std::uint32_t> count = binaryCount(std::string_view(bytes, got), file.size());
    // Beyond 32-bit point numbers the reading one by one says where.
    if (!count || 3 * std::uint64_t{*count} > UINT32_MAX)
        return false;
    parts = partsFor(*count, 32768, parts);
    if (parts < 2)
        return false;
    const auto [points, triangles] = mesh.placeSoup(*count, parts);
    onParts(parts, [&, count = *count, points = points, triangles = triangles](unsigned part) {
        const auto first = static_cast<std::uint32_t>(partBegin(count, part, parts));
        const auto end = static_cast<std::uint32_t>(partBegin(count, part + 1, parts));
        mesh::FileSource source;
        if (!source.share(file, 84 + 50 * std::uint64_t{first}))
            throw mesh::SourceError{std::strerror(errno)};
        constexpr std::uint32_t kFacets = 20000; // a megabyte a read
        std::vector<char> block(50 * std::size_t{kFacets});
        for (std::uint32_t t = first; t < end;) {
            const std::uint32_t want = std::min(kFacets, end - t);
            if (const std::size_t have = readUpTo(source, block.data(), 50 * std::size_t{want}); have < 50 * want)
                endsEarly(t + static_cast<std::uint32_t>(have / 50), count);
            for (std::uint32_t k = 0; k < want; ++k, ++t) {
                facetCorners(block.data() + 50 * std::size_t{k}, t, points + 3 * std::size_t{t});
                triangles[t] = {3 * t, 3 * t + 1, 3 * t + 2};
            }
            if (part == parts - 1 && share)
                share(double(t - first) / double(end - first));
        }
    });
    mesh.finish();
    return true;
}

void readStl(SourceFile& file, std::uint64_t size, MeshBuilder& mesh, const ReadTick& tick)
{
    // Binary when the size is what the header's triangle count makes it; else
    // text, which begins with "solid".
    const std::string_view head = file.peek(84);
    const std::size_t text = head.find_first_not_of(" \t\r\n");
    const bool saysSolid = text != std::string_view::npos && head.substr(text, 5) == "solid";
    if (size < 84) {
        if (!saysSolid)
            fault("at " + counted(size, "byte", "bytes") +
                  " it is too short for a binary STL and does not begin with \"solid\" as a text STL does");
        return readText(file, mesh, tick);
    }
    if (const std::optional<std::uint32_t> count = binaryCount(head, size))
        return readBinary(file, *count, mesh, tick);
    const std::uint32_t count = announcedCount(head);
    const std::uint64_t binarySize = 84 + 50 * std::uint64_t{count};
    // A text STL's first bytes are printable; a binary header may say "solid" too.
    const bool printable = std::all_of(head.begin(), head.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\n' || u == '\r' || u == '\t' || (u >= 32 && u < 127);
    });
    if (saysSolid && printable)
        return readText(file, mesh, tick);
    // Text in UTF-16 is said as such (it has NULs, as binary files do, and is told by its mark).
    if (head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF')))
        file.checkText();
    fault("as a binary STL it announces " + counted(count, "triangle", "triangles") + ", which take " +
          std::to_string(binarySize) + " bytes, but it holds " + std::to_string(size) + " bytes; " +
          (saysSolid ? "it begins with \"solid\" as a text STL does, but holds bytes no text does"
                     : "nor does it begin with \"solid\" as a text STL does"));
}

} // namespace convert
