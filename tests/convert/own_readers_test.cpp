// Our readers of OBJ, STL, PLY and OFF from the bytes up: polygons cut as they
// lie, lines that cross the reads' block ends, every binary type in both byte
// orders, and names taken from the source.
#include "convert/convert_fixture.h"
#include "convert/own_readers.h"
#include "convert/polygon_cut.h"
#include "convert/source_readers.h"

#include <bit>
#include <limits>
#include <random>
#include <regex>

namespace {

using namespace convert_test;

convert::ImportResult readText(const std::string& text, convert::Format format, std::size_t block = 1 << 20)
{
    mesh::MemorySource source(text);
    return convert::readOwnFrom(source, text.size(), format, {}, block);
}

// Twice the signed area of a polygon in the XY plane, by the shoelace formula.
double shoelace(const std::vector<std::array<double, 2>>& p)
{
    double sum = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        sum += a[0] * b[1] - b[0] * a[1];
    }
    return sum;
}

// Whether a point lies inside a polygon, by counting crossings of a ray.
bool inside(const std::vector<std::array<double, 2>>& p, double x, double y)
{
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i][1] > y) != (p[j][1] > y) && x < (p[j][0] - p[i][0]) * (y - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0])
            in = !in;
    return in;
}

TEST(OwnReaders, PolygonsAreCutIntoTrianglesThatCoverThem)
{
    std::vector<std::array<double, 2>> comb; // teeth pointing up: many concave corners
    for (int t = 0; t < 12; ++t) {
        comb.push_back({t * 10.0, 0});
        comb.push_back({t * 10.0 + 5, 50});
    }
    comb.push_back({120, 0});
    comb.push_back({120, -10});
    comb.push_back({0, -10});
    std::vector<std::array<double, 2>> star;
    for (int k = 0; k < 10; ++k)
        star.push_back({std::cos(k * M_PI / 5) * (k % 2 ? 3 : 10), std::sin(k * M_PI / 5) * (k % 2 ? 3 : 10)});
    const struct {
        const char* name;
        std::vector<std::array<double, 2>> corners;
    } polygons[] = {
        {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
        {"arrow", {{0, 0}, {10, 0}, {2, 2}, {0, 10}}}, // concave at its third corner
        {"arrow turned", {{2, 2}, {0, 10}, {0, 0}, {10, 0}}},
        {"L", {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}},
        {"clockwise L", {{0, 6}, {2, 6}, {2, 2}, {6, 2}, {6, 0}, {0, 0}}},
        {"comb", comb},
        {"star", star},
    };
    // In the XY plane, and the same turned into the YZ plane (where X is the axis dropped).
    for (const auto& p : polygons)
        for (const bool upright : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (upright ? " upright" : ""));
            std::string obj;
            std::string face = "f";
            for (std::size_t i = 0; i < p.corners.size(); ++i) {
                const auto& c = p.corners[i];
                std::ostringstream line;
                if (upright)
                    line << "v 7 " << c[0] << " " << c[1] << "\n";
                else
                    line << "v " << c[0] << " " << c[1] << " 7\n";
                obj += line.str();
                face += ' ';
                face += std::to_string(i + 1);
            }
            const convert::ImportResult r = readText(obj + face + "\n", convert::Format::Obj);
            ASSERT_TRUE(r.mesh) << r.error;
            ASSERT_EQ(r.mesh->triangles.size(), p.corners.size() - 2);
            const double area = shoelace(p.corners);
            double covered = 0;
            for (const auto& t : r.mesh->triangles) {
                std::vector<std::array<double, 2>> flat;
                for (const std::uint32_t v : t) {
                    const convert::Point& q = r.mesh->points[v];
                    flat.push_back(upright ? std::array{double(q.y), double(q.z)} : std::array{double(q.x), double(q.y)});
                }
                const double a = shoelace(flat);
                // Turned as the polygon is, and inside it.
                EXPECT_GT(a * area, 0) << "a triangle turned against its polygon";
                EXPECT_TRUE(inside(p.corners, (flat[0][0] + flat[1][0] + flat[2][0]) / 3,
                                   (flat[0][1] + flat[1][1] + flat[2][1]) / 3))
                    << "a triangle outside its polygon";
                covered += a;
            }
            EXPECT_NEAR(covered, area, 1e-6 * std::fabs(area));
        }
    // A cut that would take too long is refused, not waited for.
    std::vector<convert::Point> combCorners;
    for (const auto& c : comb)
        combCorners.push_back({float(c[0]), float(c[1]), 0});
    std::vector<std::array<std::uint32_t, 3>> cut;
    EXPECT_FALSE(convert::cutPolygon(combCorners, cut, 100));
    cut.clear();
    EXPECT_TRUE(convert::cutPolygon(combCorners, cut));
    EXPECT_EQ(cut.size(), comb.size() - 2);
    // Corners named before they are read: cut once they are.
    for (const char* obj : {"f 1 2 3 4\nv 0 0 0\nv 10 0 0\nv 2 2 0\nv 0 10 0\n",
                            "v 0 0 0\nv 10 0 0\nv 2 2 0\nf 1 2 3 4\nv 0 10 0\n"}) { // the next vertex only
        const convert::ImportResult later = readText(obj, convert::Format::Obj);
        ASSERT_TRUE(later.mesh) << later.error;
        EXPECT_EQ(later.mesh->triangles, (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}, {0, 2, 3}})) << obj;
    }
    // A convex polygon is a fan from its first corner, as other tools cut it.
    const convert::ImportResult fan =
        readText("v 0 0 0\nv 4 0 0\nv 5 3 0\nv 2 5 0\nv -1 3 0\nf 1 2 3 4 5\n", convert::Format::Obj);
    ASSERT_TRUE(fan.mesh);
    EXPECT_EQ(fan.mesh->triangles, (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
}

// The same lines, ended and spaced every way, read the same whatever size of
// read cuts them. Past the first 4 KB, which are read whole to tell how
// lines end, so a comment or blank lines come first.
TEST(OwnReaders, LinesReadTheSameAcrossEveryBlockEnd)
{
    const std::string longNumber = "0." + std::string(300, '1');
    std::string comment, facets; // STL has no comments: facets before the one read
    for (int i = 0; i < 100; ++i)
        comment += "# a comment of forty-five bytes, to pad with\n";
    for (int i = 0; i < 50; ++i)
        facets += "facet normal 0 0 0\n outer loop\n  vertex 9 9 9\n  vertex 8 8 8\n  vertex 7 7 7\n endloop\nendfacet\n";
    const struct {
        convert::Format format;
        std::string text;
    } files[] = {
        {convert::Format::Obj, comment + "# a comment\r\nv 1.5 -2 3e1\r\n\r\n  v\t-0.25 " + longNumber +
                                   " 7 # after\nv 1 \\\n 2 3\nv 4 5 6\nf 1 2 3 -1\n\n"},
        // A CR inside a first line longer than a small read: still a file of LF lines.
        {convert::Format::Obj, "# made by hand\r" + std::string(90, '-') + "\nv 1.5 -2 3e1\nv -0.25 " + longNumber +
                                   " 7\nv 1 2 3\nv 4 5 6\nf 1 2 3 4\n"},
        {convert::Format::Off, comment + "OFF\r\n4 1 0\r\n1.5 -2 3e1\r\n-0.25\t" + longNumber + " 7\n\n1 2 3\n4 5 6\n4 0 1 2 3"},
        {convert::Format::Ply, "ply\r\n" + std::regex_replace(comment, std::regex("#"), "comment") + "format ascii 1.0\r\nelement vertex 4\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 1\nproperty list uchar uint vertex_indices\n"
                               "end_header\r\n1.5 -2 3e1\r\n  -0.25 " + longNumber + " 7\n1 2 3\n4 5 6\n4 0 1 2 3\r\n"},
        {convert::Format::Stl, "solid one\n" + facets + "facet normal 0 0 0\nouter loop\nvertex 1.5 -2 3e1\nvertex -0.25 " +
                                   longNumber + " 7\r\nvertex 1 2 3\nendloop\nendfacet\r\nendsolid one\n"},
    };
    // By hand: the four vertices (the STL's last three).
    const std::vector<std::array<float, 3>> expected = {
        {1.5f, -2.0f, 30.0f}, {-0.25f, 0.111111111f, 7.0f}, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
    for (const auto& f : files) {
        SCOPED_TRACE(std::string(convert::formatName(f.format)));
        for (std::size_t block = 1; block < 80; ++block) {
            const convert::ImportResult r = readText(f.text, f.format, block);
            ASSERT_TRUE(r.mesh) << block << ": " << r.error;
            const bool stl = f.format == convert::Format::Stl;
            const std::size_t count = stl ? 3 : 4, first = stl ? 150 : 0;
            ASSERT_EQ(r.mesh->points.size(), first + count) << block;
            for (std::size_t i = 0; i < count; ++i) {
                const convert::Point& p = r.mesh->points[first + i];
                EXPECT_EQ((std::array{p.x, p.y, p.z}), expected[i]) << "block " << block << ", vertex " << i;
            }
            EXPECT_EQ(r.mesh->triangles.size(), stl ? 51u : 2u) << block;
        }
    }
    // A fault on the last line is on that line, whatever the block.
    for (std::size_t block = 1; block < 40; ++block) {
        const convert::ImportResult r =
            readText(comment + "v 0 0 0\r\n\r\nv 1 0 0\nv 0 1 x", convert::Format::Obj, block);
        EXPECT_EQ(r.error, "line 104: \"x\" is not a number") << block;
    }
}

// Every PLY type, in both byte orders, against values written here by hand.
TEST(OwnReaders, BinaryPlyOfEveryTypeAndByteOrder)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::string body;
        const auto put = [&](auto value) {
            unsigned char bytes[sizeof value];
            std::memcpy(bytes, &value, sizeof value);
            if (big == (std::endian::native == std::endian::little))
                std::reverse(bytes, bytes + sizeof value);
            body.append(reinterpret_cast<const char*>(bytes), sizeof value);
        };
        // vertex: char a, double x, short y, uchar b, uint z (unusual order and types)
        const double xs[4] = {0.1, -2.5, 1e30, 3.0};
        const std::int16_t ys[4] = {-32768, 0, 7, 32767};
        const std::uint32_t zs[4] = {0, 4294967295u, 16777217u, 5};
        for (int i = 0; i < 4; ++i) {
            put(std::int8_t(-i));
            put(xs[i]);
            put(ys[i]);
            put(std::uint8_t(200));
            put(zs[i]);
        }
        // an element the reader must read past, with a list of its own
        put(std::uint16_t(2));
        put(std::int32_t(9));
        put(std::int32_t(8));
        put(float(1.0f));
        // face: list of ushort count and uint items, then a list of floats and an int
        put(std::uint16_t(3));
        for (const std::uint32_t v : {0u, 2u, 3u})
            put(v);
        put(std::uint8_t(1));
        put(float(0.5f));
        put(std::int32_t(-1));
        const std::string header = std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
                                   " 1.0\ncomment every type\nelement vertex 4\nproperty char a\nproperty double x\n"
                                   "property short y\nproperty uchar b\nproperty uint z\nelement extra 1\n"
                                   "property list ushort int values\nproperty float w\nelement face 1\n"
                                   "property list ushort uint vertex_indices\nproperty list uint8 float32 texture\n"
                                   "property int32 flags\nend_header\n";
        const convert::ImportResult r = readText(header + body, convert::Format::Ply);
        ASSERT_TRUE(r.mesh) << r.error;
        ASSERT_EQ(r.mesh->points.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(r.mesh->points[i].x, static_cast<float>(xs[i])) << i;
            EXPECT_EQ(r.mesh->points[i].y, static_cast<float>(ys[i])) << i;
            EXPECT_EQ(r.mesh->points[i].z, static_cast<float>(zs[i])) << i;
        }
        EXPECT_EQ(r.mesh->triangles, (std::vector<std::array<std::uint32_t, 3>>{{0, 2, 3}}));
    }
}

// A binary STL of many facets read in parts, each part from its own place
// in the file: every corner as the file holds it, in the file's order, past
// the normals and the two bytes after each facet; a corner that is no
// number is said as the reading from the start says the first of them.
TEST_F(ConvertTest, BinaryStlReadInPartsHoldsEveryFacetInOrder)
{
    constexpr std::uint32_t kFacets = 5 * 32768 + 17;
    const auto value = [](std::uint32_t t, int k) { return float(t) * 0.25f - float(k * k) + float(k % 3) / 3.0f; };
    const auto stlWith = [&](const std::set<std::uint32_t>& noNumber) {
        std::string stl(80, 'h');
        const auto put = [&](const auto& v) { stl.append(reinterpret_cast<const char*>(&v), sizeof v); };
        put(kFacets);
        for (std::uint32_t t = 0; t < kFacets; ++t) {
            for (const float n : {1.0f, 0.0f, -1.0f})
                put(n);
            for (int k = 0; k < 9; ++k)
                put(noNumber.count(t) && k == 4 ? std::numeric_limits<float>::quiet_NaN() : value(t, k));
            stl += "\x12\x34";
        }
        return stl;
    };
    const std::string whole = write("many.stl", stlWith({}));
    // `cutTo`: the file is cut to that many bytes once open, as another
    // program might while it is read.
    const auto readInParts = [&](const std::string& file, unsigned parts, bool& taken,
                                 std::uintmax_t cutTo = UINTMAX_MAX) {
        convert::ImportResult result;
        mesh::FileSource source;
        std::string reason;
        EXPECT_TRUE(source.open(file, reason)) << reason;
        if (cutTo != UINTMAX_MAX)
            std::filesystem::resize_file(file, cutTo);
        try {
            convert::MeshBuilder mesh(result, "line");
            taken = convert::readBinaryStlInParts(source, mesh, parts, {});
        } catch (const convert::SourceFault& fault) {
            result.error = fault.message;
        }
        return result;
    };
    for (const unsigned parts : {2u, 3u, 5u}) {
        SCOPED_TRACE(testing::Message() << parts << " parts");
        bool taken = false;
        const convert::ImportResult r = readInParts(whole, parts, taken);
        ASSERT_TRUE(taken);
        ASSERT_TRUE(r.mesh) << r.error;
        ASSERT_EQ(r.mesh->points.size(), 3 * std::size_t{kFacets});
        ASSERT_EQ(r.mesh->triangles.size(), kFacets);
        for (std::uint32_t t = 0; t < kFacets; ++t) {
            ASSERT_EQ(r.mesh->triangles[t], (std::array<std::uint32_t, 3>{3 * t, 3 * t + 1, 3 * t + 2})) << t;
            for (int c = 0; c < 3; ++c) {
                const convert::Point& p = r.mesh->points[3 * t + c];
                ASSERT_EQ(std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(value(t, 3 * c))) << t;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(value(t, 3 * c + 1))) << t;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(p.z), std::bit_cast<std::uint32_t>(value(t, 3 * c + 2))) << t;
            }
        }
        ASSERT_EQ(r.mesh->objects.size(), 1u);
        EXPECT_EQ(r.mesh->objects[0].firstTriangle, 0u);
    }
    // Faults in the last part alone, and in an early part and the last.
    for (const std::set<std::uint32_t>& faults : {std::set<std::uint32_t>{kFacets - 1},
                                                  std::set<std::uint32_t>{40000, 32768 * 4 + 5, kFacets - 1}}) {
        const std::string bytes = stlWith(faults);
        const std::string file = write("fault.stl", bytes);
        bool taken = false;
        const convert::ImportResult r = readInParts(file, 5, taken);
        EXPECT_FALSE(r.mesh);
        EXPECT_EQ(r.error, "triangle " + std::to_string(*faults.begin() + 1) + " has a corner that is not a finite number");
        EXPECT_EQ(r.error, readText(bytes, convert::Format::Stl).error);
    }
    // Cut short once open, inside the third part's facets of five: said with
    // the facets whole before the cut.
    {
        bool taken = false;
        const std::uint32_t whole = 2 * kFacets / 5 + 1000;
        const convert::ImportResult r = readInParts(write("cut.stl", stlWith({})), 5, taken, 84 + 50 * whole + 17);
        EXPECT_FALSE(r.mesh);
        EXPECT_EQ(r.error, "the file ends after " + std::to_string(whole) + " triangles of the " +
                               std::to_string(kFacets) + " its header announces");
    }
    // Too few facets to be worth the threads: left to the reading from the start.
    const std::string small = stlWith({}).substr(0, 84 + 50 * 60000);
    std::string counted = small;
    const std::uint32_t fewer = 60000;
    std::memcpy(counted.data() + 80, &fewer, 4);
    bool taken = true;
    readInParts(write("small.stl", counted), 8, taken);
    EXPECT_FALSE(taken);
}

// A glTF file with its names taken out.
std::string nameless(std::string gltf)
{
    for (const char* name : {R"(,"name":"plate")", R"("name":"plate",)"})
        for (std::size_t at; (at = gltf.find(name)) != std::string::npos;)
            gltf.erase(at, std::strlen(name));
    return gltf;
}

// Two objects, one named with an entity and one not, in a deflated package.
const std::string parts3mf =
    R"(<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" xmlns="http://schemas.microsoft.com/)"
    R"(3dmanufacturing/core/2015/02"><resources><object id="7" name="lid &amp; top" type="model"><mesh>)"
    R"(<vertices><vertex x="0" y="0" z="0"/><vertex x="10" y="0" z="0"/><vertex x="10" y="10" z="0"/>)"
    R"(</vertices><triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh></object><object id="8" )"
    R"(type="model"><mesh><vertices><vertex x="0" y="0" z="5"/><vertex x="10" y="0" z="5"/><vertex x="10" )"
    R"(y="10" z="5"/></vertices><triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh></object>)"
    R"(</resources><build><item objectid="7"/><item objectid="8"/></build></model>)";

// Names as the source gives them; the file's stem where it gives none.
TEST_F(ConvertTest, NamesComeFromTheSource)
{
    const std::string tri = "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 10 10 0\n";
    const std::string facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 0\nvertex 0 10 0\n"
                              "endloop\nendfacet\n";
    const std::string facet2 = "facet normal 0 0 1\nouter loop\nvertex 0 0 5\nvertex 10 0 5\nvertex 0 10 5\n"
                               "endloop\nendfacet\n";
    const struct {
        const char* name;
        std::string bytes;
        std::set<std::string> groups;
    } cases[] = {
        {"objects.obj", tri + "o group 0\nf 1 2 3\no lid; top\nf 2 4 3\n", {"group 0", "lid_ top"}},
        {"groups.obj", tri + "g left\nf 1 2 3\ng\nf 2 4 3\n", {"left", "groups"}},
        {"both.obj", tri + "o part\ng face one\nf 1 2 3\n", {"face one"}},
        {"unnamed.obj", tri + "usemtl red\nf 1 2 3\n", {"unnamed"}},
        {"empty-run.obj", tri + "o nothing\no something\nf 1 2 3\n", {"something"}},
        {"solids.stl", "solid first part\n" + facet + "endsolid first part\nsolid second\n" + facet2 +
                           "endsolid second\n", {"first part", "second"}},
        {"nameless.stl", "solid\n" + facet + "endsolid\n", {"nameless"}},
        {"binary.stl", binaryStl(cubeTriangles("%d %d %d %d %d %d %d %d %d\n")), {"binary"}},
        {"plate.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                      "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", {"plate"}},
        {"plate.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", {"plate"}},
        // Through the import library: what the file names, never an id or a name the library makes up.
        {"named.gltf", plateGltf(std::string(R"(,"uri":"data:application/octet-stream;base64,)") + kPlateBase64 + "\""),
         {"plate"}},
        {"unnamed.gltf", nameless(plateGltf(std::string(R"(,"uri":"data:application/octet-stream;base64,)") +
                                            kPlateBase64 + "\"")),
         {"unnamed"}},
        {"named.dae", kPlateDae, {"plate"}},
        {"ids.dae", std::regex_replace(std::string(kPlateDae), std::regex(R"( name="plate")"), ""), {"ids"}},
        {"node.dae", std::regex_replace(std::string(kPlateDae), std::regex(R"(<node id="n" name="plate")"),
                                        R"(<node id="n" name="front &amp; back")"),
         {"front & back"}},
        {"plate.3mf", plate3mf(), {"plate"}},
        {"parts.3mf", package3mf(parts3mf, true), {"lid & top", "parts"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = path(std::string(c.name) + ".msh");
        ASSERT_EQ(convertFiles(write(c.name, c.bytes), out), 0);
        const std::vector<std::string> written = groupNames(out);
        const std::set<std::string> names(written.begin(), written.end());
        EXPECT_EQ(names, c.groups);
    }
}

} // namespace
