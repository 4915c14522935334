#include "convert/convert_fixture.h"
#include "convert/msh_output.h"
#include "convert/work_parts.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <bit>
#include <limits>
#include <optional>
#include <random>

namespace {

using namespace convert_test;

// Runs one table of small sources through the same checks. The text cube formats share their
// vertex and face lists, so a new format built on plyVertices and plyFaces needs only its own
// header and a row in the table.
TEST_F(ConvertTest, EveryFormatComesInAsAMeshEveryCommandReads)
{
    const std::string facets = cubeTriangles("facet normal 0 0 0\n outer loop\n  vertex %d %d %d\n  vertex %d %d %d\n"
                                             "  vertex %d %d %d\n endloop\nendfacet\n");
    const std::string plyVertices = "0 0 0\n10 0 0\n10 10 0\n0 10 0\n0 0 10\n10 0 10\n10 10 10\n0 10 10\n";
    const std::string plyFaces = "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n";
    const std::string plyHeader = "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                                  "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n";
    // Same header as the text PLY except for the format line. The body that follows is 24 floats
    // of 4 bytes (96 bytes), then six faces of one count byte and four 4-byte indices (17 bytes
    // each). Values are copied as they lie in memory, so they match the declared byte order only
    // on a little-endian host.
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
            // The header declares the count as uchar and the indices as int, so the count must
            // take exactly one byte and each index four. Any other width would shift everything
            // after it.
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
        // A polygon of n corners is expected as n - 2 triangles: the quad gives 2, the pentagon 3,
        // and the six quads of a cube 12.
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
        {"pentagon.obj", "usemtl stone\nv 0 0 0\nv 4 0 0\nv 5 3 0\nv 2 5 0\nv -1 3 0\nf 1 2 3 4 5\n", 3, "pentagon"},
        {"plate.gltf", plateGltf(std::string(R"(,"uri":"data:application/octet-stream;base64,)") + kPlateBase64 + "\""),
         2, "plate"},
        {"plate.glb", plateGlb(), 2, "plate"},
        {"plate.dae", kPlateDae, 2, "plate"},
        {"plate.3mf", plate3mf(), 2, "plate"},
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
        // The first line of the written file is the first group's header, and its last word is
        // taken as the name. If the line held neither a space nor a semicolon, npos + 1 would wrap
        // to 0 and the whole line would be compared.
        std::getline(written, header);
        EXPECT_EQ(header.substr(header.find_last_of(" ;") + 1), s.group) << header;
        // A count of 12 picks out the cubes. They are imported a second time without the
        // converter, so the .msh is held against what the importer itself yields for the same
        // file.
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
    // 200 x 100 vertices with two triangles for each vertex make the 40,000 triangles expected
    // below.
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
    // Each of the 40,000 triangles has three edges and each edge is shared by two triangles, so
    // 40,000 * 3 / 2 = 60,000.
    EXPECT_EQ(built.edges, 60000u); // three halves of the triangles on a closed surface
    // A triangle draws one edge, from its first corner to its second, so 40,000 triangles can draw
    // at most 40,000 of the 60,000 edges, about 0.667. The bound of 0.64 leaves little room for
    // two triangles drawing the same edge.
    EXPECT_GE(double(built.drawnEdges) / double(built.edges), 0.64);

    // The share the converter reports is the one the written file draws,
    // here where each triangle must be turned to draw an edge of its own.
    std::string said;
    ASSERT_EQ(convertSaying({write("diagonal.obj", torusObj(200, 100, true)), path("diagonal.msh")}, said), 0);
    const double share = drawnShareOfFile(path("diagonal.msh"));
    char text[64];
    // The share is a percentage here, not the fraction used above, and is rounded to one decimal
    // as in the converter's message. The text must match to the character, so a change of that
    // message's wording has to be made here too.
    std::snprintf(text, sizeof text, "Quick draw shows %.1f%% of the edges", share);
    EXPECT_NE(said.find(text), std::string::npos) << said << " (the file: " << text << ")";
    EXPECT_GT(share, 60.0);
}

// A surface large enough to be written in several pieces, made a batch at a
// time, one on each core, and read in parts: the file holds every triangle of
// the source, each turned at most, none twice.
TEST_F(ConvertTest, LargeSurfacesAreWrittenWhole)
{
    constexpr int kSide = 331;
    std::vector<Triangle> source;
    // Binary STL by hand: an 80-byte header, a 4-byte count, then 50 bytes for each triangle. The
    // header is all spaces, so it does not begin with the word "solid" that opens a text STL.
    std::string stl(80, ' ');
    const auto put = [&](const void* bytes, std::size_t n) { stl.append(static_cast<const char*>(bytes), n); };
    // Each cell of the grid gives two triangles: 2 * 330 * 330 = 217,800. The count stands before
    // the triangles in the file, so it has to agree with what the loops below append.
    const std::uint32_t count = 2 * (kSide - 1) * (kSide - 1);
    put(&count, 4);
    // The heights are multiples of 0.5 from 0 to 2, for example corner(2, 3) has 6 % 5 = 1 and so
    // 0.5. Such values and the whole-number x and y are exact in a float, which lets the final
    // comparison ask for equality.
    const auto corner = [](int i, int j) { return Corner{float(i), float(j), float((i * j) % 5) * 0.5f}; };
    for (int i = 0; i + 1 < kSide; ++i)
        for (int j = 0; j + 1 < kSide; ++j)
            for (const Triangle& t : {Triangle{corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)},
                                      Triangle{corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)}}) {
                const float normal[3] = {0, 0, 1};
                put(normal, sizeof normal);
                for (const Corner& c : t)
                    put(c.data(), 12);
                // The two attribute bytes that end an STL triangle: 12 for the normal, 36 for the
                // corners and these 2 make 50. The length is passed explicitly because the text is
                // all zero bytes.
                put("\0\0", 2);
                source.push_back(canonical(t));
            }
    // The vectors are compared element by element, so the source has to be in sorted order as
    // well. A lost or repeated triangle then changes the length, and an altered one shows up as a
    // mismatch.
    std::sort(source.begin(), source.end());
    ASSERT_EQ(convertFiles(write("sheet.stl", stl), path("sheet.msh")), 0);
    const MshContents c = readMsh(path("sheet.msh"));
    EXPECT_GE(c.groups, 13u); // three pieces of six or more groups
    EXPECT_EQ(c.triangles, source);
}

// Every step of a conversion is told in its turn, each from its start to its
// end, so a bar can say where a long one is.
TEST_F(ConvertTest, ProgressIsToldStepByStep)
{
    const std::string obj = write("torus.obj", torusObj(60, 40));
    std::vector<std::pair<convert::ImportStep, double>> told;
    // The callback only records, so the whole sequence can be judged afterwards: first the order
    // of the steps, then the shares within each.
    const convert::ImportResult imported = convert::importIsolated(
        obj, convert::Format::Obj, convert::defaultImportLimits(1 << 20),
        [&](convert::ImportStep step, double share) { told.emplace_back(step, share); });
    ASSERT_TRUE(imported.mesh) << imported.error;
    std::vector<convert::ImportStep> steps;
    for (const auto& [step, share] : told) {
        ASSERT_GE(share, 0.0);
        ASSERT_LE(share, 1.0);
        // Runs of the same step are folded into one entry. A step that was left and entered again
        // would appear twice and fail the comparison with the three expected steps.
        if (steps.empty() || steps.back() != step)
            steps.push_back(step);
    }
    EXPECT_EQ(steps, (std::vector<convert::ImportStep>{convert::ImportStep::Reading,
                                                       convert::ImportStep::Collecting,
                                                       convert::ImportStep::Receiving}));
    for (std::size_t i = 1; i < told.size(); ++i) {
        // Shares are compared only between neighbours of the same step, since each step counts
        // from its own start and the share may drop when the next one begins.
        if (told[i].first == told[i - 1].first) {
            EXPECT_GE(told[i].second, told[i - 1].second) << convert::stepName(told[i].first) << " went back";
        }
    }
    EXPECT_EQ(told.back().second, 1.0);

    convert::SourceMesh mesh = *imported.mesh;
    // The order of the two rounds matters: the first welds the mesh in place and the second builds
    // groups from that same welded mesh. The groups are thrown away, as only the reported shares
    // are looked at.
    for (const bool building : {false, true}) {
        std::vector<double> shares;
        const auto collect = [&](double share) { shares.push_back(share); };
        if (building)
            convert::buildGroups(mesh, collect);
        else
            convert::weld(mesh, collect);
        SCOPED_TRACE(building ? "ordering" : "joining");
        ASSERT_FALSE(shares.empty());
        // Equal neighbours pass, so a stage may report the same share twice, but it must not go
        // back, and its last report must be exactly 1.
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
            // OBJ counts vertices from 1, hence the + 1. For i = 1, j = 2 this is 303, and the
            // face reads 303 603 604 304: adding kSide goes to the same j in the next row, adding
            // 1 to the next j.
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
        // The starting limits lie far outside the sheet's 0 to 299, so the first vertex replaces
        // both. The sheet is flat in z, so x and y are enough for the box.
        float low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f};
        for (const std::uint32_t v : g.vertices) {
            // A group's vertices are indices into built.points, so the positions are looked up
            // there and not in the source mesh.
            const convert::Point& p = built.points[v];
            low[0] = std::min(low[0], p.x), high[0] = std::max(high[0], p.x);
            low[1] = std::min(low[1], p.y), high[1] = std::max(high[1], p.y);
        }
        covered += double(high[0] - low[0]) * (high[1] - low[1]);
    }
    // The sheet's area is 299 * 299 = 89,401, so the limit is 268,203. Ten groups each spread over
    // the whole sheet would come to 894,010, far beyond it.
    EXPECT_LT(covered, 3.0 * (kSide - 1) * (kSide - 1)); // a random order: every group over nearly all of it
}

TEST_F(ConvertTest, RoundTripsKeepTrianglesAndCoordinates)
{
    // A torus, and strips of triangles at random floats of every magnitude in named groups.
    ASSERT_EQ(convertFiles(write("torus.obj", torusObj(40, 30)), path("torus.msh")), 0);
    {
        std::FILE* file = std::fopen(path("random.msh").c_str(), "w");
        ASSERT_TRUE(file);
        mesh::MeshWriter writer(file);
        std::mt19937 random(7);
        std::uniform_int_distribution<std::uint32_t> bits(0, 0xFFFFFFFFu);
        const auto finite = [&] {
            for (;;) {
                // Drawing bit patterns instead of values spreads the numbers over all exponents,
                // very small ones included. Patterns that are infinite, not a number or 1e30 and
                // above are drawn again, as text sources with inf or nan are refused. The fixed
                // seed makes each run see the same sequence.
                const float v = std::bit_cast<float>(bits(random));
                if (std::isfinite(v) && std::fabs(v) < 1e30f)
                    return v;
            }
        };
        for (const char* name : {"first part", "second", "third part"}) {
            // A strip of 200 vertices has 198 triangles, the last being 197, 198, 199. The
            // triangle indices start at 0 again in each group, and the header's counts must match
            // the calls that follow it.
            writer.header(200, 198, name);
            for (int v = 0; v < 200; ++v)
                writer.vertex(finite(), finite(), finite());
            for (int t = 0; t < 198; ++t)
                writer.triangle(t, t + 1, t + 2);
        }
        // Flushing comes before fclose, while the writer can still reach the file, and its result
        // shows whether the writing succeeded.
        ASSERT_TRUE(writer.flush());
        std::fclose(file);
    }
    for (const char* source : {"torus.msh", "random.msh"}) {
        const MshContents original = readMsh(path(source));
        // The first word of each way is the target file, whose ending chooses the format. The rest
        // are options, so ascii.ply is the only one converted with any.
        for (const std::vector<std::string>& way : {std::vector<std::string>{"back.obj"}, {"back.ply"},
                                                     {"back.stl"}, {"ascii.ply", "--ascii"}}) {
            SCOPED_TRACE(std::string(source) + " by " + way[0]);
            std::vector<std::string> options(way.begin() + 1, way.end());
            ASSERT_EQ(convertFiles(path(source), path(way[0]), options), 0);
            const std::string again = path(way[0] + ".msh");
            ASSERT_EQ(convertFiles(path(way[0]), again), 0);
            const MshContents back = readMsh(again);
            // The sizes must agree before the loop, which indexes both lists by the same i.
            ASSERT_EQ(back.triangles.size(), original.triangles.size());
            // Compared as bytes, so that every bit has to survive, including the sign of a zero,
            // which == would overlook.
            for (std::size_t i = 0; i < back.triangles.size(); ++i)
                ASSERT_EQ(std::memcmp(&back.triangles[i], &original.triangles[i], sizeof back.triangles[i]), 0)
                    << i;
            // Names are checked on the way through OBJ only, with two that contain a space, so a
            // name cut at its first word would be noticed.
            if (way[0] == "back.obj" && std::string(source) == "random.msh") {
                EXPECT_EQ(groupNames(again), (std::vector<std::string>{"first part", "second", "third part"}));
            }
        }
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
        // Lines that are not group headers, triangle lines among them, are passed over here. The
        // vertex lines are consumed by the inner loop, which takes as many as the header
        // announces.
        if (!(head >> word >> vertices >> triangles) || word != "GEOM")
            continue;
        for (std::size_t v = 0; v < vertices && std::getline(in, line); ++v) {
            char* end = nullptr;
            // The first strtof leaves end just behind x, where the second one picks up y, so the
            // two calls must stay in this order. If a y comes again, as for a vertex written in
            // two groups, the later x replaces the earlier.
            const float x = std::strtof(line.c_str(), &end);
            out[std::strtof(end, nullptr)] = x;
        }
    }
    return out;
}

// Numbers a sloppy parser gets a step or more wrong, or takes two spellings of
// for one float; the reference is the C library's strtof.
const char* const kHardNumbers[] = {
    "3.4028235e38", "-3.4028235e38", "3.4028234e38", "1.17549435e-38", "1.4e-45", "7.0064923e-45", "1.5e-39",
    "16777217",     "0.1",           "-7.3699",      "0.78535",        "1.00000006", "+8.589973e9", "123456.789",
    "1e-7",         "-0.000123456789", "4.2e-45", "-65504.0001", "99999999999999999999", "-7.3698997", "2e-45",
    "2.5e-45",      "0.000000000000000000000000000000000000000000001", "1e-50", "-0", "3.40282356e38",
    "123456789012345678901234567890", "0.100000001490116119384765625", "9.99999944e-39", "16777216.5",
};

TEST_F(ConvertTest, TextSourcesGiveTheNearestFloat)
{
    constexpr std::size_t n = std::size(kHardNumbers);
    // The vertices are used up three at a time, so a count that is not a multiple of 3 would leave
    // numbers in no triangle. The list has 30 entries, giving 10 triangles.
    static_assert(n % 3 == 0, "whole triangles");
    // Vertex i at (number i, i, 0); one triangle per three.
    std::ostringstream obj, stl, ply, plyDouble, off;
    obj << "o hard\n";
    stl << "solid hard\n";
    // The two PLY texts differ only in the declared type of x and y. Both must end at the same
    // float, so a value read as double still has to come out as the nearest single-precision one.
    for (std::ostringstream* p : {&ply, &plyDouble})
        *p << "ply\nformat ascii 1.0\nelement vertex " << n << "\nproperty " << (p == &ply ? "float" : "double")
           << " x\nproperty " << (p == &ply ? "float" : "double") << " y\nproperty float z\nelement face "
           << n / 3 << "\nproperty list uchar int vertex_indices\nend_header\n";
    off << "OFF\n" << n << " " << n / 3 << " 0\n";
    // The y of its own keeps vertices apart whose x becomes equal, such as 1e-50 and -0, and later
    // tells which number a written vertex came from.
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
    // Faces follow once all vertices are written. OBJ numbers them from 1, PLY and OFF from 0, so
    // the first triangle is 1 2 3 in one and 0 1 2 in the others.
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
            // Small whole numbers are exact in a float, so looking up y by equality is reliable
            // here.
            const auto at = written.find(float(i));
            ASSERT_NE(at, written.end()) << i;
            // The expected value is the rounded one, not the one spelled out: 16777217 has no
            // float of its own and becomes 16777216. The bytes are compared below, so -0 must keep
            // its sign.
            const float expected = std::strtof(kHardNumbers[i], nullptr);
            EXPECT_EQ(std::memcmp(&at->second, &expected, sizeof expected), 0)
                << kHardNumbers[i] << " came out as " << at->second << ", not " << expected;
        }
    }


    // Beyond single precision, not finite or no number: in every text format, a fault at its line.
    for (const char* number : {"3.40282357e38", "1000000000000000000000000000000000000000000000000000000000000",
                               "-1e39", "inf", "nan", "0x10", "1e", "--1", "1.2.3"}) {
        // The first number sits just above the halfway point between the largest float and the
        // next step, about 3.40282357e38, so it overflows. The list above has 3.40282356e38, just
        // below that point, which still rounds down to the largest float.
        SCOPED_TRACE(number);
        const std::string v = std::string(number) + " 1 2\n";
        const std::string ply = "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                                "property float z\nend_header\n";
        for (const auto& [name, text, line] :
             {std::tuple{"bad.obj", "# one\nv " + v, 2}, {"bad.stl", "solid\nfacet normal 0 0 1\nouter loop\nvertex " + v, 4},
              {"bad.ply", ply + v, 8}, {"bad.off", "OFF\n1 0 0\n" + v, 3}}) {
            std::string said;
            EXPECT_EQ(convertSaying({write(name, text), path("bad.msh")}, said), 1) << name;
            // A long word is quoted by its head.
            EXPECT_NE(said.find("\": line " + std::to_string(line) + ": \"" + std::string(number).substr(0, 40)),
                      std::string::npos)
                << name << ": " << said;
        }
    }
}

TEST(ConvertOptions, FormatsAndRefusals)
{
    // The file endings say nothing about the formats here, so they must come from the options: one
    // given as a separate word in capitals, the other joined with an equals sign.
    const auto parsed = convert::parseConvertOptions({"--from", "MSH", "--to=ply", "--ascii", "a.bin", "b.out"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(*parsed.options->from, convert::Format::Msh);
    EXPECT_EQ(*parsed.options->to, convert::Format::Ply);
    // Some words are refused for their value and others for the company they keep: a time limit of
    // 0 fails even for an OBJ source, while a limit of 5 fails because the source is .msh.
    // Likewise --fit and --ascii are refused with a .msh source and an OBJ target.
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
    // Asking for help has to succeed without any file names, which would otherwise be required.
    const auto help = convert::parseConvertOptions({"-h"});
    ASSERT_TRUE(help.options) << help.error;
    EXPECT_TRUE(help.options->help);
    // The messages are compared whole. Two swapped letters, as in --acsii and --form, earn a
    // suggestion, while --verbose and --quiet resemble no option closely enough. The --form case
    // also leaves three plain words behind, and the unknown option must be reported rather than
    // their number.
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
    // Points 0 and 1 are one place, as are 3 and 4, so the six become four with the new numbers 0,
    // 0, 1, 2, 2, 3. The triangles turn into 0 1 2, then 0 0 3, which is dropped, then 0 1 2 and 1
    // 2 3. The repeated triangle stays, since welding removes only those that lost a corner.
    m.points = {{0, 0, 0}, {-0.0f, 0, 0}, {1, 0, 0}, {0, 1, -0.0f}, {0, 1, 0}, {1, 1, 0}};
    m.triangles = {{0, 2, 3}, {1, 0, 5}, {1, 2, 4}, {2, 3, 5}}; // the second joins two corners and goes
    m.objects = {{"a", 0}, {"b", 2}};
    convert::weld(m);
    EXPECT_EQ(m.points.size(), 4u);
    ASSERT_EQ(m.triangles.size(), 3u);
    EXPECT_EQ(m.triangles[0], m.triangles[1]);
    // The second object's run begins where its first triangle now is.
    ASSERT_EQ(m.objects.size(), 2u);
    EXPECT_EQ(m.objects[1].firstTriangle, 1u);
}

// Welding against a map of the positions' bits: the points left are the
// first of each position in order, each triangle names the same positions,
// and those that lost a corner are gone: soups of corners with a few
// positions each, with more positions than the table sized for a soup holds
// (so it grows while positions come again), and with every corner new.
TEST(ConvertBuild, WeldKeepsTheFirstOfEachPositionInOrder)
{
    for (const std::uint32_t positions : {5000u, 40000u, 0u}) {
        SCOPED_TRACE(positions ? std::to_string(positions) + " positions" : "every corner new");
        std::mt19937 random(positions + 1);
        convert::SourceMesh m;
        std::uniform_int_distribution<std::uint32_t> pick(0, positions ? positions - 1 : 0);
        for (std::uint32_t c = 0; c < 3 * 20000; ++c) {
            const std::uint32_t p = positions ? pick(random) : c;
            // Some positions also as -0, which is the same place.
            const float x = p % 7 == 0 && c % 2 ? -0.0f : float(p % 7) * 0.25f;
            m.points.push_back({x, float(p / 7), 1.5f});
        }
        for (std::uint32_t t = 0; t < 20000; ++t)
            m.triangles.push_back({3 * t, 3 * t + 1, 3 * t + 2});
        m.objects = {{"a", 0}, {"b", 7000}};

        std::map<std::array<std::uint32_t, 3>, std::uint32_t> number;
        std::vector<convert::Point> firsts;
        std::vector<std::uint32_t> renumbered;
        for (const convert::Point& p : m.points) {
            const std::array<std::uint32_t, 3> key{std::bit_cast<std::uint32_t>(p.x + 0.0f),
                                                   std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(p.z)};
            const auto [at, added] = number.emplace(key, static_cast<std::uint32_t>(firsts.size()));
            if (added)
                firsts.push_back(p);
            renumbered.push_back(at->second);
        }
        std::vector<std::array<std::uint32_t, 3>> kept;
        std::size_t keptBeforeB = 0;
        for (std::size_t t = 0; t < m.triangles.size(); ++t) {
            std::array<std::uint32_t, 3> tri = m.triangles[t];
            for (std::uint32_t& v : tri)
                v = renumbered[v];
            if (tri[0] != tri[1] && tri[1] != tri[2] && tri[2] != tri[0])
                kept.push_back(tri);
            if (t + 1 == 7000)
                keptBeforeB = kept.size();
        }

        for (const unsigned parts : {1u, 3u, 8u}) {
            SCOPED_TRACE(testing::Message() << parts << " parts");
            convert::SourceMesh welded = m;
            convert::weld(welded, {}, parts);
            ASSERT_EQ(welded.points.size(), firsts.size());
            for (std::size_t i = 0; i < firsts.size(); ++i)
                ASSERT_EQ(std::memcmp(&welded.points[i], &firsts[i], sizeof firsts[i]), 0) << i;
            EXPECT_EQ(welded.triangles, kept);
            EXPECT_EQ(welded.objects[1].firstTriangle, keptBeforeB);
        }
    }
}

// Every part runs once, and the failure of the lowest part that failed comes
// back to the caller, whichever thread it ran on.
TEST(ConvertBuild, WorkInPartsEndsWithTheLowestPartsFailure)
{
    const struct {
        unsigned parts;
        std::set<unsigned> failing;
    } cases[] = {{1, {}}, {1, {0}}, {2, {}}, {2, {0}}, {2, {1}}, {5, {3}}, {5, {4, 1}}, {5, {2, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parts << " parts, " << c.failing.size() << " failing");
        std::vector<std::atomic<int>> ran(c.parts);
        const auto work = [&] {
            convert::onParts(c.parts, [&](unsigned part) {
                ++ran[part];
                if (c.failing.count(part))
                    throw std::runtime_error("part " + std::to_string(part));
            });
        };
        if (c.failing.empty()) {
            EXPECT_NO_THROW(work());
        } else {
            try {
                work();
                ADD_FAILURE() << "nothing thrown";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "part " + std::to_string(*c.failing.begin()));
            }
        }
        for (const auto& r : ran)
            EXPECT_EQ(r, 1);
    }
}

// Parts asked for from inside a part, from two threads at once, and in a
// child forked from a process whose parts had threads: each runs every part
// once and returns. A hang here would be a converter that never ends, so a
// watchdog ends the test instead.
TEST(ConvertBuild, PartsRunInsidePartsBesideOthersAndInAForkedChild)
{
    std::promise<void> finished;
    std::thread watchdog([done = finished.get_future()]() mutable {
        if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            std::fprintf(stderr, "parts did not end within 30 s\n");
            std::abort();
        }
    });
    std::atomic<int> ran[6] = {};
    convert::onParts(3, [&](unsigned p) { convert::onParts(2, [&](unsigned q) { ++ran[2 * p + q]; }); });
    for (const auto& r : ran)
        EXPECT_EQ(r, 1);

    std::atomic<long> total{0};
    const auto rounds = [&] {
        for (int round = 0; round < 300; ++round)
            convert::onParts(4, [&](unsigned p) { total += p + 1; });
    };
    std::thread other(rounds);
    rounds();
    other.join();
    EXPECT_EQ(total, 2 * 300 * (1 + 2 + 3 + 4));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20); // ended, not left behind, if it hangs
        std::atomic<int> parts{0};
        convert::onParts(5, [&](unsigned) { ++parts; });
        ::_exit(parts == 5 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A child that ends as programs do, its statics destroyed, the crew's among them.
    const pid_t exiting = ::fork();
    ASSERT_GE(exiting, 0);
    if (exiting == 0) {
        ::alarm(20);
        std::exit(0);
    }
    ASSERT_EQ(::waitpid(exiting, &status, 0), exiting);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    finished.set_value();
    watchdog.join();
}

// The counts the report prints, against the triangle list itself: distinct
// edges of the source, and distinct edges the groups' triangles draw (first
// to second corner). Strips put equal higher corners at the ends of
// neighbouring corners' lists; random triangles share edges every which way.
TEST(ConvertBuild, EdgeCountsAreTheTrianglesOwn)
{
    std::mt19937 random(5);
    std::vector<convert::SourceMesh> meshes(3);
    for (std::uint32_t v = 0; v + 2 < 400; ++v) // a strip
        meshes[0].triangles.push_back({v, v + 1, v + 2});
    // Each step adds a quad as two triangles with a common diagonal: for v = 0 they are 0 1 3 and
    // 0 3 2, sharing the edge from 0 to 3.
    for (std::uint32_t v = 0; v + 3 < 400; v += 2) // a strip of quads
        meshes[1].triangles.insert(meshes[1].triangles.end(), {{v, v + 1, v + 3}, {v, v + 3, v + 2}});
    std::uniform_int_distribution<std::uint32_t> corner(0, 59);
    // Drawn until 600 are kept, skipping any with a repeated corner, as these would add an edge
    // from a vertex to itself. With 60 corners only 60 * 59 / 2 = 1,770 edges are possible, so
    // many of the 1,800 triangle sides coincide.
    while (meshes[2].triangles.size() < 600) {
        const std::array<std::uint32_t, 3> t{corner(random), corner(random), corner(random)};
        if (t[0] != t[1] && t[1] != t[2] && t[2] != t[0])
            meshes[2].triangles.push_back(t);
    }
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        SCOPED_TRACE(i);
        convert::SourceMesh& m = meshes[i];
        for (std::uint32_t v = 0; v < 400; ++v)
            m.points.push_back({float(v), float(v % 7), float(v % 3)});
        m.objects = {{"part", 0}};
        std::set<std::pair<std::uint32_t, std::uint32_t>> edges, drawn;
        for (const auto& t : m.triangles)
            for (int k = 0; k < 3; ++k)
                edges.insert(std::minmax(t[k], t[(k + 1) % 3]));
        const convert::BuiltMesh built = convert::buildGroups(m);
        for (const convert::Group& g : built.groups)
            for (const auto& t : g.triangles)
                drawn.insert(std::minmax(g.vertices[t[0]], g.vertices[t[1]]));
        EXPECT_EQ(built.edges, edges.size());
        EXPECT_EQ(built.drawnEdges, drawn.size());
        EXPECT_EQ(built.triangles, m.triangles.size());
    }
}

// Joining and grouping come out the same in any number of parts, down to
// each byte: a soup of corners of a surface larger than the runs the matching
// is cut into, its triangles shuffled within three objects, two of one name.
// The one-part way is the plain sequential one the other tests hold to theirs;
// the file written from it is the same in any number of parts too.
// The counts the report prints hold for it too, against the triangles themselves.
TEST(ConvertBuild, PartsChangeNothing)
{
    constexpr std::uint32_t kSide = 390;
    std::vector<std::array<convert::Point, 3>> triangles;
    const auto at = [](std::uint32_t i, std::uint32_t j) {
        return convert::Point{float(i), float(j), float((i * 7 + j * 3) % 11) * 0.125f};
    };
    for (std::uint32_t i = 0; i + 1 < kSide; ++i)
        for (std::uint32_t j = 0; j + 1 < kSide; ++j) {
            triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    ASSERT_GT(triangles.size(), 2u * 131072);
    // The last object large enough for its sort's passes to be cut in parts.
    const std::size_t cuts[2] = {triangles.size() / 6, triangles.size() / 3};
    std::mt19937 random(7);
    std::shuffle(triangles.begin(), triangles.begin() + cuts[0], random);
    std::shuffle(triangles.begin() + cuts[0], triangles.begin() + cuts[1], random);
    std::shuffle(triangles.begin() + cuts[1], triangles.end(), random);
    convert::SourceMesh soup;
    for (const auto& t : triangles) {
        const auto base = static_cast<std::uint32_t>(soup.points.size());
        soup.points.insert(soup.points.end(), t.begin(), t.end());
        soup.triangles.push_back({base, base + 1, base + 2});
    }
    soup.objects = {{"a", 0}, {"b", cuts[0]}, {"a", cuts[1]}};

    const auto bytes = [](const auto& v) {
        return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof v[0]);
    };
    struct Outcome {
        std::string welded, points, vertices, triangles, file;
        std::vector<std::pair<std::string, std::size_t>> groups;
        std::size_t edges = 0, drawn = 0;
        bool operator==(const Outcome&) const = default;
    };
    std::optional<Outcome> first;
    for (const unsigned parts : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << parts << " parts");
        convert::SourceMesh m = soup;
        convert::weld(m, {}, parts);
        Outcome o;
        o.welded = bytes(m.points) + bytes(m.triangles);
        const convert::BuiltMesh built = convert::buildGroups(std::move(m), {}, parts);
        o.points = bytes(built.points);
        o.vertices = bytes(built.groupVertices);
        o.triangles = bytes(built.groupTriangles);
        for (const convert::Group& g : built.groups)
            o.groups.emplace_back(g.name, g.triangles.size());
        o.edges = built.edges;
        o.drawn = built.drawnEdges;
        // Written in batches of a piece a part: several batches here.
        const std::string written = (std::filesystem::temp_directory_path() /
                                     ("tessaro-parts-" + std::to_string(::getpid()) + ".msh")).string();
        ASSERT_EQ(convert::writeBuiltMesh(built, written, {}, parts), std::nullopt);
        o.file = (std::ostringstream() << std::ifstream(written, std::ios::binary).rdbuf()).str();
        std::filesystem::remove(written);
        if (!first) {
            std::set<std::pair<std::uint32_t, std::uint32_t>> edges, drawn;
            for (const convert::Group& g : built.groups)
                for (const auto& t : g.triangles) {
                    for (int k = 0; k < 3; ++k)
                        edges.insert(std::minmax(g.vertices[t[k]], g.vertices[t[(k + 1) % 3]]));
                    drawn.insert(std::minmax(g.vertices[t[0]], g.vertices[t[1]]));
                }
            EXPECT_EQ(built.points.size(), std::size_t{kSide} * kSide);
            EXPECT_EQ(built.triangles, triangles.size());
            EXPECT_EQ(built.edges, edges.size());
            EXPECT_EQ(built.drawnEdges, drawn.size());
            EXPECT_GE(double(built.drawnEdges) / double(built.edges), 0.64);
            EXPECT_GT(o.file.size(), 20 * triangles.size()); // a line for each, and more
            first = o;
        } else {
            EXPECT_TRUE(o == *first);
        }
    }
}

// Each object's triangles end up in groups of its own, one after another,
// however its triangles lie among the others': spread over space (every pass
// of the sort at work) or all in one spot (the passes over the position
// skipped), in few large objects (sorted by passes, some by several cores
// at once) or many small ones.
TEST(ConvertBuild, ObjectsStayWholeGroupsWhateverTheirOrder)
{
    for (const bool spread : {true, false})
        for (const auto& [objects, each] : {std::pair{2u, 700}, std::pair{3000u, 5}, std::pair{2u, 200000}}) {
            SCOPED_TRACE(std::to_string(objects) + (spread ? " objects spread out" : " objects in one spot"));
            convert::SourceMesh m;
            std::mt19937 random(objects);
            std::uniform_real_distribution<float> where(-1000, 1000);
            for (std::uint32_t o = 0; o < objects; ++o) {
                m.objects.push_back({"object " + std::to_string(o), m.triangles.size()});
                for (int t = 0; t < each; ++t) {
                    // The object's number in z, so each corner tells its object.
                    const float x = spread ? where(random) : 0.5f, y = spread ? where(random) : 0.5f;
                    const auto base = static_cast<std::uint32_t>(m.points.size());
                    m.points.push_back({x, y, float(o)});
                    m.points.push_back({x + 1e-3f * float(t + 1), y, float(o)});
                    m.points.push_back({x, y + 1e-3f * float(t + 1), float(o)});
                    m.triangles.push_back({base, base + 1, base + 2});
                }
            }
            const convert::BuiltMesh built = convert::buildGroups(m);
            std::vector<std::uint32_t> seen; // objects in the order their groups come
            std::size_t triangles = 0;
            for (const convert::Group& g : built.groups) {
                const std::uint32_t object = static_cast<std::uint32_t>(built.points[g.vertices[0]].z);
                EXPECT_EQ(g.name, "object " + std::to_string(object));
                for (const std::uint32_t v : g.vertices)
                    ASSERT_EQ(built.points[v].z, float(object)) << "a group mixes objects";
                if (seen.empty() || seen.back() != object)
                    seen.push_back(object);
                triangles += g.triangles.size();
            }
            EXPECT_EQ(triangles, m.triangles.size());
            EXPECT_EQ(seen.size(), objects) << "an object's groups are not one after another";
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        }
}

TEST(ConvertBuild, NumbersAndNames)
{
    EXPECT_EQ(convert::withThousands(12345678), "12,345,678");
    EXPECT_EQ(convert::withThousands(999), "999");
    // The outer spaces are dropped, while the tab, the semicolon and the control character each
    // become an underscore. The last of these stays at the end of the name because it is replaced,
    // not trimmed.
    EXPECT_EQ(mesh::headerName(" wheel\tfront;left\x01 "), "wheel_front_left_");
    // Every float back exactly from its shortest text.
    for (const float v : {0.1f, -3.4028235e38f, 1.17549435e-38f, 1e-45f, 123456.789f, -0.0f}) {
        char text[32];
        // The text is taken by the returned length, so the check does not rely on a terminating
        // zero in the buffer. The values include the lowest finite float, the smallest normal one
        // and the smallest above zero.
        const std::size_t n = mesh::formatFloat(v, text);
        EXPECT_EQ(std::strtof(std::string(text, n).c_str(), nullptr), v) << std::string(text, n);
    }
}

} // namespace
