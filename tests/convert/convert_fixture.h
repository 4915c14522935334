// What the converter's tests share: files they make (in every format the
// converter reads), what they read back from a .msh, and a folder of their own.
#pragma once

#include "convert/convert_options.h"
#include "convert/convert_run.h"
#include "convert/import_mesh.h"
#include "convert/isolated_import.h"
#include "convert/group_building.h"
#include "convert/scaling.h"
#include "convert/weld.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_writer.h"
#include "mesh_generator.h"
#include "support/mesh_text.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>


namespace convert_test {

using Corner = std::array<float, 3>;
using Triangle = std::array<Corner, 3>;

// A triangle turned so its smallest corner comes first: turning keeps orientation.
inline Triangle canonical(Triangle t)
{
    // Sorting the corners would lose the orientation. Corners (1,0,0), (0,0,0), (0,1,0) give first
    // = 1 and become (0,0,0), (0,1,0), (1,0,0): the same turn, begun elsewhere.
    const auto first = std::min_element(t.begin(), t.end()) - t.begin();
    std::rotate(t.begin(), t.begin() + first, t.end());
    return t;
}

// Reads a .msh file into `sink` through a vertex table the size every command
// uses; `table` points the sink at it for the read.
inline void readWithTable(const std::string& path, mesh::MeshSink& sink, mesh::VertexTable*& table)
{
    mesh::VertexTable entries(100001);
    // The reader fills this table and hands the sink only vertex numbers, so the sink needs the
    // pointer before read begins to look up positions.
    table = &entries;
    mesh::MeshGroupReader reader(&entries);
    const auto fault = reader.read(path, sink);
    EXPECT_FALSE(fault) << fault->message;
    // The entries die with this function; cleared, the pointer cannot outlive them in a sink that
    // the caller goes on using.
    table = nullptr;
}

// What a .msh holds, read the way every command reads it, with its limits checked.
struct MshContents {
    // Each triangle in canonical form and the list sorted, as triangles() gives them for a source
    // mesh, so the two can be compared with ==.
    std::vector<Triangle> triangles;
    std::size_t groups = 0;
    // The highest vertex count that a group header announces, not a count of triangles.
    std::int32_t largestGroup = 0;
    // Goes false at the first triangle naming a vertex at or past its own group's count, and stays
    // false.
    bool numbersWithinGroups = true;
};

inline MshContents readMsh(const std::string& path)
{
    // Collects while the file is read: groupStarted sets the count that the following fullTriangle
    // calls are checked against. Triangles mode is chosen for each group, so that whole triangles
    // are delivered.
    struct Sink : mesh::MeshSink {
        MshContents c;
        mesh::VertexTable* table = nullptr;
        std::int32_t vertices = 0;
        mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Triangles; }
        void groupStarted(const mesh::GroupHeader& h) override
        {
            ++c.groups;
            vertices = h.vertexCount;
            c.largestGroup = std::max(c.largestGroup, h.vertexCount);
        }
        void fullTriangle(std::size_t a, std::size_t b, std::size_t cc) override
        {
            c.numbersWithinGroups = c.numbersWithinGroups && a < std::size_t(vertices) &&
                                    b < std::size_t(vertices) && cc < std::size_t(vertices);
            Triangle t;
            const std::size_t n[3] = {a, b, cc};
            for (int k = 0; k < 3; ++k) {
                // Positions are copied out now rather than the numbers kept, because numbers start
                // again from 0 in each group and the next group reuses the same table entries.
                const mesh::Vertex& v = (*table)[n[k]];
                t[k] = {v.x, v.y, v.z};
            }
            c.triangles.push_back(canonical(t));
        }
    } sink;
    readWithTable(path, sink, sink.table);
    // The order of groups and triangles in the file is dropped here, so a comparison sees only
    // which triangles there are and how often.
    std::sort(sink.c.triangles.begin(), sink.c.triangles.end());
    return sink.c;
}

// Every drawing command's reading of the file ends without a fault.
inline void expectEveryCommandReads(const std::string& path)
{
    struct Mode : mesh::MeshSink {
        mesh::ReadMode mode;
        explicit Mode(mesh::ReadMode m) : mode(m) {}
        mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mode; }
    };
    // Points and Skip are tried with size 0, which becomes a table of one entry below, so they
    // must manage without room for the vertices. Wireframe is tried with a large and a small
    // table.
    for (const auto& [mode, tableSize] : {std::pair{mesh::ReadMode::Points, 0}, {mesh::ReadMode::Skip, 0},
                                          {mesh::ReadMode::Wireframe, 100001}, {mesh::ReadMode::Wireframe, 9001}}) {
        Mode sink(mode);
        mesh::VertexTable table(tableSize ? std::size_t(tableSize) : 1);
        const auto fault = mesh::MeshGroupReader(&table).read(path, sink);
        EXPECT_FALSE(fault) << int(mode) << " " << tableSize << ": " << fault->message;
    }
}

// The share of a .msh file's distinct edges (by their ends' positions) that
// Quick draw draws, one a-b edge per triangle, in percent, counted from the file.
inline double drawnShareOfFile(const std::string& path)
{
    using Position = std::array<float, 3>;
    using Edge = std::pair<Position, Position>;
    // Edges are keyed by position, not by vertex number: an edge repeated in another group, or
    // between duplicated vertices, still counts once.
    struct Sink : mesh::MeshSink {
        mesh::VertexTable* table = nullptr;
        std::set<Edge> all, drawn;
        mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Triangles; }
        Position at(std::size_t n) const { return {(*table)[n].x, (*table)[n].y, (*table)[n].z}; }
        // The smaller end goes first, so that a to b and b to a are the same edge in the sets.
        static Edge edge(Position a, Position b) { return a < b ? Edge{a, b} : Edge{b, a}; }
        void fullTriangle(std::size_t a, std::size_t b, std::size_t c) override
        {
            all.insert(edge(at(a), at(b)));
            all.insert(edge(at(b), at(c)));
            all.insert(edge(at(c), at(a)));
            drawn.insert(edge(at(a), at(b)));
        }
    } sink;
    readWithTable(path, sink, sink.table);
    // A square cut into 0 1 2 and 0 2 3 has five distinct edges, of which 0-1 and 0-2 are drawn:
    // 40 percent. A file without triangles gives 0 instead of a division by zero.
    return sink.all.empty() ? 0 : 100.0 * double(sink.drawn.size()) / double(sink.all.size());
}

// The group names of a .msh file, in order, each run of one name once.
inline std::vector<std::string> groupNames(const std::string& path)
{
    std::vector<std::string> names;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("GEOM ", 0) == 0) {
            std::istringstream words(line);
            std::string geom, vertices, triangles, name;
            words >> geom >> vertices >> triangles;
            // The name is the rest of the line after the two counts, so it may hold spaces; a
            // header without one gives an empty name.
            std::getline(words >> std::ws, name);
            // Only neighbours are merged: groups named A, A, B, A give A, B, A. A name that comes
            // back later therefore shows up as a second run.
            if (names.empty() || names.back() != name)
                names.push_back(name);
        }
    return names;
}

// Looks up each corner by its vertex number and gives the result the form readMsh has, canonical
// and sorted, so a mesh in memory can be held against a file.
inline std::vector<Triangle> triangles(const convert::SourceMesh& mesh)
{
    std::vector<Triangle> out;
    for (const auto& t : mesh.triangles) {
        Triangle tri;
        for (int k = 0; k < 3; ++k)
            tri[k] = {mesh.points[t[k]].x, mesh.points[t[k]].y, mesh.points[t[k]].z};
        out.push_back(canonical(tri));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Puts the options in `extra` before the two paths and runs the conversion in this process, its
// messages going to stderr. Returns the converter's status, or -1 with a failed expectation when
// the words do not parse.
inline int convertFiles(const std::string& in, const std::string& out, std::vector<std::string> extra = {})
{
    extra.push_back(in);
    extra.push_back(out);
    const convert::ConvertParse parsed = convert::parseConvertOptions(extra);
    EXPECT_TRUE(parsed.options) << parsed.error;
    if (!parsed.options)
        return -1;
    return convert::runConvert(*parsed.options, stderr, false);
}

// As convertFiles, with what the converter said.
inline int convertSaying(const std::vector<std::string>& words, std::string& said)
{
    const convert::ConvertParse parsed = convert::parseConvertOptions(words);
    EXPECT_TRUE(parsed.options) << parsed.error;
    if (!parsed.options)
        return -1;
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* err = ::open_memstream(&text, &length);
    const int status = convert::runConvert(*parsed.options, err, false);
    // The stream must be closed before text and length are read, since open_memstream only brings
    // them up to date on a flush or close. The buffer is then the caller's to free.
    std::fclose(err);
    said.assign(text, length);
    std::free(text);
    return status;
}

// A zip archive with its entries stored, as 3MF packages may be.
// A zip archive with its entries stored, or deflated as most tools write them.
inline std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries, bool deflated)
{
    // The CRC-32 that zip uses, a bit at a time. 0 - (crc & 1) is all ones when the low bit is set
    // and zero otherwise, so the polynomial is mixed in only for a set bit. Inside this function
    // the name hides zlib's crc32.
    const auto crc32 = [](const std::string& data) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const unsigned char byte : data) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // Writes the low `bytes` bytes of v, lowest first, whatever the machine's own order:
    // 0x04034b50 in 4 bytes comes out as 50 4B 03 04, which begins with "PK".
    const auto le = [](std::string& out, std::uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b)
            out += static_cast<char>((v >> (8 * b)) & 0xFF);
    };
    const auto deflate = [](const std::string& data) {
        z_stream z{};
        // Negative window bits make a raw deflate stream without zlib's header and checksum, which
        // is what a zip entry holds.
        deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // deflateBound gives room for the worst case, so one call with Z_FINISH completes the
        // stream and no loop is needed. The string is cut to the bytes really written afterwards.
        std::string out(deflateBound(&z, data.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        ::deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    };
    // Two strings grow side by side: `zip` takes each local header with its data, `directory` the
    // matching central record. The directory can only be appended after the last entry, once the
    // offsets are known.
    std::string zip, directory;
    for (const auto& [name, data] : entries) {
        // The offset is taken before the local header is written, as the central record must point
        // at that header. The checksum is of the unpacked data, also when the entry is deflated.
        const std::uint32_t offset = static_cast<std::uint32_t>(zip.size()), crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        const std::string packed = deflated ? deflate(data) : data;
        const auto packedSize = static_cast<std::uint32_t>(packed.size());
        const std::uint32_t method = deflated ? 8 : 0;
        le(zip, 0x04034b50, 4);
        // Version needed, flags, method, time and date, two bytes each. The central record below
        // repeats them with the version of the maker in front.
        for (const std::uint32_t v : {20u, 0u, method, 0u, 0u})
            le(zip, v, 2);
        le(zip, crc, 4);
        le(zip, packedSize, 4);
        le(zip, size, 4);
        le(zip, static_cast<std::uint32_t>(name.size()), 2);
        le(zip, 0, 2);
        zip += name + packed;
        le(directory, 0x02014b50, 4);
        for (const std::uint32_t v : {20u, 20u, 0u, method, 0u, 0u})
            le(directory, v, 2);
        le(directory, crc, 4);
        le(directory, packedSize, 4);
        le(directory, size, 4);
        le(directory, static_cast<std::uint32_t>(name.size()), 2);
        // Lengths of the extra field and comment, the disk number and the internal attributes; the
        // four bytes after them are the external attributes.
        for (const std::uint32_t v : {0u, 0u, 0u, 0u})
            le(directory, v, 2);
        le(directory, 0, 4);
        le(directory, offset, 4);
        directory += name;
    }
    const auto start = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    // The end record, by which a reader finds the directory: two disk numbers, the entry count
    // twice, then the directory's size and start and an empty comment.
    le(zip, 0x06054b50, 4);
    le(zip, 0, 2);
    le(zip, 0, 2);
    le(zip, static_cast<std::uint32_t>(entries.size()), 2);
    le(zip, static_cast<std::uint32_t>(entries.size()), 2);
    le(zip, static_cast<std::uint32_t>(directory.size()), 4);
    le(zip, start, 4);
    le(zip, 0, 2);
    return zip;
}

// A square of two triangles named "plate" in glTF, binary glTF, COLLADA and 3MF.
inline const char* const kPlateBase64 = "AAAAAAAAAAAAAAAAAAAgQQAAAAAAAAAAAAAgQQAAIEEAAAAAAAAAAAAAIEEAAAAAAAABAAIAAAACAAMAAAA=";
// `buffer` is pasted in right after the byte length, so it must be empty or begin with a comma, as
// in ,"uri":"plate.bin". Whatever supplies the data must hold 62 bytes: 48 of positions, then the
// indices.
inline std::string plateGltf(const std::string& buffer)
{
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"name":"plate"}],)"
           R"("meshes":[{"name":"plate","primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
           R"("buffers":[{"byteLength":62)" +
           buffer +
           R"(}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,)"
           R"("byteLength":12}],"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3",)"
           R"("min":[0,0,0],"max":[10,10,0]},{"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"}]})";
}
inline std::string plateGlb()
{
    std::string json = plateGltf("");
    // Spaces bring the JSON to a multiple of four bytes: a length of 601 gets three, and 600 gets
    // none because of the outer remainder.
    json.append((4 - json.size() % 4) % 4, ' ');
    std::string bin;
    for (const float v : {0.f, 0.f, 0.f, 10.f, 0.f, 0.f, 10.f, 10.f, 0.f, 0.f, 10.f, 0.f})
        bin.append(reinterpret_cast<const char*>(&v), 4);
    // The seventh index belongs to no triangle. It brings the buffer to 48 + 14 = 62 bytes, the
    // length the JSON announces, while the index view covers the first 12 bytes, six indices.
    for (const std::uint16_t i : {0, 1, 2, 0, 2, 3, 0})
        bin.append(reinterpret_cast<const char*>(&i), 2);
    const auto chunk = [](const std::string& data, const char* kind) {
        const auto size = static_cast<std::uint32_t>(data.size());
        return std::string(reinterpret_cast<const char*>(&size), 4) + std::string(kind, 4) + data;
    };
    const std::string body = chunk(json, "JSON") + chunk(bin, "BIN\0");
    // The magic reads "glTF" in the file on a little-endian machine, followed by version 2 and the
    // length of the whole file, these 12 bytes included.
    const std::uint32_t header[3] = {0x46546C67, 2, static_cast<std::uint32_t>(12 + body.size())};
    return std::string(reinterpret_cast<const char*>(header), 12) + body;
}
// The safety test makes a huge polygon out of this text by finding count="12">, count="4" and the
// triangles element in it, so their spelling and order must be kept.
inline const char* const kPlateDae =
    R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
 <library_geometries><geometry id="plate" name="plate"><mesh>
  <source id="p"><float_array id="pa" count="12">0 0 0 10 0 0 10 10 0 0 10 0</float_array>
   <technique_common><accessor source="#pa" count="4" stride="3"><param name="X" type="float"/>
    <param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
  <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
  <triangles count="2"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2 0 2 3</p></triangles>
 </mesh></geometry></library_geometries>
 <library_visual_scenes><visual_scene id="s"><node id="n" name="plate"><instance_geometry url="#plate"/></node>
 </visual_scene></library_visual_scenes>
 <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
inline std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    return zipArchive(entries, false);
}

// A 3MF package of one model part.
inline std::string package3mf(const std::string& model, bool deflated)
{
    // The relationship's target and the last entry's name must go on naming the same part; the
    // target has a leading slash, the entry has none.
    return zipArchive({
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/)"
         R"(content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.)"
         R"(relationships+xml"/><Default Extension="model" ContentType="application/vnd.ms-package.)"
         R"(3dmanufacturing-3dmodel+xml"/></Types>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/)"
         R"(package/2006/relationships"><Relationship Target="/3D/3dmodel.model" Id="rel0" )"
         R"(Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>)"},
        {"3D/3dmodel.model", model},
    }, deflated);
}

inline std::string plate3mf()
{
    return package3mf(R"(<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" xmlns="http://schemas.)"
                      R"(microsoft.com/3dmanufacturing/core/2015/02"><resources><object id="1" name="plate" )"
                      R"(type="model"><mesh><vertices><vertex x="0" y="0" z="0"/><vertex x="10" y="0" z="0"/>)"
                      R"(<vertex x="10" y="10" z="0"/><vertex x="0" y="10" z="0"/></vertices><triangles>)"
                      R"(<triangle v1="0" v2="1" v3="2"/><triangle v1="0" v2="2" v3="3"/></triangles></mesh>)"
                      R"(</object></resources><build><item objectid="1"/></build></model>)",
                      false);
}

// Six quads numbered from 1, each wound so that its normal points outwards. cubeTriangles holds
// the same faces numbered from 0, so a change here belongs there too.
inline const char* const kCubeObj = "o box\nv 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nv 0 0 10\nv 10 0 10\nv 10 10 10\n"
                             "v 0 10 10\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

// The pattern must take exactly nine ints, such as nine %d, since the coordinates are passed as
// int. A line of 200 characters or more would be cut short.
inline std::string cubeTriangles(const char* perTriangle)
{
    // The cube's 12 triangles, each through a printf-like pattern of 9 coordinates.
    const int q[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    const int p[8][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                         {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    std::string out;
    // Each quad is fanned from its first corner, so 0 3 2 1 gives 0 3 2 and 0 2 1, and both halves
    // keep the quad's winding.
    for (const auto& f : q)
        for (const auto& t : {std::array{f[0], f[1], f[2]}, std::array{f[0], f[2], f[3]}}) {
            char line[200];
            std::snprintf(line, sizeof line, perTriangle, p[t[0]][0], p[t[0]][1], p[t[0]][2], p[t[1]][0],
                          p[t[1]][1], p[t[1]][2], p[t[2]][0], p[t[2]][1], p[t[2]][2]);
            out += line;
        }
    return out;
}

// Expects bare numbers, nine to a triangle; reading stops at the first word that is no number. The
// cube's 108 numbers make 12 triangles and 84 + 12 * 50 = 684 bytes.
inline std::string binaryStl(const std::string& asciiFacets)
{
    std::istringstream in(asciiFacets);
    std::vector<float> values;
    float v;
    while (in >> v)
        values.push_back(v);
    std::string out(80, '\0');
    // Numbers left over after the last full nine are dropped.
    const std::uint32_t count = static_cast<std::uint32_t>(values.size() / 9);
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (std::uint32_t t = 0; t < count; ++t) {
        // A facet is 12 bytes of normal, left zero, 36 of corners and 2 of attributes. Tests that
        // patch a corner count on this: the second facet's first y is at 84 + 50 + 16.
        const float normal[3] = {0, 0, 0};
        out.append(reinterpret_cast<const char*>(normal), 12);
        out.append(reinterpret_cast<const char*>(&values[9 * t]), 36);
        out.append(2, '\0');
    }
    return out;
}

// A closed surface: a torus of rings x segments quads, two triangles each.
// A closed surface of quads cut in two. With `diagonalFirst`, both halves of
// a quad begin with their shared diagonal, so unturned they draw it twice.
inline std::string torusObj(int rings, int segments, bool diagonalFirst = false)
{
    std::ostringstream out;
    // Vertices go out ring by ring, so that of ring i and segment j has the OBJ number i *
    // segments + j + 1, which the faces below rely on.
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double u = 2 * M_PI * i / rings, w = 2 * M_PI * j / segments;
            out << "v " << (100 + 30 * std::cos(w)) * std::cos(u) << " " << (100 + 30 * std::cos(w)) * std::sin(u)
                << " " << 30 * std::sin(w) << "\n";
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            // The remainders join the last ring and segment to the first, which closes the
            // surface. With 3 rings of 4 segments, i = 2 and j = 3 give a = 12, b = 4, c = 1 and d
            // = 9.
            const int a = i * segments + j + 1, b = ((i + 1) % rings) * segments + j + 1;
            const int c = ((i + 1) % rings) * segments + (j + 1) % segments + 1, d = i * segments + (j + 1) % segments + 1;
            // Of the three distinct edges per quad, this order begins both triangles with a-c, so
            // drawnShareOfFile finds about 33 percent if a file keeps it. The other order begins
            // with a-b and a-c, about 67 percent.
            if (diagonalFirst)
                out << "f " << c << " " << a << " " << b << "\nf " << a << " " << c << " " << d << "\n";
            else
                out << "f " << a << " " << b << " " << c << "\nf " << a << " " << c << " " << d << "\n";
        }
    return out.str();
}

// Gives each test a folder of its own and helpers that take names relative to it. Tests typically
// list files() before and after a conversion to see that a failure left nothing.
class ConvertTest : public ::testing::Test {
protected:
    // The file this makes stays in the folder, so a full list expected from files() must include
    // "unused.msh".
    TempMesh folder{"", "unused.msh"};
    std::string path(const std::string& name) const { return folder.folder() + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        // An existing file is replaced. The unnamed stream closes at the end of the statement, so
        // the bytes are written out before the path is returned. A subfolder in the name must
        // exist already.
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    // A glTF mesh of `n` vertices in a row and one triangle, its buffer in
    // NAME.bin beside it: the import library takes a while and a buffer's worth
    // of memory over it.
    std::string writeManyGltf(const std::string& name, std::uint32_t n) const
    {
        // Holds 12 bytes for each vertex and 12 for the three indices: two million vertices make
        // 24,000,012 bytes. The indices are 0, 1 and 2, so n must be at least 3.
        std::string bin;
        for (std::uint32_t i = 0; i < n; ++i)
            for (const float v : {float(i), 0.f, 1.f})
                bin.append(reinterpret_cast<const char*>(&v), 4);
        for (const std::uint32_t i : {0u, 1u, 2u})
            bin.append(reinterpret_cast<const char*>(&i), 4);
        write(name + ".bin", bin);
        // Serves as the length of the positions and the offset of the indices behind them. It is
        // worked out in 64 bits because 12 * n passes 32 bits from 357,913,942 vertices on.
        const std::string points = std::to_string(12 * std::uint64_t{n});
        return write(name + ".gltf",
                     R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
                     R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"buffers":[{"byteLength":)" +
                         std::to_string(bin.size()) + R"(,"uri":")" + name + R"(.bin"}],"bufferViews":[{"buffer":0,)"
                         R"("byteOffset":0,"byteLength":)" + points + R"(},{"buffer":0,"byteOffset":)" + points +
                         R"(,"byteLength":12}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" +
                         std::to_string(n) + R"(,"type":"VEC3","min":[0,0,1],"max":[)" + std::to_string(n - 1) +
                         R"(,0,1]},{"bufferView":1,"componentType":5125,"count":3,"type":"SCALAR"}]})");
    }
    // Only the named files are in the folder: no temporary file was left.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.folder()))
            names.push_back(entry.path().filename().string());
        // The directory is listed in no fixed order; sorted, two listings can be compared with ==.
        // Subfolders appear by name, without what is in them.
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace convert_test
