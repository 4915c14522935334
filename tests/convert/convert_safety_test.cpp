// Hostile and broken input, and output that must stay safe: what the converter
// refuses, survives and leaves behind.
#include "convert/convert_fixture.h"

#include <regex>

namespace {

using namespace convert_test;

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

// Every fault of a source, in each format we read, said with its line (or
// its triangle or face in a binary file) in words a user can act on; and the
// near misses that are fine.
TEST_F(ConvertTest, EachFaultOfASourceIsSaidWhereItIs)
{
    const std::string cube = binaryStl(cubeTriangles("%d %d %d %d %d %d %d %d %d\n"));
    const std::string plyHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                "property float z\nelement face 1\nproperty list uchar int vertex_indices\n";
    const std::string plyBinary = "ply\nformat binary_big_endian 1.0\nelement vertex 3\nproperty float x\n"
                                  "property float y\nproperty float z\nelement face 1\n"
                                  "property list uchar int vertex_indices\nend_header\n";
    const auto big = [](std::initializer_list<float> values) {
        std::string out;
        for (const float v : values) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            for (int b = 3; b >= 0; --b)
                out += static_cast<char>(bits >> (8 * b));
        }
        return out;
    };
    const std::string plyCorners = big({0, 0, 0, 10, 0, 0, 0, 10, 0});
    const std::string stlFacet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n";
    const std::string offBody = "0 0 0\n10 0 0\n0 10 0\n0 0 10\n";
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    std::string nanStl = cube;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(nanStl.data() + 84 + 50 + 16, &nan, 4); // the second triangle's first y
    const struct {
        const char* name;
        std::string bytes;
        const char* said; // nullptr: converted
    } cases[] = {
        // OBJ
        {"past.obj", tri + "f 1 2 4\n", "line 4: the face names vertex 4, but the file has only 3 vertices"},
        {"later.obj", "f 1 2 3\n" + tri, nullptr}, // vertices after the face that names them
        {"zero.obj", tri + "f 0 1 2\n", "line 4: the face names vertex 0; OBJ numbers vertices from 1"},
        {"back.obj", tri + "f -1 -2 -4\n",
         "line 4: the face names vertex -4, counting back past the first vertex: only 3 come before it"},
        {"slashes.obj", tri + "vt 0 0\nvn 0 0 1\nf -3/1/1 -2//1 -1/1\n", nullptr},
        {"short.obj", "v 0 0\n", "line 1: a vertex needs three coordinates; this one has 2"},
        {"word.obj", "v 0 0 zero\n", "line 1: \"zero\" is not a number"},
        {"huge.obj", "v 0 0 1e39\n", "line 1: \"1e39\" is beyond single precision (about 3.4e38)"},
        {"nan.obj", "v 0 nan 0\n", "line 1: \"nan\" is not a finite number"},
        {"index.obj", tri + "f 1 2 3x\n", "line 4: \"3x\" is no whole number, as a vertex number must be"},
        {"empty.obj", tri + "f /1 2 3\n", "line 4: the corner \"/1\" names no vertex"},
        {"bare.obj", tri + "f\n", "line 4: the face names no vertex"},
        {"marked.obj", "\xef\xbb\xbf" + tri + "f 1 2 3\n", nullptr}, // a UTF-8 mark is stepped past
        {"wide.obj", std::string("\xff\xfev\0 \0" "0\0 \0" "0\0 \0" "0\0\n\0", 18),
         "it is UTF-16 text; save it as UTF-8 or ASCII and convert that"},
        {"unmarked.obj", std::string("v\0 \0" "0\0 \0" "0\0 \0" "0\0\n\0f\0 \0" "1\0", 22),
         "it is UTF-16 text without a byte-order mark; save it as UTF-8 or ASCII and convert that"},
        // STL
        {"zeros.stl", std::string(4096, '\0'),
         "as a binary STL it announces 0 triangles, which take 84 bytes, but it holds 4096 bytes; nor does it begin "
         "with \"solid\" as a text STL does"},
        {"short.stl", "abc", "at 3 bytes it is too short for a binary STL and does not begin with \"solid\" as a text "
                             "STL does"},
        {"solid-header.stl", "solid, but binary" + cube.substr(17), nullptr},
        {"solid-cut.stl", "solid, but binary" + cube.substr(17, 600),
         "as a binary STL it announces 12 triangles, which take 684 bytes, but it holds 617 bytes; it begins with "
         "\"solid\" as a text STL does, but holds bytes no text does"},
        {"nan.stl", nanStl, "triangle 2 has a corner that is not a finite number"},
        {"four.stl", "solid x\n" + stlFacet + "vertex 0 1 1\nendloop\nendfacet\nendsolid x\n",
         "line 7: the facet that begins on line 2 has a fourth vertex; an STL facet has three"},
        {"two.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\n",
         "line 7: the facet that begins on line 2 has only 2 vertices; an STL facet has three"},
        {"open.stl", "solid x\n" + stlFacet, "the file ends inside the facet that begins on line 2"},
        {"long.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0 1\n",
         "line 4: a vertex has three coordinates; this one has 4"},
        {"typo.stl", "solid x\n" + stlFacet + "endlop\n", "line 7: \"endlop\" is no word of a text STL"},
        {"tiny.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 1e-50\nvertex 1 0 0\nvertex 0 1 0\n"
                     "endloop\nendfacet\nendsolid x\n", nullptr},
        // PLY
        {"cut.ply", "ply\nformat ascii 1.0\n", "the header has no end_header line"},
        {"keyword.ply", plyHead + "frobnicate\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         "line 9: \"frobnicate\" is no word of a PLY header"},
        {"format.ply", "ply\nformat binary_middle_endian 1.0\nend_header\n",
         "line 2: the format \"binary_middle_endian\" is none of ascii, binary_little_endian and binary_big_endian"},
        {"type.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty real x\nend_header\n",
         "line 4: \"real\" is no PLY type"},
        {"nox.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float y\nproperty float z\nend_header\n0 0\n",
         "line 3: the vertices need one property each of x, y and z"},
        {"commented.ply", plyHead + "comment made by hand\nobj_info none\nend_header\n0 0 0\n10 0 0\n0 10 0\n3 0 1 2\n",
         nullptr},
        {"lying.ply", plyHead + "end_header\n0 0 0\n1 0 0\n0 1 0\n255 0 1 2\n",
         "line 13: the list announces 255 items but holds 3"},
        {"more.ply", plyHead + "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 7\n",
         "line 13: the line holds more values than the face element's properties"},
        {"fewer.ply", plyHead + "end_header\n0 0 0\n1 0 0\n",
         "the file ends after 2 of the 3 vertex elements the header announces"},
        {"extra.ply", plyHead + "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 1 2\n",
         "line 14: more lines than the header's elements announce"},
        {"far.ply", plyHead + "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
         "line 13: a face names vertex 3 of 3 (numbered from 0)"},
        {"negative.ply", plyHead + "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n",
         "line 13: a face names vertex -1 of 3 (numbered from 0)"},
        {"big.ply", plyBinary + plyCorners + std::string("\x03\0\0\0\0\0\0\0\x01\0\0\0\x02", 13), nullptr},
        {"big-far.ply", plyBinary + plyCorners + std::string("\x03\0\0\0\0\0\0\0\x01\0\0\0\x03", 13),
         "face 1: a face names vertex 3 of 3 (numbered from 0)"},
        {"big-nothing.ply",
         std::regex_replace(plyBinary, std::regex("element vertex"), "element nothing 9000000000000000000\nelement vertex") +
             plyCorners + std::string("\x03\0\0\0\0\0\0\0\x01\0\0\0\x02", 13),
         nullptr}, // an element of no properties holds no bytes, however many it announces
        {"big-cut.ply", plyBinary + plyCorners + std::string("\x03\0\0\0\0\0\0\0\x01", 9),
         "the file ends inside face 1 of the 1 the header announces"},
        {"big-after.ply", plyBinary + plyCorners + std::string("\x03\0\0\0\0\0\0\0\x01\0\0\0\x02!", 14),
         "bytes follow the last of the elements the header announces"},
        {"big-nan.ply", plyBinary + big({0, 0, 0, 10, nan, 0, 0, 10, 0}) + std::string("\x03\0\0\0\0\0\0\0\x01\0\0\0\x02", 13),
         "vertex 2 has a coordinate that is not a finite number in single precision"},
        // OFF
        {"far.off", "OFF\n4 1 0\n" + offBody + "3 0 1 4\n", "line 7: the face names vertex 4 of 4 (numbered from 0)"},
        {"fewer.off", "OFF\n4 2 0\n" + offBody + "3 0 1 2\n", "the file ends after 1 of the 2 faces its header announces"},
        {"huge.off", "OFF\n2000000000 2000000000 0\n0 0 0\n",
         "the file ends after 1 of the 2000000000 vertices its header announces"},
        {"cut-face.off", "OFF\n4 1 0\n" + offBody + "4 0 1 2\n", "line 7: the face announces 4 corners but lists 3"},
        {"long-face.off", "OFF\n4 1 0\n" + offBody + "3 0 1 2 3 0\n",
         "line 7: the face announces 3 corners but lists 5 numbers (or a colour of 2 values)"},
        {"coloured.off", "COFF\n4 1 0\n0 0 0 255 0 0 255\n10 0 0 1 1 1 1\n0 10 0 1 1 1 1\n0 0 10 1 1 1 1\n"
                         "3 0 1 2 0.5 0.5 0.5\n", nullptr},
        {"extra.off", "OFF\n4 1 0\n" + offBody + "3 0 1 2\n3 0 1 3\n",
         "line 8: more lines than the 4 vertices and 1 faces the header announces"},
        {"word.off", "OFF\n4 1 0\n0 0 0\n10 0 0\n0 1O 0\n0 0 10\n3 0 1 2\n", "line 5: \"1O\" is not a number"},
        {"last.off", "OFF\n# made by hand\n4 1 0\r\n" + offBody + "3\t1 2 3 # the last one\n", nullptr},
        {"same-line.off", "OFF 4 1 0\n" + offBody + "3 1 2 3", nullptr},
        {"weighted.off", "4OFF\n3 1 0\n0 0 0 2\n10 0 0 2\n0 10 0 0.5\n3 0 1 2\n", nullptr},
        {"dimension.off", "nOFF\n4\n3 1 0\n", "line 2: the points have 4 dimensions; a mesh here has 3"},
        {"gmsh.off", "$MeshFormat\n", "line 1: an OFF file begins with \"OFF\" (or COFF, NOFF, 4OFF, nOFF and the "
                                      "like), not \"$MeshFormat\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        const auto before = files();
        std::string said;
        const int status = convertSaying({path(c.name), path("out.msh")}, said);
        if (!c.said) {
            EXPECT_EQ(status, 0) << said;
            std::filesystem::remove(path("out.msh"));
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said, "tessaro-convert: cannot read \"" + path(c.name) + "\": " + c.said + ".\n");
        EXPECT_EQ(files(), before);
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
    // What the library stopped on, in its child, said as such. (PLY is ours
    // to read now; the file still makes the library fail its check.)
    write("check.ply", std::string(kFailedCheck, sizeof kFailedCheck - 1));
    const convert::ImportResult failed =
        convert::importIsolated(path("check.ply"), convert::Format::Ply, convert::defaultImportLimits(1 << 20), {});
    EXPECT_FALSE(failed.mesh);
    EXPECT_EQ(failed.error, "the import library failed one of its own checks (in TriangulateProcess.cpp) and "
                            "stopped; the file is likely damaged");
    // Our reader names what is wrong with it.
    std::string said;
    EXPECT_EQ(convertSaying({path("check.ply"), path("out.msh")}, said), 1);
    EXPECT_EQ(said, "tessaro-convert: cannot read \"" + path("check.ply") +
                        "\": face 1: a face names vertex 42753 of 4 (numbered from 0).\n");

    // One COLLADA polygon of 32,000 corners: the library's triangulation takes seconds.
    std::string corners, numbers;
    for (int i = 0; i < 32000; ++i) {
        corners += std::to_string(std::cos(i * 1.9634954e-4) * 1000) + " " +
                   std::to_string(std::sin(i * 1.9634954e-4) * 1000) + " 0 ";
        numbers += std::to_string(i) + " ";
    }
    std::string polygon = kPlateDae;
    polygon.replace(polygon.find("count=\"12\">"), polygon.find("</float_array>") - polygon.find("count=\"12\">"),
                    "count=\"96000\">" + corners);
    polygon.replace(polygon.find("count=\"4\""), 9, "count=\"32000\"");
    polygon.replace(polygon.find("<triangles"), polygon.find("</triangles>") + 12 - polygon.find("<triangles"),
                    "<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><vcount>32000"
                    "</vcount><p>" + numbers + "</p></polylist>");
    const std::string slow = write("polygon.dae", polygon);
    // Two million vertices: more than 64 MB once the library holds them.
    const std::string many = writeManyGltf("many", 2000000);
    const struct {
        std::string in;
        std::vector<std::string> options;
        const char* said;
    } cases[] = {
        {slow, {"--time-limit", "1"}, "the import library stopped answering after 1 s (--time-limit gives it longer)."},
#if !defined(__SANITIZE_ADDRESS__) // its shadow memory rules out a limit on address space
        // Through the program as users run it: a child of this test's process
        // could use the memory the test has freed, within any limit.
        {many, {"--memory-limit", "64"},
         "the import library ran out of memory (its limit is 64 MB; --memory-limit gives it more)."},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const auto before = files();
        std::string command = TESSARO_CONVERT;
        for (const std::string& word : c.options)
            command += " " + word;
        command += " '" + c.in + "' '" + path("out.msh") + "' 2>&1";
        std::FILE* program = ::popen(command.c_str(), "r");
        ASSERT_TRUE(program);
        std::string message;
        for (int ch; (ch = std::fgetc(program)) != EOF;)
            message += static_cast<char>(ch);
        const int status = ::pclose(program);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(message, "tessaro-convert: cannot read \"" + c.in + "\": " + c.said + "\n");
        EXPECT_EQ(files(), before); // no output, no temporary file
    }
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

// A file a source names is read only when it is a plain file in the
// source's own folder or one below it: nothing else on the machine can be
// copied into a mesh, and a pipe cannot block the import.
TEST_F(ConvertTest, ASourceReadsOnlyFilesOfItsOwnFolder)
{
    std::string plate(62, '\0');
    const float corners[12] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
    const std::uint16_t corner[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(plate.data(), corners, sizeof corners);
    std::memcpy(plate.data() + 48, corner, sizeof corner);
    std::filesystem::create_directories(path("in/sub"));
    std::filesystem::create_directories(path("elsewhere"));
    write("in/sub/plate.bin", plate);
    write("elsewhere/plate.bin", plate);
    ASSERT_EQ(::mkfifo(path("in/sub/pipe.bin").c_str(), 0600), 0);
    std::filesystem::create_symlink(path("elsewhere/plate.bin"), path("in/sub/away.bin"));
    const struct {
        const char* uri;
        bool read;
    } cases[] = {
        {"sub/plate.bin", true},
        {"./sub/../sub/plate.bin", true},
        {"/etc/passwd", false},
        {"../elsewhere/plate.bin", false},
        {"sub/away.bin", false}, // a link inside that leads outside
        {"sub/pipe.bin", false},
        {"/dev/zero", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        const std::string in = write("in/plate.gltf", plateGltf(std::string(R"(,"uri":")") + c.uri + "\""));
        const std::string out = path("out.msh");
        std::filesystem::remove(out);
        std::string said;
        EXPECT_EQ(convertSaying({in, out}, said), c.read ? 0 : 1) << said;
        EXPECT_EQ(std::filesystem::exists(out), c.read);
        // Said with the name; where the library found no such file, in its words.
        if (!c.read) {
            EXPECT_NE(said.find(std::filesystem::path(c.uri).filename().string() + "\""), std::string::npos) << said;
        }
    }
}

// Killed, the converter takes its import with it.
TEST_F(ConvertTest, TheImportEndsWithTheConverter)
{
    const std::string in = writeManyGltf("large", 2000000);
    const pid_t converter = ::fork();
    if (converter == 0) {
        const std::string out = path("large.msh");
        ::execl(TESSARO_CONVERT, TESSARO_CONVERT, in.c_str(), out.c_str(), nullptr);
        ::_exit(127);
    }
    // The import's process, once the converter has started it.
    const auto childOf = [](pid_t parent) -> pid_t {
        std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
        pid_t child = 0;
        return children >> child ? child : 0;
    };
    pid_t import = 0;
    for (int i = 0; i < 5000 && !(import = childOf(converter)); ++i)
        ::usleep(1000);
    ASSERT_NE(import, 0) << "the converter started no import";
    ::kill(converter, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(converter, &status, 0), converter);
    // Gone, or a zombie waiting for whoever adopted it.
    const auto running = [&] {
        std::ifstream stat("/proc/" + std::to_string(import) + "/stat");
        std::string pid, name, state;
        return stat >> pid >> name >> state && state != "Z";
    };
    for (int i = 0; i < 2000 && running(); ++i)
        ::usleep(1000);
    EXPECT_FALSE(running()) << "the import went on after the converter was killed";
}

// The machine's limits are said, never suffered: a file-size limit is a
// failed write with its reason, and too little memory anywhere a message.
TEST_F(ConvertTest, LimitsOfTheMachineAreSaid)
{
    write("in.obj", torusObj(120, 120));
    write("earlier.msh", "an earlier file");
    const auto runLimited = [&](int resource, rlim_t amount, const std::vector<std::string>& words, std::string& said) {
        const int errors = ::open(path("said").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(errors, STDERR_FILENO);
            const rlimit limit{amount, amount};
            ::setrlimit(resource, &limit);
            std::vector<char*> argv{const_cast<char*>(TESSARO_CONVERT)};
            for (const std::string& w : words)
                argv.push_back(const_cast<char*>(w.c_str()));
            argv.push_back(nullptr);
            ::execv(TESSARO_CONVERT, argv.data());
            ::_exit(127);
        }
        ::close(errors);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::ifstream in(path("said"));
        said.assign(std::istreambuf_iterator<char>(in), {});
        return status;
    };
    std::string said;
    // Into .msh and out of it, with room for a few kilobytes.
    int status = runLimited(RLIMIT_FSIZE, 4096, {path("in.obj"), path("earlier.msh")}, said);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << said;
    EXPECT_EQ(said, "tessaro-convert: cannot write \"" + path("earlier.msh") + "\": File too large.\n");
    std::ifstream kept(path("earlier.msh"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier file");
    EXPECT_EQ(convertFiles(path("in.obj"), path("whole.msh"), {"--fit"}), 0);
    status = runLimited(RLIMIT_FSIZE, 4096, {path("whole.msh"), path("out.ply")}, said);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << said;
    EXPECT_EQ(said, "tessaro-convert: cannot write \"" + path("out.ply") + "\": File too large.\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"earlier.msh", "in.obj", "said", "unused.msh", "whole.msh"}));

#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory is larger than any address-space limit";
#else
    // From too little to start to enough: a message and status 1, or the mesh.
    for (rlim_t megabytes = 40; megabytes <= 400; megabytes += 30) {
        SCOPED_TRACE(megabytes);
        status = runLimited(RLIMIT_AS, megabytes << 20, {path("in.obj"), path("limited.msh")}, said);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << said;
        const int code = WEXITSTATUS(status);
        EXPECT_TRUE(code == 0 || code == 1 || code == 127) << code << ": " << said; // 127: the loader's own
        if (code != 0) {
            EXPECT_FALSE(said.empty());
        }
        std::filesystem::remove(path("limited.msh"));
    }
    // A limit below what the import needs to start is a usage error.
    EXPECT_EQ(convertSaying({"--memory-limit", "1", path("in.obj"), path("limited.msh")}, said), 2);
    EXPECT_EQ(said.rfind("tessaro-convert: --memory-limit 1 is below the ", 0), 0u) << said;
#endif
}

// A Gmsh mesh is named as such, a file's bytes are printed escaped, and an
// OUT that cannot be resolved is refused with the system's reason.
TEST_F(ConvertTest, WhatCannotBeReadOrWrittenIsSaidPlainly)
{
    write("gmsh.msh", "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n");
    std::string said;
    EXPECT_EQ(convertSaying({path("gmsh.msh"), path("gmsh.obj")}, said), 1);
    EXPECT_EQ(said.rfind("tessaro-convert: \"" + path("gmsh.msh") + "\" is a Gmsh mesh, not a Tessaro one", 0), 0u)
        << said;

    const std::string named = path("\x1b]0;title\x07.obj");
    EXPECT_EQ(convertSaying({named, path("out.msh")}, said), 1);
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
    EXPECT_NE(said.find("\\x1B]0;title\\x07.obj"), std::string::npos) << said;

    write("in.msh", "GEOM 3 1\n0 0 0\n10 0 0\n0 10 0\n0 1 2\n");
    std::filesystem::create_symlink("loop-b.obj", path("loop-a.obj"));
    std::filesystem::create_symlink("loop-a.obj", path("loop-b.obj"));
    EXPECT_EQ(convertSaying({path("in.msh"), path("loop-a.obj")}, said), 1);
    EXPECT_EQ(said, "tessaro-convert: cannot write \"" + path("loop-a.obj") + "\": Too many levels of symbolic links.\n");
    EXPECT_TRUE(std::filesystem::is_symlink(path("loop-a.obj")));
}

} // namespace
