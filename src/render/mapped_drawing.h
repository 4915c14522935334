// Mesh points and edges drawn into one or more pictures, each vertex mapped
// once into every value the pictures take their ends from.
//
// Edges join entries (below 2^30) of a table of mapped vertices that follows
// the reader's vertex table: entries never written hold (0, 0, 0) mapped and
// take no memory, so the table costs what the file's largest group needs. A
// large drawing hands its work to drawing threads (threads/drawing_pool.h)
// that map and draw; each thread is the only writer of its own pictures, so
// every picture ends pixel for pixel as drawn on one thread. The pictures may
// be read only after settle() (or destruction).
//
// A drawing can also take the later part of a file read in two parts (see
// mesh::MeshSink::laterPart): a second drawing draws that part into pictures
// of its own on the other reading thread, and is joined once this one has
// drawn everything before it. A command draws in one colour, so laying the
// later pictures' drawn pixels over these gives what one thread draws.
#pragma once

#include "mesh/mesh_reader.h"
#include "threads/drawing_pool.h"
#include "render/entry_table.h"
#include "render/oblique.h"
#include "render/panel_mapping.h"
#include "render/raster.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Each value in twips, and the pixel it falls in for the drawing's quick tests.
struct MappedVertex {
    double value[4] = {};
    std::int32_t cell[4] = {};

    MappedVertex() = default;
    MappedVertex(double v0, double v1, double v2 = 0, double v3 = 0)
        : value{v0, v1, v2, v3},
          cell{raster::cellOf(v0 / raster::kTwipsPerPixel), raster::cellOf(v1 / raster::kTwipsPerPixel),
               raster::cellOf(v2 / raster::kTwipsPerPixel), raster::cellOf(v3 / raster::kTwipsPerPixel)}
    {
    }
};

// From a vertex to the values its pictures use: the panels' (X and Y across,
// Y and Z up), or the 3D view's (across, up) moved by whole pixels.
struct VertexMapping {
    enum class Kind { Panels, Oblique } kind = Kind::Panels;
    PanelMapping panels;
    oblique::Projection projection;
    double dx = 0, dy = 0;

    MappedVertex operator()(const mesh::Vertex& v) const
    {
        if (kind == Kind::Panels)
            return {panels.x(v.x), panels.x(v.y), panels.y(v.y), panels.y(v.z)};
        return {projection.x(v.x, v.z) + dx, projection.y(v.y, v.z) + dy};
    }
};

using MappedTable = EntryTable<MappedVertex>;

struct PictureTarget {
    raster::PixelBuffer pixels;
    int xValue = 0; // which of a MappedVertex's values is the picture's x
    int yValue = 1;
};

struct Threading {
    int threads = 0;            // drawing threads; 0 draws on the caller's thread
    std::size_t afterItems = 0; // items drawn on the caller's thread before threads start
    bool split = false;         // a file may be read in two parts, each drawing on its own thread
};

// Where the machine has a core to spare: a large file read in two parts, each
// part drawn on its reading thread; failing that, drawing threads once the
// drawing is large enough to pay for them. Small drawings stay on the
// caller's thread.
Threading defaultThreading(std::size_t pictures);

class MappedDrawing {
public:
    MappedDrawing(std::vector<PictureTarget> targets, const VertexMapping& mapping, std::uint32_t colour,
                  Threading threading);
    ~MappedDrawing();
    MappedDrawing(const MappedDrawing&) = delete;
    MappedDrawing& operator=(const MappedDrawing&) = delete;

    void point(const mesh::Vertex& v)
    {
        if (pool_.running())
            pool_.put(drawing::Record::point(v.x, v.y, v.z));
        else
            pointNow(v);
    }
    void tableVertex(std::size_t entry, const mesh::Vertex& v)
    {
        if (pool_.running()) {
            pool_.put(drawing::Record::entry(entry, v.x, v.y, v.z));
            return;
        }
        mapped_.set(entry, mapping_(v));
        if (later_) [[unlikely]] {
            if (entry >= written_.size())
                written_.resize(entry + 1);
            written_[entry] = 1;
        }
    }
    void edge(std::size_t a, std::size_t b)
    {
        if (pool_.running())
            pool_.put(drawing::Record::edge(a, b));
        else if (later_ && !(written(a) && written(b))) [[unlikely]]
            keep(a, b);
        else
            edgeNow(a, b);
    }
    // Returns once everything given so far is in the pictures.
    void settle() { pool_.settle(); }

    // Whether threads have taken over the drawing.
    bool threaded() const { return pool_.running(); }

    // A sink in `mode` that draws a later part, or null when this drawing
    // does not split or has begun. From then on this drawing stays on the
    // caller's thread, whose table the later part's edges may need.
    std::unique_ptr<mesh::MeshSink> laterSink(mesh::ReadMode mode);
    // Takes in a later part's sink made by laterSink() once it has had its part.
    void join(mesh::MeshSink& later);

private:
    void pointNow(const mesh::Vertex& v);
    void edgeNow(std::size_t a, std::size_t b);
    // A later part's edge with an end its part has not written yet: drawn at
    // the join, that end from the table as the part before left it.
    struct KeptEdge {
        MappedVertex a, b;
        std::uint32_t aEntry, bEntry; // kWritten when the end is the mapped vertex beside it
    };
    static constexpr std::uint32_t kWritten = ~std::uint32_t{0};
    static constexpr std::size_t kMaxKeptEdges = 16384;            // about a megabyte
    static constexpr std::size_t kMaxLaterPixels = std::size_t{1} << 24; // 64 MB of pictures
    void keep(std::size_t a, std::size_t b);
    bool written(std::size_t entry) const { return entry < written_.size() && written_[entry]; }
    friend class LaterSink;
    void counted();
    void startThreads();
    void draw(const drawing::Record* records, std::size_t count, std::size_t first, std::size_t stride,
              MappedTable& mapped) const;
    void drawPoint(const PictureTarget& target, const MappedVertex& p) const
    {
        raster::plotPoint(target.pixels, p.value[target.xValue], p.value[target.yValue], colour_);
    }
    void drawEdge(const PictureTarget& target, const MappedVertex& a, const MappedVertex& b) const
    {
        const int x = target.xValue, y = target.yValue;
        raster::drawSegment(target.pixels, a.value[x], a.value[y], b.value[x], b.value[y], a.cell[x], a.cell[y],
                            b.cell[x], b.cell[y], colour_);
    }

    std::vector<PictureTarget> targets_;
    VertexMapping mapping_;
    std::uint32_t colour_;
    Threading threading_;
    MappedTable mapped_; // the caller's thread's, until threads take over
    std::size_t drawnHere_ = 0;

    // Only in a later part's drawing.
    bool later_ = false;
    bool abandoned_ = false; // kept too many edges: it will not be joined
    std::vector<std::vector<std::uint32_t>> ownPixels_;
    std::vector<std::uint8_t> written_;
    std::vector<KeptEdge> kept_;

    drawing::DrawingPool pool_; // last: its threads end before what they draw with
};
