// The drawing threads must be invisible: every picture, fault and drawing left
// at a fault is what mapping each triangle's ends on one thread gives.
#include "render/oblique_painter.h"
#include "render/panel_painter.h"
#include "support/mesh_text.h"
#include "support/segment_reference.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Pictures::inked() counts whatever differs from kBack and SmallPicture::inked() collects what
// equals kInk, so the two colours must stay different.
constexpr std::uint32_t kBack = 0xFF8080FF, kInk = 0xFF000000;
// At 15 twips to a pixel the picture is 4500 x 3000 twips, which is why the large views below are
// centred on (2250, 1500).
constexpr int kWidth = 300, kHeight = 200;
// Valid entries are 0 to 100000. Sound triangles in the meshes here name nothing above 2400, while
// a planted bad one names 200000, past the end.
constexpr std::size_t kTable = 100001;

// Owns the pixels of three equally large pictures. The buffers it hands out point straight into
// these vectors, so a Pictures has to outlive any sink drawing into it.
struct Pictures {
    std::vector<std::uint32_t> memory[3];
    Pictures()
    {
        for (auto& m : memory)
            m.assign(std::size_t(kWidth) * kHeight, kBack);
    }
    raster::PixelBuffer buffer(int i) { return {memory[i].data(), kWidth, kHeight, kWidth}; }
    PanelPictures panels() { return {buffer(0), buffer(1), buffer(2)}; }
    bool operator==(const Pictures& other) const
    {
        return memory[0] == other.memory[0] && memory[1] == other.memory[1] && memory[2] == other.memory[2];
    }
    // Sums over all three pictures. It serves to show that a comparison was not between blank
    // pictures.
    std::size_t inked() const
    {
        std::size_t n = 0;
        for (const auto& m : memory)
            for (std::uint32_t p : m)
                n += p != kBack;
        return n;
    }
};

// How each triangle was drawn before vertices were mapped once: both ends
// mapped again for every triangle, straight into the pictures.
class ReferenceEdges : public mesh::MeshSink {
public:
    ReferenceEdges(Pictures& pictures, const PanelMapping& m, std::int64_t onlyGroup)
        : p_(pictures.panels()), m_(m), onlyGroup_(onlyGroup)
    {
    }
    mesh::ReadMode chooseMode(const mesh::GroupHeader& header) override
    {
        // A negative onlyGroup_ selects every group; otherwise only the group with that ordinal is
        // drawn and the rest are passed over.
        return onlyGroup_ < 0 || header.ordinal == onlyGroup_ ? mesh::ReadMode::Wireframe : mesh::ReadMode::Pass;
    }
    // Draws one segment per triangle, from a to b, in each panel. The first coordinate of a pair
    // goes through m_.x and the second through m_.y, so y is the vertical of the first panel but
    // the horizontal of the second.
    void triangle(const mesh::Vertex& a, const mesh::Vertex& b) override
    {
        raster::drawSegment(p_[0], m_.x(a.x), m_.y(a.y), m_.x(b.x), m_.y(b.y), kInk);
        raster::drawSegment(p_[1], m_.x(a.y), m_.y(a.z), m_.x(b.y), m_.y(b.z), kInk);
        raster::drawSegment(p_[2], m_.x(a.x), m_.y(a.z), m_.x(b.x), m_.y(b.z), kInk);
    }

private:
    PanelPictures p_;
    PanelMapping m_;
    std::int64_t onlyGroup_;
};

class ReferencePoints : public mesh::MeshSink {
public:
    ReferencePoints(Pictures& pictures, const PanelMapping& m) : p_(pictures.panels()), m_(m) {}
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Points; }
    void vertex(const mesh::Vertex& v) override
    {
        raster::plotPoint(p_[0], m_.x(v.x), m_.y(v.y), kInk);
        raster::plotPoint(p_[1], m_.x(v.y), m_.y(v.z), kInk);
        raster::plotPoint(p_[2], m_.x(v.x), m_.y(v.z), kInk);
    }

private:
    PanelPictures p_;
    PanelMapping m_;
};

// Draws into the first picture only. The other two keep their background here and under the
// Oblique sink, so comparing whole Pictures still works.
class ReferenceOblique : public mesh::MeshSink {
public:
    ReferenceOblique(Pictures& pictures, const oblique::Projection& p) : picture_(pictures.buffer(0)), p_(p) {}
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Wireframe; }
    void triangle(const mesh::Vertex& a, const mesh::Vertex& b) override
    {
        // The 1000 twips taken off each coordinate match the -1000, -1000 that Oblique passes to
        // its sink; change both together or the pictures shift apart.
        raster::drawSegment(picture_, p_.x(a.x, a.z) - 1000, p_.y(a.y, a.z) - 1000, p_.x(b.x, b.z) - 1000,
                            p_.y(b.y, b.z) - 1000, kInk);
    }

private:
    raster::PixelBuffer picture_;
    oblique::Projection p_;
};

// Where meshText plants its one bad line: vertex 3 of group 0, triangle 1234 of group 2, or the
// seventh triangle from the end of the last group.
enum class FaultAt { None, Start, Middle, LastGroup };

// Groups of up to 2,000 vertices; some triangles name entries past their own
// group's vertices, which hold an earlier group's vertex or (0, 0, 0).
std::string meshText(FaultAt fault)
{
    // A fixed seed makes repeated calls in one build give the same text. Files with a later fault
    // therefore match the whole file up to the bad line; after it the random numbers run
    // differently, since the bad line draws none.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-300, 300);
    const int groups = 6;
    std::string text;
    char line[96];
    for (int g = 0; g < groups; ++g) {
        // Group 1 is the largest with 2000 vertices; the others have 700, 900, 1000, 1100 and
        // 1200. Later groups thus leave entries from 1200 up as group 1 wrote them, so index 1500
        // in group 5 names a vertex of group 1.
        const int vertices = g == 1 ? 2000 : 700 + 100 * g;
        const int triangles = 3000 + 500 * g;
        std::snprintf(line, sizeof line, "GEOM %d %d part%d\n", vertices, triangles, g);
        text += line;
        for (int v = 0; v < vertices; ++v) {
            if (fault == FaultAt::Start && g == 0 && v == 3) {
                // A word stands where the second coordinate belongs, so this vertex cannot be read
                // as three numbers.
                text += "1.5 oops 2\n";
                continue;
            }
            std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", coordinate(random), coordinate(random),
                          coordinate(random));
            text += line;
        }
        // Both ranges include their ends. Entries 2000 to 2400 are written by no group, so a
        // triangle that draws one of them from beyond names an entry without a vertex.
        std::uniform_int_distribution<int> own(0, vertices - 1), beyond(0, 2400);
        for (int t = 0; t < triangles; ++t) {
            const bool middle = fault == FaultAt::Middle && g == 2 && t == 1234;
            const bool last = fault == FaultAt::LastGroup && g == groups - 1 && t == triangles - 7;
            if (middle || last) {
                // The second index, 200000, lies past the kTable entries of the vertex table.
                text += "5 200000 1\n";
                continue;
            }
            // Every fifth triangle takes its first index from the wide range, so stale and
            // unwritten entries turn up throughout each group and not just at its start.
            const int a = t % 5 == 0 ? beyond(random) : own(random);
            std::snprintf(line, sizeof line, "%d %d %d\n", a, own(random), own(random));
            text += line;
        }
    }
    return text;
}

// What one run leaves behind, for comparison: the pixels, the fault if there was one, and whether
// the workers did any parsing.
struct Outcome {
    Pictures pictures;
    std::optional<mesh::ReadFault> fault;
    std::int64_t parsedAhead = 0; // stretches the reading thread took from the workers
};

// Where a file read in two parts is split: never, or at the first header from a byte offset on.
std::uint64_t splitSearchFrom = mesh::MeshGroupReader::kFromMiddle;
// This switch and the two values beside it are globals that drawWith reads on each call. A test
// that changes them must put them back before it draws a reference or ends, or later drawings are
// read in another way.
bool splitting = false;
// Stretches that the sinks declaring one mode for every group are parsed ahead in; 0: none.
std::uint64_t aheadStretch = 0;

// Reads the file at path once into a new Sink and returns the result. The sink gets the pictures
// first and then args. Reference sinks and sinks under test go through this same function, so they
// differ only in the sink and the globals above.
template <class Sink, class... Args> Outcome drawWith(const std::string& path, bool table, Args&&... args)
{
    // Declared before the sink so that it is destroyed after it: the sink's buffers point into
    // these pictures.
    Outcome out;
    // A new table for each run, so no vertex of an earlier drawing can stand in for an entry this
    // file leaves unwritten.
    mesh::VertexTable vertices(kTable);
    mesh::MeshGroupReader reader(table ? &vertices : nullptr);
    // Small next to a mesh of more than 32,000 lines, so groups run on over many blocks.
    reader.setBlockSize(4096);
    reader.setSplit(splitting ? 1 : 0, splitSearchFrom);
    reader.setParseAhead(aheadStretch != 0 ? mesh::MeshGroupReader::ReadAhead::Always
                                           : mesh::MeshGroupReader::ReadAhead::Never,
                         aheadStretch);
    Sink sink(out.pictures, std::forward<Args>(args)...);
    out.fault = reader.read(path, sink);
    // Settling comes after the read, faulty or not, and before the pictures are handed back,
    // because drawing threads may still have edges to finish. Without it the comparison could see
    // a half-drawn picture.
    sink.settle();
    out.parsedAhead = reader.parsedAhead();
    return out;
}

// The sinks under test take the pictures' buffers, not the test's holder.
struct PanelEdges : EdgesSink {
    PanelEdges(Pictures& p, const PanelMapping& m, std::int64_t group, Threading t)
        : EdgesSink(p.panels(), m, kInk, group, t)
    {
    }
};
struct PanelPoints : PointsSink {
    PanelPoints(Pictures& p, const PanelMapping& m, Threading t) : PointsSink(p.panels(), m, kInk, t) {}
};
// Moves the view by the same 1000 twips that ReferenceOblique subtracts, and draws into the first
// picture only.
struct Oblique : ObliqueSink {
    Oblique(Pictures& p, const oblique::Projection& o, Threading t)
        : ObliqueSink(p.buffer(0), o, kInk, -1000, -1000, t)
    {
    }
};

void expectSameFault(const std::optional<mesh::ReadFault>& expected, const std::optional<mesh::ReadFault>& actual)
{
    // A failed ASSERT leaves only this helper, which keeps the lines below from reading an absent
    // fault. The calling test goes on to compare pictures and to reset the globals.
    ASSERT_EQ(expected.has_value(), actual.has_value());
    if (expected) {
        EXPECT_EQ(expected->line, actual->line);
        EXPECT_EQ(expected->message, actual->message);
    }
}

// Each entry gives the number of threads and the items after which they take over. The last one
// begins on the caller's thread and, with 25,500 triangles in a whole mesh, changes over midway,
// so the handover itself is tested too.
const Threading kThreadings[] = {{0, 0}, {1, 0}, {3, 0}, {2, 5000}};

// Draws one reference for each file, view and group, then requires every threading, with and
// without parsing ahead, to reproduce its pixels and its fault.
TEST(ThreadedDrawing, PanelsMatchOneThreadAtEveryFaultPanAndZoom)
{
    const struct {
        const char* name;
        FaultAt fault;
    } files[] = {{"whole", FaultAt::None},
                 {"fault at the start", FaultAt::Start},
                 {"fault in the middle", FaultAt::Middle},
                 {"fault in the last group", FaultAt::LastGroup}};
    // At zoom 1 coordinates of up to 300 cover only 20 pixels either side of the centre, so edges
    // pile up. At zoom 500 they reach 10,000 pixels out and most ends fall outside. Panned by
    // (-3000, 2000), the picture shows only x from 55.5 to 64.5 and y from 37 to 43 in the first
    // panel.
    const struct {
        const char* name;
        PanelMapping mapping;
    } views[] = {{"zoom 1", {2250, 1500, 0, 0, 1}},
                 {"zoom 1 panned", {2250, 1500, 12, -7, 1}},
                 {"zoom 500", {2250, 1500, 0, 0, 500}},
                 {"zoom 500 panned", {2250, 1500, -3000, 2000, 500}}};
    for (const auto& file : files) {
        TempMesh mesh(meshText(file.fault));
        for (const auto& view : views) {
            for (const std::int64_t group : {std::int64_t{-1}, std::int64_t{1}, std::int64_t{5}}) {
                SCOPED_TRACE(std::string(file.name) + ", " + view.name + ", group " + std::to_string(group));
                const Outcome reference = drawWith<ReferenceEdges>(mesh.path(), true, view.mapping, group);
                for (const Threading& threading : kThreadings) {
                    for (const std::uint64_t stretch : {0, 30011}) {
                        SCOPED_TRACE("threads " + std::to_string(threading.threads) + ", stretches of " +
                                     std::to_string(stretch));
                        aheadStretch = stretch;
                        const Outcome out = drawWith<PanelEdges>(mesh.path(), true, view.mapping, group, threading);
                        // Back to 0 at once, so that the next reference is read without parsing
                        // ahead.
                        aheadStretch = 0;
                        expectSameFault(reference.fault, out.fault);
                        EXPECT_TRUE(out.pictures == reference.pictures);
                        // Every group drawn alike: the workers parse ahead for it.
                        if (stretch != 0 && file.fault == FaultAt::None) {
                            // The check works both ways. With one group picked out the modes
                            // differ between groups, and then no stretch may come from the
                            // workers.
                            EXPECT_EQ(out.parsedAhead > 0, group == -1);
                        }
                    }
                }
                if (file.fault == FaultAt::None && group == -1) {
                    // Guards against two blank pictures passing as equal.
                    EXPECT_GT(reference.pictures.inked(), 1000u); // the views draw something
                }
            }
        }
    }
}

TEST(ThreadedDrawing, PointsAndThe3dViewMatchOneThread)
{
    for (const FaultAt fault : {FaultAt::None, FaultAt::Middle}) {
        TempMesh mesh(meshText(fault));
        const PanelMapping mapping{2250, 1500, 5, 5, 3};
        // The members are the zoom, the factor for pitch and the factor for yaw, in that order;
        // the signs differ so that a mix-up of the two would show.
        const oblique::Projection projection{2, oblique::factorFor(7), oblique::factorFor(-3)};
        const Outcome points = drawWith<ReferencePoints>(mesh.path(), false, mapping);
        const Outcome wire = drawWith<ReferenceOblique>(mesh.path(), true, projection);
        EXPECT_GT(points.pictures.inked(), 1000u);
        EXPECT_GT(wire.pictures.inked(), 1000u);
        for (const Threading& threading : kThreadings) {
            SCOPED_TRACE("threads " + std::to_string(threading.threads));
            for (const std::uint64_t stretch : {0, 30011}) {
                SCOPED_TRACE("stretches of " + std::to_string(stretch));
                aheadStretch = stretch;
                // Points are read without a vertex table, as in their reference, while the
                // wireframe needs one to look up the ends of its edges.
                const Outcome p = drawWith<PanelPoints>(mesh.path(), false, mapping, threading);
                const Outcome w = drawWith<Oblique>(mesh.path(), true, projection, threading);
                aheadStretch = 0;
                expectSameFault(points.fault, p.fault);
                EXPECT_TRUE(p.pictures == points.pictures);
                expectSameFault(wire.fault, w.fault);
                EXPECT_TRUE(w.pictures == wire.pictures);
                if (stretch != 0 && fault == FaultAt::None) {
                    EXPECT_GT(p.parsedAhead, 0);
                    EXPECT_GT(w.parsedAhead, 0);
                }
            }
        }
    }
}

// A file with a group of one vertex whose many triangles name entries that
// only the groups before it wrote: a later part starting there keeps them all.
std::string keptEdgesText()
{
    // The added group owns entry 0 alone. Triangle 2000, for example, joins entries 100 and 700,
    // both written by the mesh before it. The copy of the mesh that follows overwrites these
    // entries, so the edges must be drawn with the vertices as they stood before that.
    std::string text = meshText(FaultAt::None);
    text += "GEOM 1 20000 few vertices\n7 7 7\n";
    for (int t = 0; t < 20000; ++t)
        text += std::to_string(t % 1900) + " " + std::to_string((t * 7) % 1900) + " 0\n";
    return text + meshText(FaultAt::None);
}

TEST(ThreadedDrawing, FilesReadInTwoPartsDrawAsOneThread)
{
    const struct {
        const char* name;
        std::string text;
    } files[] = {{"whole", meshText(FaultAt::None)},
                 {"fault at the start", meshText(FaultAt::Start)},
                 {"fault in the middle", meshText(FaultAt::Middle)},
                 {"fault in the last group", meshText(FaultAt::LastGroup)},
                 {"edges kept for the join", keptEdgesText()}};
    const PanelMapping mappings[] = {{2250, 1500, 0, 0, 1}, {2250, 1500, -3000, 2000, 500}};
    const oblique::Projection projection{2, oblique::factorFor(7), oblique::factorFor(-3)};
    // No drawing threads, only the third member set, so a difference found here comes from reading
    // in two parts or from parsing ahead.
    const Threading split{0, 0, true};
    for (const auto& file : files) {
        TempMesh mesh(file.text);
        // Five drawings in a fixed order: edges and points for the first mapping, edges and points
        // for the second, then the 3D view. outs is filled in the same order, since the two are
        // compared by index.
        std::vector<Outcome> references;
        for (const PanelMapping& mapping : mappings) {
            references.push_back(drawWith<ReferenceEdges>(mesh.path(), true, mapping, -1));
            references.push_back(drawWith<ReferencePoints>(mesh.path(), false, mapping));
        }
        references.push_back(drawWith<ReferenceOblique>(mesh.path(), true, projection));
        // Turned on only now, after the references have been read in one piece.
        splitting = true;
        for (int part = 1; part < 8; ++part) {
            // Tries seven offsets, from one eighth to seven eighths of the text: for 800,000
            // bytes, part 3 searches from 300,000. In the plain mesh the last group is about a
            // fifth of the text, so from seven eighths on no header is left to split at.
            splitSearchFrom = file.text.size() * part / 8;
            // Even parts also parse ahead, so splitting is tested both alone and together with it.
            aheadStretch = part % 2 ? 0 : 20011;
            SCOPED_TRACE(std::string(file.name) + ", split searched from " + std::to_string(splitSearchFrom) +
                         ", stretches of " + std::to_string(aheadStretch));
            std::vector<Outcome> outs;
            for (const PanelMapping& mapping : mappings) {
                outs.push_back(drawWith<PanelEdges>(mesh.path(), true, mapping, -1, split));
                outs.push_back(drawWith<PanelPoints>(mesh.path(), false, mapping, split));
            }
            outs.push_back(drawWith<Oblique>(mesh.path(), true, projection, split));
            for (std::size_t i = 0; i < outs.size(); ++i) {
                SCOPED_TRACE("drawing " + std::to_string(i));
                expectSameFault(references[i].fault, outs[i].fault);
                EXPECT_TRUE(outs[i].pictures == references[i].pictures);
            }
        }
        // All three globals return to their starting values before the next file's references are
        // drawn.
        splitting = false;
        aheadStretch = 0;
        splitSearchFrom = mesh::MeshGroupReader::kFromMiddle;
    }
}

// Checks the changeover on MappedDrawing directly: one edge short of the limit it is still on the
// caller's thread, and after the limit it has threads if the machine's settings give any.
TEST(ThreadedDrawing, SmallDrawingsStayOnTheCallersThread)
{
    const Threading threading = defaultThreading(3);
    EXPECT_GT(threading.afterItems, 10000u);
    Pictures pictures;
    VertexMapping mapping;
    mapping.panels = {2250, 1500, 0, 0, 1};
    MappedDrawing drawing(panelTargets(pictures.panels()), mapping, kInk, threading);
    drawing.tableVertex(1, {-100, 50, 80});
    // Makes afterItems - 1 edges: with a limit of 20,000, that is 19,999.
    for (std::size_t i = 0; i + 1 < threading.afterItems; ++i)
        drawing.edge(0, 1);
    EXPECT_FALSE(drawing.threaded());
    drawing.edge(0, 1);
    // Entry 0 gets its vertex only after edges have already used it, and the next edge uses it
    // again. The new value must count for that later edge and not for those before it.
    drawing.tableVertex(0, {100, -50, 20});
    drawing.edge(1, 0);
    drawing.settle();
    // Where defaultThreading gives no threads, the drawing has to stay on the caller's thread
    // however long it gets.
    EXPECT_EQ(drawing.threaded(), threading.threads > 0);
    EXPECT_GT(pictures.inked(), 0u);
}

// Edges that cross a small picture with both ends outside, from a fifth of
// its width to fifty widths out, at every slope, drawn on one thread and on
// drawing threads, in the panels at zoom 1 and 500 and in the 3D view: each
// picture holds a one-pixel line of the exact segment. The model-to-twip
// rules are written out here, not taken from the drawing.
constexpr int kSmallW = 24, kSmallH = 16; // pixels: 360 x 240 twips

struct SmallPicture {
    std::vector<std::uint32_t> memory = std::vector<std::uint32_t>(std::size_t(kSmallW) * kSmallH, kBack);
    raster::PixelBuffer buffer() { return {memory.data(), kSmallW, kSmallH, kSmallW}; }
    // Returns the inked pixels as (x, y) positions, the form in which segment_reference gives the
    // exact ones.
    segment_reference::Pixels inked() const
    {
        segment_reference::Pixels p;
        for (int y = 0; y < kSmallH; ++y)
            for (int x = 0; x < kSmallW; ++x)
                if (memory[std::size_t(y) * kSmallW + x] == kInk)
                    p.insert({x, y});
        return p;
    }
};

// Pairs of points inside the small picture, in twips: one per octant and
// direction, a level one and a steep one.
const double kCrossingPairs[][4] = {
    {40, 120, 320, 150}, {320, 150, 40, 120}, {40, 150, 320, 120}, {150, 30, 190, 210}, {190, 210, 150, 30},
    {190, 30, 150, 210}, {60, 40, 300, 200},  {300, 40, 60, 200},  {20, 100, 340, 101}, {100, 20, 101, 220},
};
// How far each end is pushed out along its line, as a multiple of the pair's own length. The first
// pair runs from x = 40 to 320, so 0.2 moves its ends by 56 twips to -16 and 376, just outside the
// 360, and 50 moves them to -13960 and 14320.
const double kReaches[] = {0.2, 3.0, 50.0}; // the reference is slow in a sanitizer build

// A one-pixel line of the exact segment: every pixel drawn lies within a
// pixel of one the segment meets, and the other way round.
void expectTheSegment(const segment_reference::Pixels& drawn, const segment_reference::Pixels& exact,
                      const char* where)
{
    // An empty exact set would let an empty drawing pass the next check, so the case itself must
    // cross the picture.
    EXPECT_FALSE(exact.empty()) << where;
    // Both directions are needed: one finds stray pixels away from the segment, the other finds
    // stretches of the segment that were left out.
    EXPECT_TRUE(segment_reference::withinOnePixel(drawn, exact) && segment_reference::withinOnePixel(exact, drawn))
        << where << ": drawn " << drawn.size() << " pixels, the exact segment meets " << exact.size();
}
const Threading kOneAndThreads[] = {{0, 0}, {3, 0}};

std::string crossingName(const double (&pair)[4], double reach, const Threading& threading)
{
    return std::to_string(int(pair[0])) + "," + std::to_string(int(pair[1])) + " to " + std::to_string(int(pair[2])) +
           "," + std::to_string(int(pair[3])) + " pushed out " + std::to_string(reach) + ", threads " +
           std::to_string(threading.threads);
}

TEST(ThreadedDrawing, CrossingEdgesInThePanelsDrawTheExactSegment)
{
    // x = centreX - 10 left-right - h zoom, y = centreY + 10 up-down - v zoom.
    const struct {
        const char* name;
        PanelMapping m;
    } views[] = {{"zoom 1 panned", {180, 120, 3, -2, 1}},
                 {"zoom 500", {180, 120, 0, 0, 500}},
                 {"zoom 500 panned", {180, 120, -7, 4, 500}}};
    for (const auto& view : views) {
        const PanelMapping& m = view.m;
        // twipX and twipY take the float coordinates the sink gets but calculate in double, so the
        // expected line does not share rounding done while drawing.
        const auto twipX = [&](float h) { return m.centreX - 10 * m.moveLeftRight - double(h) * m.zoom; };
        const auto twipY = [&](float v) { return m.centreY + 10 * m.moveUpDown - double(v) * m.zoom; };
        // The inverse of twipX, rounded to float. At zoom 500 without panning, x = 40 gives (180 -
        // 40) / 500 = 0.28, which maps back to about 40.
        const auto modelH = [&](double x) { return float((m.centreX - 10 * m.moveLeftRight - x) / m.zoom); };
        const auto modelV = [&](double y) { return float((m.centreY + 10 * m.moveUpDown - y) / m.zoom); };
        for (const auto& pair : kCrossingPairs)
            for (const double reach : kReaches) {
                // Worked out in the first pass and kept for the second, because the reference is
                // slow and does not depend on the threading.
                std::optional<std::array<segment_reference::Pixels, 3>> exact;
                for (const Threading& threading : kOneAndThreads) {
                    SCOPED_TRACE(std::string(view.name) + ", " + crossingName(pair, reach, threading));
                    // X and Y from the pair's ends, Z = Y: XY and XZ see the same crossing, YZ a diagonal.
                    const float p[2] = {modelH(pair[0]), modelV(pair[1])}, q[2] = {modelH(pair[2]), modelV(pair[3])};
                    const float r = float(reach);
                    // a moves out from p, away from q, and b from q, away from p, so both stay on
                    // the line through the pair. With a reach of 3, x = 40 and 320 become -800 and
                    // 1160.
                    const mesh::Vertex a{p[0] + (p[0] - q[0]) * r, p[1] + (p[1] - q[1]) * r, p[1] + (p[1] - q[1]) * r};
                    const mesh::Vertex b{q[0] + (q[0] - p[0]) * r, q[1] + (q[1] - p[1]) * r, q[1] + (q[1] - p[1]) * r};
                    std::array<SmallPicture, 3> panels;
                    {
                        // The sink lives in a block inside the lifetime of panels. It is settled
                        // and gone before the pixels are read.
                        EdgesSink sink({panels[0].buffer(), panels[1].buffer(), panels[2].buffer()}, m, kInk,
                                       EdgesSink::kEveryGroup, threading);
                        sink.tableVertex(0, a);
                        sink.tableVertex(1, b);
                        sink.edge(0, 1);
                        sink.settle();
                    }
                    // Starts from the finished float vertices and not from the pair, so the
                    // rounding in modelH and in pushing the ends out is part of the expected
                    // segment too.
                    const auto crossed = [&](float ah, float av, float bh, float bv) {
                        return segment_reference::crossedPixels(kSmallW, kSmallH, twipX(ah), twipY(av), twipX(bh),
                                                                twipY(bv));
                    };
                    if (!exact) // the same for every threading
                        exact = {crossed(a.x, a.y, b.x, b.y), crossed(a.y, a.z, b.y, b.z), crossed(a.x, a.z, b.x, b.z)};
                    expectTheSegment(panels[0].inked(), (*exact)[0], "XY");
                    expectTheSegment(panels[1].inked(), (*exact)[1], "YZ");
                    expectTheSegment(panels[2].inked(), (*exact)[2], "XZ");
                }
            }
    }
}

TEST(ThreadedDrawing, CrossingEdgesInThe3dViewDrawTheExactSegment)
{
    // x = 2000 - X zoom - Z yaw zoom, y = 2000 - Y zoom - Z pitch zoom, moved
    // by whole pixels onto the small picture. Factors that are powers of two
    // keep the rule exact in doubles.
    constexpr double kMoveX = -1815, kMoveY = -1890;
    for (const int zoom : {1, 500}) {
        // Pitch -0.5 and yaw 0.25, the same factors that twipY and twipX below write out; they
        // must be changed together.
        const oblique::Projection projection{zoom, -0.5f, 0.25f};
        // With the move added, the model's origin lands at (185, 110), near the middle of the 360
        // x 240 twips. The moves are -121 and -126 pixels of 15 twips.
        const auto twipX = [&](const mesh::Vertex& v) {
            return 2000 - double(v.x) * zoom - double(v.z) * 0.25 * zoom + kMoveX;
        };
        const auto twipY = [&](const mesh::Vertex& v) {
            return 2000 - double(v.y) * zoom - double(v.z) * -0.5 * zoom + kMoveY;
        };
        // The model point at Z that lands on (x, y).
        const auto modelAt = [&](double x, double y, float z) {
            // Solves twipX and twipY for the model's x and y. At zoom 1, (40, 120) with z = 8
            // gives x = 185 - 40 - 2 = 143 and y = 110 - 120 + 4 = -6, and the two rules take that
            // back to (40, 120).
            return mesh::Vertex{float((2000 + kMoveX - x - z * 0.25 * zoom) / zoom),
                                float((2000 + kMoveY - y - z * -0.5 * zoom) / zoom), z};
        };
        for (const Threading& threading : kOneAndThreads)
            for (const auto& pair : kCrossingPairs)
                for (const double reach : kReaches) {
                    SCOPED_TRACE("zoom " + std::to_string(zoom) + ", " + crossingName(pair, reach, threading));
                    // The ends have different depths, so pitch and yaw shift them by different
                    // amounts and a wrong factor would tilt the line. Pushed out by 50, the depths
                    // become 608 and -604.
                    const mesh::Vertex p = modelAt(pair[0], pair[1], 8), q = modelAt(pair[2], pair[3], -4);
                    const float r = float(reach);
                    const mesh::Vertex a{p.x + (p.x - q.x) * r, p.y + (p.y - q.y) * r, p.z + (p.z - q.z) * r};
                    const mesh::Vertex b{q.x + (q.x - p.x) * r, q.y + (q.y - p.y) * r, q.z + (q.z - p.z) * r};
                    SmallPicture surface;
                    {
                        // Takes the same moves as twipX and twipY, so the drawn and the expected
                        // line share one origin.
                        ObliqueSink sink(surface.buffer(), projection, kInk, kMoveX, kMoveY, threading);
                        sink.tableVertex(0, a);
                        sink.tableVertex(1, b);
                        sink.edge(0, 1);
                        sink.settle();
                    }
                    expectTheSegment(surface.inked(),
                                     segment_reference::crossedPixels(kSmallW, kSmallH, twipX(a), twipY(a),
                                                                      twipX(b), twipY(b)),
                                     "3D view");
                }
    }
}

} // namespace
