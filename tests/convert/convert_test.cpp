#include "convert/convert_options.h"
#include "convert/convert_run.h"
#include "convert/import_mesh.h"
#include "convert/isolated_import.h"
#include "convert/mesh_build.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_writer.h"
#include "mesh_generator.h"
#include "support/mesh_text.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/mount.h>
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

namespace {

using Corner = std::array<float, 3>;
using Triangle = std::array<Corner, 3>;

// A triangle turned so its smallest corner comes first: turning keeps orientation.
Triangle canonical(Triangle t)
{
    const auto first = std::min_element(t.begin(), t.end()) - t.begin();
    std::rotate(t.begin(), t.begin() + first, t.end());
    return t;
}

// Reads a .msh file into `sink` through a vertex table the size every command
// uses; `table` points the sink at it for the read.
void readWithTable(const std::string& path, mesh::MeshSink& sink, mesh::VertexTable*& table)
{
    mesh::VertexTable entries(100001);
    table = &entries;
    mesh::MeshGroupReader reader(&entries);
    const auto fault = reader.read(path, sink);
    EXPECT_FALSE(fault) << fault->message;
    table = nullptr;
}

// What a .msh holds, read the way every command reads it, with its limits checked.
struct MshContents {
    std::vector<Triangle> triangles;
    std::size_t groups = 0;
    std::int32_t largestGroup = 0;
    bool numbersWithinGroups = true;
};

MshContents readMsh(const std::string& path)
{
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
                const mesh::Vertex& v = (*table)[n[k]];
                t[k] = {v.x, v.y, v.z};
            }
            c.triangles.push_back(canonical(t));
        }
    } sink;
    readWithTable(path, sink, sink.table);
    std::sort(sink.c.triangles.begin(), sink.c.triangles.end());
    return sink.c;
}

// Every drawing command's reading of the file ends without a fault.
void expectEveryCommandReads(const std::string& path)
{
    struct Mode : mesh::MeshSink {
        mesh::ReadMode mode;
        explicit Mode(mesh::ReadMode m) : mode(m) {}
        mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mode; }
    };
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
double drawnShareOfFile(const std::string& path)
{
    using Position = std::array<float, 3>;
    using Edge = std::pair<Position, Position>;
    struct Sink : mesh::MeshSink {
        mesh::VertexTable* table = nullptr;
        std::set<Edge> all, drawn;
        mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Triangles; }
        Position at(std::size_t n) const { return {(*table)[n].x, (*table)[n].y, (*table)[n].z}; }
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
    return sink.all.empty() ? 0 : 100.0 * double(sink.drawn.size()) / double(sink.all.size());
}

std::vector<Triangle> triangles(const convert::SourceMesh& mesh)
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

int convertFiles(const std::string& in, const std::string& out, std::vector<std::string> extra = {})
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
int convertSaying(const std::vector<std::string>& words, std::string& said)
{
    const convert::ConvertParse parsed = convert::parseConvertOptions(words);
    EXPECT_TRUE(parsed.options) << parsed.error;
    if (!parsed.options)
        return -1;
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* err = ::open_memstream(&text, &length);
    const int status = convert::runConvert(*parsed.options, err, false);
    std::fclose(err);
    said.assign(text, length);
    std::free(text);
    return status;
}

// A zip archive with its entries stored, as 3MF packages may be.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    const auto crc32 = [](const std::string& data) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const unsigned char byte : data) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const auto le = [](std::string& out, std::uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b)
            out += static_cast<char>((v >> (8 * b)) & 0xFF);
    };
    std::string zip, directory;
    for (const auto& [name, data] : entries) {
        const std::uint32_t offset = static_cast<std::uint32_t>(zip.size()), crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        le(zip, 0x04034b50, 4);
        for (const std::uint32_t v : {20u, 0u, 0u, 0u, 0u})
            le(zip, v, 2);
        le(zip, crc, 4);
        le(zip, size, 4);
        le(zip, size, 4);
        le(zip, static_cast<std::uint32_t>(name.size()), 2);
        le(zip, 0, 2);
        zip += name + data;
        le(directory, 0x02014b50, 4);
        for (const std::uint32_t v : {20u, 20u, 0u, 0u, 0u, 0u})
            le(directory, v, 2);
        le(directory, crc, 4);
        le(directory, size, 4);
        le(directory, size, 4);
        le(directory, static_cast<std::uint32_t>(name.size()), 2);
        for (const std::uint32_t v : {0u, 0u, 0u, 0u})
            le(directory, v, 2);
        le(directory, 0, 4);
        le(directory, offset, 4);
        directory += name;
    }
    const auto start = static_cast<std::uint32_t>(zip.size());
    zip += directory;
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
const char* const kPlateBase64 = "AAAAAAAAAAAAAAAAAAAgQQAAAAAAAAAAAAAgQQAAIEEAAAAAAAAAAAAAIEEAAAAAAAABAAIAAAACAAMAAAA=";
std::string plateGltf(const std::string& buffer)
{
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"name":"plate"}],)"
           R"("meshes":[{"name":"plate","primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
           R"("buffers":[{"byteLength":62)" +
           buffer +
           R"(}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,)"
           R"("byteLength":12}],"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3",)"
           R"("min":[0,0,0],"max":[10,10,0]},{"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"}]})";
}
std::string plateGlb()
{
    std::string json = plateGltf("");
    json.append((4 - json.size() % 4) % 4, ' ');
    std::string bin;
    for (const float v : {0.f, 0.f, 0.f, 10.f, 0.f, 0.f, 10.f, 10.f, 0.f, 0.f, 10.f, 0.f})
        bin.append(reinterpret_cast<const char*>(&v), 4);
    for (const std::uint16_t i : {0, 1, 2, 0, 2, 3, 0})
        bin.append(reinterpret_cast<const char*>(&i), 2);
    const auto chunk = [](const std::string& data, const char* kind) {
        const auto size = static_cast<std::uint32_t>(data.size());
        return std::string(reinterpret_cast<const char*>(&size), 4) + std::string(kind, 4) + data;
    };
    const std::string body = chunk(json, "JSON") + chunk(bin, "BIN\0");
    const std::uint32_t header[3] = {0x46546C67, 2, static_cast<std::uint32_t>(12 + body.size())};
    return std::string(reinterpret_cast<const char*>(header), 12) + body;
}
const char* const kPlateDae =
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
std::string plate3mf()
{
    return storedZip({
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/)"
         R"(content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.)"
         R"(relationships+xml"/><Default Extension="model" ContentType="application/vnd.ms-package.)"
         R"(3dmanufacturing-3dmodel+xml"/></Types>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/)"
         R"(package/2006/relationships"><Relationship Target="/3D/3dmodel.model" Id="rel0" )"
         R"(Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>)"},
        {"3D/3dmodel.model",
         R"(<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" xmlns="http://schemas.microsoft.)"
         R"(com/3dmanufacturing/core/2015/02"><resources><object id="1" name="plate" type="model"><mesh>)"
         R"(<vertices><vertex x="0" y="0" z="0"/><vertex x="10" y="0" z="0"/><vertex x="10" y="10" z="0"/>)"
         R"(<vertex x="0" y="10" z="0"/></vertices><triangles><triangle v1="0" v2="1" v3="2"/>)"
         R"(<triangle v1="0" v2="2" v3="3"/></triangles></mesh></object></resources><build>)"
         R"(<item objectid="1"/></build></model>)"},
    });
}

const char* const kCubeObj = "o box\nv 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nv 0 0 10\nv 10 0 10\nv 10 10 10\n"
                             "v 0 10 10\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

std::string cubeTriangles(const char* perTriangle)
{
    // The cube's 12 triangles, each through a printf-like pattern of 9 coordinates.
    const int q[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    const int p[8][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                         {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    std::string out;
    for (const auto& f : q)
        for (const auto& t : {std::array{f[0], f[1], f[2]}, std::array{f[0], f[2], f[3]}}) {
            char line[200];
            std::snprintf(line, sizeof line, perTriangle, p[t[0]][0], p[t[0]][1], p[t[0]][2], p[t[1]][0],
                          p[t[1]][1], p[t[1]][2], p[t[2]][0], p[t[2]][1], p[t[2]][2]);
            out += line;
        }
    return out;
}

std::string binaryStl(const std::string& asciiFacets)
{
    std::istringstream in(asciiFacets);
    std::vector<float> values;
    float v;
    while (in >> v)
        values.push_back(v);
    std::string out(80, '\0');
    const std::uint32_t count = static_cast<std::uint32_t>(values.size() / 9);
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (std::uint32_t t = 0; t < count; ++t) {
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
std::string torusObj(int rings, int segments, bool diagonalFirst = false)
{
    std::ostringstream out;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double u = 2 * M_PI * i / rings, w = 2 * M_PI * j / segments;
            out << "v " << (100 + 30 * std::cos(w)) * std::cos(u) << " " << (100 + 30 * std::cos(w)) * std::sin(u)
                << " " << 30 * std::sin(w) << "\n";
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int a = i * segments + j + 1, b = ((i + 1) % rings) * segments + j + 1;
            const int c = ((i + 1) % rings) * segments + (j + 1) % segments + 1, d = i * segments + (j + 1) % segments + 1;
            if (diagonalFirst)
                out << "f " << c << " " << a << " " << b << "\nf " << a << " " << c << " " << d << "\n";
            else
                out << "f " << a << " " << b << " " << c << "\nf " << a << " " << c << " " << d << "\n";
        }
    return out.str();
}

class ConvertTest : public ::testing::Test {
protected:
    TempMesh folder{"", "unused.msh"};
    std::string path(const std::string& name) const { return folder.folder() + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    // Only the named files are in the folder: no temporary file was left.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ConvertTest, EveryFormatComesInAsAMeshEveryCommandReads)
{
    const std::string facets = cubeTriangles("facet normal 0 0 0\n outer loop\n  vertex %d %d %d\n  vertex %d %d %d\n"
                                             "  vertex %d %d %d\n endloop\nendfacet\n");
    const std::string plyVertices = "0 0 0\n10 0 0\n10 10 0\n0 10 0\n0 0 10\n10 0 10\n10 10 10\n0 10 10\n";
    const std::string plyFaces = "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n";
    const std::string plyHeader = "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                                  "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n";
    std::string plyBinary = "ply\nformat binary_little_endian 1.0\nelement vertex 8\nproperty float x\n"
                            "property float y\nproperty float z\nelement face 6\n"
                            "property list uchar int vertex_indices\nend_header\n";
    {
        std::istringstream in(plyVertices);
        float v;
        while (in >> v)
            plyBinary.append(reinterpret_cast<const char*>(&v), 4);
        std::istringstream faces(plyFaces);
        int n;
        while (faces >> n) {
            plyBinary += static_cast<char>(n);
            for (int k = 0; k < n; ++k) {
                std::int32_t index;
                faces >> index;
                plyBinary.append(reinterpret_cast<const char*>(&index), 4);
            }
        }
    }
    const struct {
        const char* name;
        std::string bytes;
        std::size_t triangles;
        const char* group; // the source's object or material, else the file's name
    } sources[] = {
        {"cube.obj", kCubeObj, 12, "box"},
        {"text.stl", "solid cube\n" + facets + "endsolid cube\n", 12, "cube"},
        {"binary.stl", binaryStl(cubeTriangles("%d %d %d %d %d %d %d %d %d\n")), 12, "binary"},
        {"cube.ply", plyHeader + plyVertices + plyFaces, 12, "cube"},
        {"binary.ply", plyBinary, 12, "binary"},
        {"box.off", "OFF\n8 6 0\n" + plyVertices + plyFaces, 12, "box"},
        {"quad.obj", "v 0 0 0\nv 4 0 0\nv 4 3 0\nv 0 3 0\nf 1 2 3 4\n", 2, "quad"},
        {"pentagon.obj", "usemtl stone\nv 0 0 0\nv 4 0 0\nv 5 3 0\nv 2 5 0\nv -1 3 0\nf 1 2 3 4 5\n", 3, "stone"},
        {"plate.gltf", plateGltf(std::string(R"(,"uri":"data:application/octet-stream;base64,)") + kPlateBase64 + "\""),
         2, "plate"},
        {"plate.glb", plateGlb(), 2, "plate"},
        {"plate.dae", kPlateDae, 2, "plate"},
        {"plate.3mf", plate3mf(), 2, "1"}, // the library names a 3MF object by its id
    };
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        const std::string out = path(std::string(s.name) + ".msh");
        ASSERT_EQ(convertFiles(write(s.name, s.bytes), out), 0);
        expectEveryCommandReads(out);
        const MshContents c = readMsh(out);
        EXPECT_EQ(c.triangles.size(), s.triangles);
        EXPECT_TRUE(c.numbersWithinGroups);
        std::ifstream written(out);
        std::string header;
        std::getline(written, header);
        EXPECT_EQ(header.substr(header.find_last_of(" ;") + 1), s.group) << header;
        if (s.triangles == 12) {
            // The cube's own corners, each triangle's orientation kept (outward or inward alike).
            const convert::ImportResult again = convert::importMesh(path(s.name), *convert::formatOfPath(s.name), {});
            ASSERT_TRUE(again.mesh);
            EXPECT_EQ(c.triangles, triangles(*again.mesh));
        }
    }
}

TEST_F(ConvertTest, LargeMeshesAreCutIntoCompactGroupsAndShowTwoThirdsOfTheirEdges)
{
    // 20,000 vertices on a closed surface.
    const std::string out = path("torus.msh");
    ASSERT_EQ(convertFiles(write("torus.obj", torusObj(200, 100)), out), 0);
    expectEveryCommandReads(out);
    const MshContents c = readMsh(out);
    EXPECT_EQ(c.triangles.size(), 40000u);
    EXPECT_GT(c.groups, 2u);
    EXPECT_LE(c.largestGroup, 9001);
    EXPECT_TRUE(c.numbersWithinGroups);

    convert::SourceMesh mesh = *convert::importMesh(path("torus.obj"), convert::Format::Obj, {}).mesh;
    convert::weld(mesh);
    const convert::BuiltMesh built = convert::buildGroups(mesh);
    EXPECT_EQ(built.edges, 60000u); // three halves of the triangles on a closed surface
    EXPECT_GE(double(built.drawnEdges) / double(built.edges), 0.64);

    // The share the converter reports is the one the written file draws,
    // here where each triangle must be turned to draw an edge of its own.
    std::string said;
    ASSERT_EQ(convertSaying({write("diagonal.obj", torusObj(200, 100, true)), path("diagonal.msh")}, said), 0);
    const double share = drawnShareOfFile(path("diagonal.msh"));
    char text[64];
    std::snprintf(text, sizeof text, "Quick draw shows %.1f%% of the edges", share);
    EXPECT_NE(said.find(text), std::string::npos) << said << " (the file: " << text << ")";
    EXPECT_GT(share, 60.0);
}

// Every step of a conversion is told in its turn, each from its start to its
// end, so a bar can say where a long one is.
TEST_F(ConvertTest, ProgressIsToldStepByStep)
{
    const std::string obj = write("torus.obj", torusObj(60, 40));
    std::vector<std::pair<convert::ImportStep, double>> told;
    const convert::ImportResult imported = convert::importIsolated(
        obj, convert::Format::Obj, convert::defaultImportLimits(1 << 20),
        [&](convert::ImportStep step, double share) { told.emplace_back(step, share); });
    ASSERT_TRUE(imported.mesh) << imported.error;
    std::vector<convert::ImportStep> steps;
    for (const auto& [step, share] : told) {
        ASSERT_GE(share, 0.0);
        ASSERT_LE(share, 1.0);
        if (steps.empty() || steps.back() != step)
            steps.push_back(step);
    }
    EXPECT_EQ(steps, (std::vector<convert::ImportStep>{convert::ImportStep::Reading, convert::ImportStep::Checking,
                                                       convert::ImportStep::Collecting,
                                                       convert::ImportStep::Receiving}));
    for (std::size_t i = 1; i < told.size(); ++i) {
        if (told[i].first == told[i - 1].first) {
            EXPECT_GE(told[i].second, told[i - 1].second) << convert::stepName(told[i].first) << " went back";
        }
    }
    EXPECT_EQ(told.back().second, 1.0);

    convert::SourceMesh mesh = *imported.mesh;
    for (const bool building : {false, true}) {
        std::vector<double> shares;
        const auto collect = [&](double share) { shares.push_back(share); };
        if (building)
            convert::buildGroups(mesh, collect);
        else
            convert::weld(mesh, collect);
        SCOPED_TRACE(building ? "ordering" : "joining");
        ASSERT_FALSE(shares.empty());
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
        EXPECT_EQ(shares.back(), 1.0);
    }
}

TEST_F(ConvertTest, GroupsAreCompactPiecesOfTheSurface)
{
    // A flat sheet of 300 x 300 vertices: ten or more groups.
    std::ostringstream obj;
    constexpr int kSide = 300;
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j)
            obj << "v " << i << " " << j << " 0\n";
    for (int i = 0; i + 1 < kSide; ++i)
        for (int j = 0; j + 1 < kSide; ++j) {
            const int a = i * kSide + j + 1;
            obj << "f " << a << " " << a + kSide << " " << a + kSide + 1 << " " << a + 1 << "\n";
        }
    write("sheet.obj", obj.str());
    convert::SourceMesh mesh = *convert::importMesh(path("sheet.obj"), convert::Format::Obj, {}).mesh;
    convert::weld(mesh);
    const convert::BuiltMesh built = convert::buildGroups(mesh);
    ASSERT_GE(built.groups.size(), 10u);
    // The groups' boxes together cover the sheet a few times at most.
    double covered = 0;
    for (const convert::Group& g : built.groups) {
        float low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f};
        for (const std::uint32_t v : g.vertices) {
            const convert::Point& p = built.points[v];
            low[0] = std::min(low[0], p.x), high[0] = std::max(high[0], p.x);
            low[1] = std::min(low[1], p.y), high[1] = std::max(high[1], p.y);
        }
        covered += double(high[0] - low[0]) * (high[1] - low[1]);
    }
    EXPECT_LT(covered, 3.0 * (kSide - 1) * (kSide - 1)); // a random order: every group over nearly all of it
}

TEST_F(ConvertTest, RoundTripsKeepTrianglesAndCoordinates)
{
    const std::string msh = path("torus.msh");
    ASSERT_EQ(convertFiles(write("torus.obj", torusObj(40, 30)), msh), 0);
    const MshContents original = readMsh(msh);
    for (const std::vector<std::string>& way : {std::vector<std::string>{"back.obj"}, {"back.ply"}, {"back.stl"},
                                                 {"ascii.ply", "--ascii"}}) {
        SCOPED_TRACE(way[0]);
        std::vector<std::string> options(way.begin() + 1, way.end());
        ASSERT_EQ(convertFiles(msh, path(way[0]), options), 0);
        const std::string again = path(way[0] + ".msh");
        ASSERT_EQ(convertFiles(path(way[0]), again), 0);
        const MshContents back = readMsh(again);
        ASSERT_EQ(back.triangles.size(), original.triangles.size());
        for (std::size_t i = 0; i < back.triangles.size(); ++i)
            ASSERT_EQ(back.triangles[i], original.triangles[i]) << i;
    }
}

// Every vertex of a .msh file as written, by its second coordinate (which the
// tests below make a whole number of its own for each).
std::map<float, float> xByY(const std::string& path)
{
    std::ifstream in(path);
    std::map<float, float> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        std::string word;
        std::size_t vertices = 0, triangles = 0;
        if (!(head >> word >> vertices >> triangles) || word != "GEOM")
            continue;
        for (std::size_t v = 0; v < vertices && std::getline(in, line); ++v) {
            char* end = nullptr;
            const float x = std::strtof(line.c_str(), &end);
            out[std::strtof(end, nullptr)] = x;
        }
    }
    return out;
}

// Numbers the import library's own parser gets a step or more wrong; the
// reference is the C library's strtof.
const char* const kHardNumbers[] = {
    "3.4028235e38", "-3.4028235e38", "3.4028234e38", "1.17549435e-38", "1.4e-45", "7.0064923e-45", "1.5e-39",
    "16777217",     "0.1",           "-7.3699",      "0.78535",        "1.00000006", "+8.589973e9", "123456.789",
    "1e-7",         "-0.000123456789", "4.2e-45", "-65504.0001",
};

TEST_F(ConvertTest, TextSourcesGiveTheNearestFloat)
{
    constexpr std::size_t n = std::size(kHardNumbers);
    static_assert(n % 3 == 0, "whole triangles");
    // Vertex i at (number i, i, 0); one triangle per three.
    std::ostringstream obj, stl, ply, plyDouble, off;
    obj << "o hard\n";
    stl << "solid hard\n";
    for (std::ostringstream* p : {&ply, &plyDouble})
        *p << "ply\nformat ascii 1.0\nelement vertex " << n << "\nproperty " << (p == &ply ? "float" : "double")
           << " x\nproperty " << (p == &ply ? "float" : "double") << " y\nproperty float z\nelement face "
           << n / 3 << "\nproperty list uchar int vertex_indices\nend_header\n";
    off << "OFF\n" << n << " " << n / 3 << " 0\n";
    for (std::size_t i = 0; i < n; ++i) {
        obj << "v " << kHardNumbers[i] << " " << i << " 0\n";
        if (i % 3 == 0)
            stl << "facet normal 0 0 1\nouter loop\n";
        stl << "vertex " << kHardNumbers[i] << " " << i << " 0\n";
        if (i % 3 == 2)
            stl << "endloop\nendfacet\n";
        for (std::ostringstream* p : {&ply, &plyDouble, &off})
            *p << kHardNumbers[i] << " " << i << " 0\n";
    }
    stl << "endsolid hard\n";
    for (std::size_t t = 0; t + 2 < n; t += 3) {
        obj << "f " << t + 1 << " " << t + 2 << " " << t + 3 << "\n";
        for (std::ostringstream* p : {&ply, &plyDouble, &off})
            *p << "3 " << t << " " << t + 1 << " " << t + 2 << "\n";
    }
    for (const auto& [name, text] : {std::pair{"hard.obj", obj.str()}, {"hard.stl", stl.str()},
                                     {"hard.ply", ply.str()}, {"double.ply", plyDouble.str()}, {"hard.off", off.str()}}) {
        SCOPED_TRACE(name);
        const std::string out = path(std::string(name) + ".msh");
        ASSERT_EQ(convertFiles(write(name, text), out), 0);
        const std::map<float, float> written = xByY(out);
        for (std::size_t i = 0; i < n; ++i) {
            const auto at = written.find(float(i));
            ASSERT_NE(at, written.end()) << i;
            const float expected = std::strtof(kHardNumbers[i], nullptr);
            EXPECT_EQ(std::memcmp(&at->second, &expected, sizeof expected), 0)
                << kHardNumbers[i] << " came out as " << at->second << ", not " << expected;
        }
    }

    // "2e-45" and "2.5e-45" are two steps above zero to the library; the
    // first is one, the second two. Both keep its reading, and that is said.
    const std::string doubt = write("doubt.obj", "v 2e-45 1 0\nv 2.5e-45 1 0\nv 0.1 2 0\nv 0.2 3 0\n"
                                                 "f 1 3 4\nf 2 3 4\n");
    std::string said;
    ASSERT_EQ(convertSaying({doubt, path("doubt.msh")}, said), 0) << said;
    EXPECT_NE(said.find("1 positions keep the import library's reading"), std::string::npos) << said;
    const std::map<float, float> written = xByY(path("doubt.msh"));
    EXPECT_EQ(written.at(2.0f), 0.1f);
    EXPECT_EQ(written.at(3.0f), 0.2f);
}

TEST_F(ConvertTest, BadInputsWriteNothing)
{
    const std::string facets = binaryStl(cubeTriangles("%d %d %d %d %d %d %d %d %d\n"));
    const struct {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"truncated.stl", facets.substr(0, facets.size() - 30)},
        {"lying.ply", "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                      "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n"
                      "0 0 0\n1 0 0\n1 1 0\n3 0 1 2\n"},
        {"past.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 9\n"},
        {"points.obj", "v 0 0 0\nv 1 0 0\np 1 2\n"},
        {"bad.msh.obj", "not a mesh at all\n"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        write(b.name, b.bytes);
        const auto before = files();
        EXPECT_EQ(convertFiles(path(b.name), path("out.msh")), 1);
        EXPECT_EQ(files(), before);
    }
    // Only plain files are read, also where a source names one: a pipe would block.
    const std::string pipe = path("pipe.obj");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& in : {pipe, std::string("/dev/zero")}) {
        SCOPED_TRACE(in);
        const auto before = files();
        std::string said;
        EXPECT_EQ(convertSaying({"--from", "obj", in, path("out.msh")}, said), 1);
        EXPECT_EQ(said, "tessaro-convert: cannot read \"" + in + "\": it is not a regular file.\n");
        EXPECT_EQ(files(), before);
    }
    ::unlink(pipe.c_str());
    ASSERT_EQ(::mkfifo(path("materials.mtl").c_str(), 0600), 0);
    write("named.obj", std::string("mtllib materials.mtl\n") + kCubeObj);
    EXPECT_EQ(convertFiles(path("named.obj"), path("named.msh"), {"--time-limit", "5"}), 0);
    ::unlink(path("materials.mtl").c_str());

    // A .msh file with no group is no mesh, whatever it holds.
    write("words.msh", "just some words\nGEOMETRY 3 1\n");
    {
        const auto before = files();
        std::string said;
        EXPECT_EQ(convertSaying({path("words.msh"), path("words.obj")}, said), 1);
        EXPECT_EQ(said, "tessaro-convert: \"" + path("words.msh") +
                            "\" holds no mesh: no line begins with \"GEOM \".\n");
        EXPECT_EQ(files(), before);
    }
    // Out of .msh: the reader's fault, and the existing output left alone.
    write("bad.msh", "GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 x\n");
    write("kept.obj", "an earlier file");
    EXPECT_EQ(convertFiles(path("bad.msh"), path("kept.obj")), 1);
    std::ifstream kept(path("kept.obj"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier file");
    // Nor is the input ever the output.
    write("same.msh", "GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n");
    const convert::ConvertParse same = convert::parseConvertOptions({"--to", "obj", path("same.msh"), path("same.msh")});
    ASSERT_TRUE(same.options);
    EXPECT_EQ(convert::runConvert(*same.options, stderr, false), 1);
}

// Sources refused before the import library reads them, each with what is
// wrong in words a user can act on; and the near misses that are fine.
TEST_F(ConvertTest, SourcesAreCheckedBeforeTheLibraryReadsThem)
{
    const std::string cube = binaryStl(cubeTriangles("%d %d %d %d %d %d %d %d %d\n"));
    const std::string plyHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                "property float z\nelement face 1\nproperty list uchar int vertex_indices\n";
    const std::string offBody = "0 0 0\n10 0 0\n0 10 0\n0 0 10\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* said; // nullptr: converted
    } cases[] = {
        {"zeros.stl", std::string(4096, '\0'),
         "as a binary STL it announces 0 triangles, which take 84 bytes, but it holds 4096 bytes; nor does it begin "
         "with \"solid\" as a text STL does"},
        {"short.stl", "abc", "at 3 bytes it is too short for a binary STL and does not begin with \"solid\" as a text "
                             "STL does"},
        {"solid-header.stl", "solid, but binary" + cube.substr(17), nullptr},
        {"solid-cut.stl", "solid, but binary" + cube.substr(17, 600),
         "as a binary STL it announces 12 triangles, which take 684 bytes, but it holds 617 bytes; it begins with "
         "\"solid\" as a text STL does, but holds bytes no text does"},
        {"cut.ply", "ply\nformat ascii 1.0\n", "its header ends without an end_header line"},
        {"keyword.ply", plyHead + "frobnicate\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         "line 9 of the PLY header begins with \"frobnicate\", which is not a PLY keyword"},
        {"format.ply", "ply\nformat binary_middle_endian 1.0\nend_header\n",
         "line 2 of the PLY header names the format \"binary_middle_endian\", not ascii, binary_little_endian or "
         "binary_big_endian"},
        {"commented.ply", plyHead + "comment made by hand\nobj_info none\nend_header\n0 0 0\n10 0 0\n0 10 0\n3 0 1 2\n",
         nullptr},
        {"far.off", "OFF\n4 1 0\n" + offBody + "3 0 1 4\n",
         "line 7 names the corner \"4\", not one of the 4 vertices (0 to 3)"},
        {"fewer.off", "OFF\n4 2 0\n" + offBody + "3 0 1 2\n", "the OFF header announces 2 faces; the file holds 1"},
        {"huge.off", "OFF\n2000000000 2000000000 0\n0 0 0\n",
         "the OFF header announces 2000000000 vertices and 2000000000 faces, more than its 34 bytes can hold"},
        {"cut-face.off", "OFF\n4 1 0\n" + offBody + "4 0 1 2\n", "line 7 gives a face of 4 corners and lists 3"},
        {"last.off", "OFF\n# made by hand\n4 1 0\r\n" + offBody + "3\t1 2 3 # the last one\n", nullptr},
        {"marked.obj", "\xef\xbb\xbfv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "it begins with a UTF-8 byte-order mark, which the import library takes for part of its first line; save "
         "it without the mark and convert that"},
        {"wide.obj", std::string("\xff\xfev\0 \0" "0\0 \0" "0\0 \0" "0\0\n\0", 18),
         "it is UTF-16 text, which the import library cannot read; save it as UTF-8 or ASCII and convert that"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        std::string said;
        const int status = convertSaying({path(c.name), path("out.msh")}, said);
        if (!c.said) {
            EXPECT_EQ(status, 0) << said;
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said, "tessaro-convert: cannot read \"" + path(c.name) + "\": " + c.said + ".\n");
    }
}

// Files the import library takes too long on, stops on with a failed internal
// check (an abort, in a Release build too) and runs out of memory on.
TEST_F(ConvertTest, TheImportLibraryCannotTakeTheConverterDown)
{
    static const char kFailedCheck[] =
        "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
        "property float z\nelement face 3\nproperty list uchar int vertex_indices\nend_header\n"
        "\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x00\x00\x00\x00\x00\x70\x00\x00\x00\x00\x00\x00\x80\x3f\x03\x00"
        "\x00\x00\x00\x01\xa7\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00\x03"
        "\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00";
    // One polygon of 32,000 corners: the library's triangulation takes seconds.
    std::string polygon, face = "f";
    for (int i = 0; i < 32000; ++i) {
        polygon += "v ";
        polygon += std::to_string(std::cos(i * 1.9634954e-4) * 1000) + " " +
                   std::to_string(std::sin(i * 1.9634954e-4) * 1000) + " 0\n";
        face += ' ';
        face += std::to_string(i + 1);
    }
    polygon += face + "\n";
    // A million vertices: more than 64 MB once the library holds them.
    std::string many;
    for (int i = 0; i < 1000000; ++i)
        many += "v " + std::to_string(i) + " 0 1\n";
    many += "f 1 2 3\n";
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> options;
        const char* said;
    } cases[] = {
        {"polygon.obj", polygon, {"--time-limit", "1"},
         "the import library stopped answering after 1 s (--time-limit gives it longer)."},
        {"check.ply", std::string(kFailedCheck, sizeof kFailedCheck - 1), {},
         "the import library failed one of its own checks (in TriangulateProcess.cpp) and stopped; the file is "
         "likely damaged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        const auto before = files();
        std::vector<std::string> words = c.options;
        words.push_back(path(c.name));
        words.push_back(path("out.msh"));
        std::string message;
        EXPECT_EQ(convertSaying(words, message), 1);
        EXPECT_EQ(message, "tessaro-convert: cannot read \"" + path(c.name) + "\": " + c.said + "\n");
        EXPECT_EQ(files(), before); // no output, no temporary file
    }
    // An OFF face of twelve corners: the library (5.2) quietly drops it. The
    // triangles it made are counted against the file's: all of them, or nothing.
    std::string wide = "OFF\n15 2 0\n0 0 5\n10 0 5\n0 10 5\n", corners = "12";
    for (int i = 0; i < 12; ++i) {
        wide += std::to_string(std::cos(i * 0.52359878) * 1000) + " " + std::to_string(std::sin(i * 0.52359878) * 1000) +
                " 0\n";
        corners += " " + std::to_string(i + 3);
    }
    write("wide.off", wide + "3 0 1 2\n" + corners + "\n");
    {
        const auto before = files();
        std::string said;
        if (convertSaying({"--fit", path("wide.off"), path("out.msh")}, said) == 0) {
            EXPECT_EQ(readMsh(path("out.msh")).triangles.size(), 11u) << said;
            std::filesystem::remove(path("out.msh"));
        } else {
            EXPECT_EQ(said, "tessaro-convert: cannot read \"" + path("wide.off") + "\": the import library read 1 of the "
                            "11 triangles its faces make; nothing is written rather than part of the mesh.\n");
        }
        EXPECT_EQ(files(), before);
    }

#if !defined(__SANITIZE_ADDRESS__) // its shadow memory rules out a limit on address space
    // Out of memory, through the program as users run it: a child of this
    // test's process could use the memory the test has freed, within any limit.
    write("many.obj", many);
    const auto before = files();
    const std::string command = std::string(TESSARO_CONVERT) + " --memory-limit 64 '" + path("many.obj") + "' '" +
                                path("out.msh") + "' 2>&1";
    std::FILE* program = ::popen(command.c_str(), "r");
    ASSERT_TRUE(program);
    std::string said;
    for (int c; (c = std::fgetc(program)) != EOF;)
        said += static_cast<char>(c);
    const int status = ::pclose(program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(said, "tessaro-convert: cannot read \"" + path("many.obj") +
                        "\": the import library ran out of memory (its limit is 64 MB; --memory-limit gives it "
                        "more).\n");
    EXPECT_EQ(files(), before);
#endif
}

// OUT as users may give it: a pipe, a device or a folder is refused and left
// as it is; a symbolic link is written through; a replaced file keeps its
// permissions.
TEST_F(ConvertTest, OutputIsOnlyEverAPlainFileReplacedWhole)
{
    write("in.msh", "GEOM 3 1\n0 0 0\n10 0 0\n0 10 0\n0 1 2\n");
    ASSERT_EQ(::mkfifo(path("pipe.obj").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(path("folder.obj").c_str(), 0700), 0);
    std::vector<std::pair<std::string, std::string>> refused = {{"pipe.obj", "a named pipe"},
                                                                {"folder.obj", "a folder"}};
    // A copy of /dev/null, as root can make one: never the real one.
    if (::mknod(path("null.obj").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        refused.push_back({"null.obj", "a device"});
    for (const auto& [name, kind] : refused) {
        SCOPED_TRACE(name);
        std::string said;
        EXPECT_EQ(convertSaying({path("in.msh"), path(name)}, said), 1);
        EXPECT_EQ(said, "tessaro-convert: will not write to \"" + path(name) + "\": it is " + kind + ", not a file.\n");
        struct stat info;
        ASSERT_EQ(::lstat(path(name).c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
    }

    write("real.obj", "an earlier file");
    ASSERT_EQ(::symlink("real.obj", path("link.obj").c_str()), 0);
    EXPECT_EQ(convertFiles(path("in.msh"), path("link.obj")), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.obj")));
    std::ifstream real(path("real.obj"));
    const std::string written((std::istreambuf_iterator<char>(real)), {});
    EXPECT_NE(written.find("\nf "), std::string::npos) << written;

    write("private.obj", "an earlier file");
    ASSERT_EQ(::chmod(path("private.obj").c_str(), 0640), 0);
    EXPECT_EQ(convertFiles(path("in.msh"), path("private.obj")), 0);
    struct stat info;
    ASSERT_EQ(::stat(path("private.obj").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A full disk is said with OUT's name and the system's reason, and leaves nothing.
TEST_F(ConvertTest, AFullDiskIsSaidWithThePathAndTheReason)
{
    const std::string disk = path("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
    meshgen::SurfaceShape shape;
    shape.triangles = 20000;
    meshgen::writeMesh(path("in.msh"), shape);
    write("in.obj", kCubeObj);
    for (const auto& [in, out] : {std::pair{path("in.msh"), disk + "/out.ply"},
                                  std::pair{path("in.obj"), disk + "/out.msh"}}) {
        const std::string fit = out.ends_with(".msh") ? "--fit" : "--ascii"; // no hint about the mesh's size
        SCOPED_TRACE(out);
        // Into .msh the cube is small: the disk is filled first.
        if (out.ends_with(".msh"))
            std::ofstream(disk + "/filler", std::ios::binary) << std::string(1 << 20, 'x');
        std::string said;
        EXPECT_EQ(convertSaying({fit, in, out}, said), 1);
        EXPECT_EQ(said, "tessaro-convert: cannot write \"" + out + "\": No space left on device.\n");
        EXPECT_FALSE(std::filesystem::exists(out));
        std::filesystem::remove(disk + "/filler");
        EXPECT_TRUE(std::filesystem::is_empty(disk));
    }
    ::umount(disk.c_str());
}

// An interrupt while OUT is being written leaves neither OUT nor the
// temporary file beside it.
TEST_F(ConvertTest, AnInterruptLeavesNothingBehind)
{
    meshgen::SurfaceShape shape;
    shape.triangles = 1000000;
    meshgen::writeMesh(path("large.msh"), shape);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string out = path("large.ply");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(TESSARO_CONVERT, TESSARO_CONVERT, path("large.msh").c_str(), out.c_str(), nullptr);
            ::_exit(127);
        }
        // Until the temporary file is there: then the conversion is writing.
        const auto pending = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(path(".")))
                if (entry.path().filename().string().rfind(".large.ply.", 0) == 0)
                    return true;
            return false;
        };
        int status = 0;
        bool ended = false;
        while (!pending() && !(ended = ::waitpid(pid, &status, WNOHANG) == pid))
            ::usleep(200);
        ASSERT_FALSE(ended) << "the conversion ended before it could be interrupted";
        ::kill(pid, signal);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_FALSE(pending());
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(ConvertOptions, FormatsAndRefusals)
{
    const auto parsed = convert::parseConvertOptions({"--from", "MSH", "--to=ply", "--ascii", "a.bin", "b.out"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(*parsed.options->from, convert::Format::Msh);
    EXPECT_EQ(*parsed.options->to, convert::Format::Ply);
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"a.obj", "b.stl"}, {"a.msh", "b.msh"}, {"a.msh", "b.off"},
                                              {"a.obj", "b.msh", "--scale", "0"}, {"a.obj", "b.msh", "--fit", "--scale", "2"},
                                              {"a.msh", "b.obj", "--fit"}, {"a.msh", "b.obj", "--ascii"},
                                              {"a.xyz", "b.msh"}, {"a.obj"}, {"--frobnicate", "a.obj", "b.msh"},
                                              {"a.obj", "b.msh", "--time-limit", "0"},
                                              {"a.obj", "b.msh", "--memory-limit", "12x"},
                                              {"a.msh", "b.obj", "--time-limit", "5"}})
        EXPECT_FALSE(convert::parseConvertOptions(words).options) << words[0] << " " << words[1];
}

TEST(ConvertOptions, MessagesSayWhatIsWrongWithWhatWasTyped)
{
    const auto help = convert::parseConvertOptions({"-h"});
    ASSERT_TRUE(help.options) << help.error;
    EXPECT_TRUE(help.options->help);
    const struct {
        std::vector<std::string> words;
        std::string error;
    } cases[] = {
        {{"a.msh", "b.msh"}, "both a.msh and b.msh are .msh: a conversion needs one side that is not .msh (OBJ, STL, "
                             "PLY, OFF, glTF, 3MF or COLLADA)"},
        {{"a.msh", "b.glb"}, "binary glTF is read, not written"},
        {{"a.obj", "b.stl"}, "neither a.obj nor b.stl is .msh: tessaro-convert converts into or out of .msh, one side "
                             "must be .msh"},
        {{"--acsii", "a.msh", "b.ply"}, "unknown option --acsii; did you mean --ascii?"},
        {{"--form", "obj", "a", "b.msh"}, "unknown option --form; did you mean --from?"},
        {{"--verbose", "a.obj", "b.msh"}, "unknown option --verbose"},
        {{"--quiet", "a.obj", "b.msh"}, "unknown option --quiet"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert::parseConvertOptions(c.words).error, c.error) << c.words[0];
}

TEST(ConvertBuild, WeldJoinsPlusAndMinusZero)
{
    convert::SourceMesh m;
    m.points = {{0, 0, 0}, {-0.0f, 0, 0}, {1, 0, 0}, {0, 1, -0.0f}, {0, 1, 0}, {1, 1, 0}};
    m.triangles = {{0, 2, 3}, {1, 2, 4}, {1, 0, 5}}; // the last joins two corners and goes
    m.objects = {{"a", 0}};
    convert::weld(m);
    EXPECT_EQ(m.points.size(), 4u);
    ASSERT_EQ(m.triangles.size(), 2u);
    EXPECT_EQ(m.triangles[0], m.triangles[1]);
}

TEST(ConvertBuild, NumbersAndNames)
{
    EXPECT_EQ(convert::withThousands(12345678), "12,345,678");
    EXPECT_EQ(convert::withThousands(999), "999");
    EXPECT_EQ(mesh::headerName(" wheel\tfront;left\x01 "), "wheel_front_left_");
    // Every float back exactly from its shortest text.
    for (const float v : {0.1f, -3.4028235e38f, 1.17549435e-38f, 1e-45f, 123456.789f, -0.0f}) {
        char text[32];
        const std::size_t n = mesh::formatFloat(v, text);
        EXPECT_EQ(std::strtof(std::string(text, n).c_str(), nullptr), v) << std::string(text, n);
    }
}

} // namespace
