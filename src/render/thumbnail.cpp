#include "render/thumbnail.h"

#include "render/constants.h"
#include "render/fit.h"
#include "render/mapped_drawing.h"
#include "render/picture.h"
#include "render/thumbnail_frame.h"

namespace thumbnail {

namespace {

using Clock = std::chrono::steady_clock;

// Smaller than a whole-file read's blocks, so the time limit is looked at often.
constexpr std::size_t kBlockSize = std::size_t{256} << 10;

VertexMapping mappingOf(const Frame& frame)
{
    VertexMapping m;
    m.kind = VertexMapping::Kind::Thumbnail;
    m.frame = frame;
    return m;
}

// Quick draw's edges of every group, in the thumbnail's plane.
class EdgesSink : public mesh::MeshSink {
public:
    EdgesSink(const raster::PixelBuffer& pixels, const Frame& frame)
        : drawing_({{pixels, 0, 1}}, mappingOf(frame), kEdgeColour, defaultThreading(1))
    {
    }
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Indexed; }
    void tableVertex(std::size_t entry, const mesh::Vertex& v) override { drawing_.tableVertex(entry, v); }
    void edge(std::size_t a, std::size_t b) override { drawing_.edge(a, b); }
    void settle() override { drawing_.settle(); }

private:
    MappedDrawing drawing_;
};

// Reads what the limits allow. A read the clock stopped is no fault: what it
// delivered stands.
std::optional<mesh::ReadFault> readWithin(const std::string& path, mesh::MeshGroupReader& reader,
                                          mesh::MeshSink& sink, const Limits& limits, Clock::time_point deadline,
                                          Outcome& out)
{
    if (limits.time.count() > 0)
        reader.setStopCheck([deadline] { return Clock::now() >= deadline; });
    reader.setBlockSize(kBlockSize);
    bool cut = false;
    std::optional<mesh::ReadFault> fault =
        reader.readPrefix(path, sink, limits.bytes != 0 ? limits.bytes : ~std::uint64_t{0}, cut);
    out.cut = out.cut || cut;
    if (fault && fault->stopped) {
        out.outOfTime = true;
        fault.reset();
    }
    return fault;
}

} // namespace

Outcome render(const std::string& path, int size, const Limits& limits)
{
    Outcome out;
    const Clock::time_point start = Clock::now();
    // The box takes one plain read; most of the time is kept for the drawing.
    const Clock::time_point boxDeadline = start + limits.time * 2 / 5;
    const Clock::time_point deadline = start + limits.time;

    fit::BoundsSink box;
    {
        mesh::MeshGroupReader reader;
        out.fault = readWithin(path, reader, box, limits, boxDeadline, out);
    }
    // A fault where the byte limit cut a group is the cut's, not the file's.
    if (out.fault && !out.cut)
        return out;
    out.fault.reset();
    if (box.groups == 0 && !out.outOfTime) {
        out.fault = mesh::holdsNoGroup(path);
        return out;
    }

    const Frame frame = frameFor(box.bounds.min, box.bounds.max, size);
    out.image = QImage(frame.width, frame.height, QImage::Format_RGB32);
    if (out.image.isNull()) {
        out.fault = mesh::ReadFault{0, "Not enough memory for a thumbnail of " + std::to_string(size) + " pixels."};
        return out;
    }
    out.image.fill(kSurfaceBackground);
    if (box.bounds.empty())
        return out;
    {
        mesh::VertexTable table(kPanelTableSize);
        mesh::MeshGroupReader reader(&table);
        EdgesSink edges(pixelsOf(out.image), frame);
        out.fault = readWithin(path, reader, edges, limits, deadline, out);
        edges.settle();
    }
    if (out.fault && out.cut)
        out.fault.reset();
    return out;
}

} // namespace thumbnail
