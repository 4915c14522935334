#include "render/shaded_picture.h"

#include "render/constants.h"
#include "render/depth_raster.h"
#include "render/entry_table.h"
#include "render/picture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace shaded {

namespace {

using Clock = std::chrono::steady_clock;

// Small enough that the budget is looked at every millisecond or so.
constexpr std::size_t kBlockSize = std::size_t{256} << 10;
// Pixels filled between looks at the clock: a few milliseconds' work.
constexpr std::uint64_t kWorkPerLook = std::uint64_t{1} << 18;

struct Budget {
    bool limited = false;
    Clock::time_point deadline{};
    bool over() const { return limited && Clock::now() >= deadline; }
};

mesh::Vertex zeroVertex() { return {}; }

Vector vectorOf(const mesh::Vertex& v) { return {double(v.x), double(v.y), double(v.z)}; }

// The model vertices a part has been given, by table entry: entries a group
// did not write keep what an earlier group left, or zero, as in the reader's
// table. A later part cannot know what the part before it left, so it gives
// up on a triangle that needs such an entry.
class Entries {
public:
    explicit Entries(bool later) : vertices_(zeroVertex()), written_(0), later_(later) {}
    void set(std::size_t entry, const mesh::Vertex& v)
    {
        vertices_.set(entry, v);
        if (later_)
            written_.set(entry, 1);
    }
    const mesh::Vertex& operator[](std::size_t entry) const { return vertices_[entry]; }
    bool known(std::size_t a, std::size_t b, std::size_t c) const
    {
        return !later_ || (written_[a] && written_[b] && written_[c]);
    }

private:
    EntryTable<mesh::Vertex> vertices_;
    EntryTable<std::uint8_t> written_; // only in a later part
    bool later_;
};

// The first read: the box of every vertex, triangles read past. Most files
// use every vertex, so this is the fit; the drawing checks it.
class BoxSink : public mesh::MeshSink {
public:
    BoxSink(const Camera& camera, const Budget& budget, bool later) : camera_(camera), budget_(budget), later_(later)
    {
    }
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override
    {
        ++groups;
        return mesh::ReadMode::Vertices;
    }
    void tableVertex(std::size_t, const mesh::Vertex& v) override { box.include(camera_, vectorOf(v)); }
    std::unique_ptr<mesh::MeshSink> laterPart() override
    {
        return later_ ? nullptr : std::make_unique<BoxSink>(camera_, budget_, true);
    }
    bool abandoned() const override { return later_ && budget_.over(); }
    void joinLater(mesh::MeshSink& laterPart) override
    {
        auto& later = static_cast<BoxSink&>(laterPart);
        box.include(later.box);
        groups += later.groups;
    }

    ViewBox box;
    std::int64_t groups = 0;

private:
    const Camera& camera_;
    const Budget& budget_;
    bool later_;
};

// The box of the table entries that triangles use, taken group by group.
class UsedBox {
public:
    explicit UsedBox(const Camera& camera) : camera_(camera), used_(0) {}
    void use(std::size_t a, std::size_t b, std::size_t c)
    {
        used_.set(a, 1);
        used_.set(b, 1);
        used_.set(c, 1);
        usedEnd_ = std::max({usedEnd_, a + 1, b + 1, c + 1});
    }
    // Before the next group's vertices overwrite the entries this one used.
    void finish(const Entries& entries)
    {
        for (std::size_t entry = 0; entry < usedEnd_; ++entry)
            if (used_[entry]) {
                used_.set(entry, 0);
                box.include(camera_, vectorOf(entries[entry]));
            }
        usedEnd_ = 0;
    }

    ViewBox box;

private:
    const Camera& camera_;
    EntryTable<std::uint8_t> used_;
    std::size_t usedEnd_ = 0;
};

// The second read: each triangle filled in its shade, and the box of the
// vertices triangles use taken on the way.
class DrawSink : public mesh::MeshSink {
public:
    // Draws no further than the first `groups` groups; a negative count: all of them.
    DrawSink(const Camera& camera, const Frame& frame, const raster::PixelBuffer& pixels, const Budget& budget,
             std::int64_t groups, bool split, bool later)
        : camera_(camera), frame_(frame), budget_(budget), groupsLeft_(groups), split_(split), later_(later),
          entries_(later), corners_(cornerOf(zeroVertex())), raster_(pixels),
          used_(camera)
    {
    }
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override
    {
        if (groupsLeft_ == 0) {
            stopped_ = reachedLimit_ = true;
            return mesh::ReadMode::Pass;
        }
        --groupsLeft_;
        return mesh::ReadMode::Triangles;
    }
    void groupStarted(const mesh::GroupHeader&) override { used_.finish(entries_); }
    void tableVertex(std::size_t entry, const mesh::Vertex& v) override
    {
        entries_.set(entry, v);
        corners_.set(entry, cornerOf(v));
    }
    void fullTriangle(std::size_t a, std::size_t b, std::size_t c) override
    {
        if (stopped_)
            return;
        if (!entries_.known(a, b, c)) {
            stopped_ = true;
            return;
        }
        used_.use(a, b, c);
        if (!raster_.mayCover(corners_[a], corners_[b], corners_[c]))
            return;
        const Vector p = vectorOf(entries_[a]), q = vectorOf(entries_[b]), r = vectorOf(entries_[c]);
        const Vector u{q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v{r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        const Vector normal{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0)
            return; // no surface to fill
        raster_.fill(corners_[a], corners_[b], corners_[c], shadeColour(brightness(normal, camera_.light)));
        if (raster_.work() >= nextLook_) {
            nextLook_ = raster_.work() + kWorkPerLook;
            if (budget_.over())
                stopped_ = true;
        }
    }
    std::unique_ptr<mesh::MeshSink> laterPart() override
    {
        if (!split_ || later_)
            return nullptr;
        auto later = std::make_unique<LaterPixels>(raster_.width(), raster_.height());
        auto sink = std::make_unique<DrawSink>(camera_, frame_, later->buffer(), budget_, -1, false, true);
        sink->ownPixels_ = std::move(later);
        return sink;
    }
    bool abandoned() const override { return stopped_; }
    void joinLater(mesh::MeshSink& laterPart) override
    {
        auto& later = static_cast<DrawSink&>(laterPart);
        raster_.takeNearer(later.raster_);
        used_.finish(entries_);
        later.used_.finish(later.entries_);
        used_.box.include(later.used_.box);
    }
    // The box of the vertices that triangles used, once the read is over.
    const ViewBox& usedBox()
    {
        used_.finish(entries_);
        return used_.box;
    }

    bool stopped() const { return stopped_; }
    bool reachedLimit() const { return reachedLimit_; }

private:
    // A later part's own picture, laid over the first part's at the join.
    class LaterPixels {
    public:
        LaterPixels(int width, int height)
            : bits_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)), width_(width),
              height_(height)
        {
        }
        raster::PixelBuffer buffer() { return {bits_.data(), width_, height_, width_}; }

    private:
        std::vector<std::uint32_t> bits_;
        int width_, height_;
    };

    Corner cornerOf(const mesh::Vertex& v) const
    {
        const Vector p = vectorOf(v);
        return {frame_.x(dot(camera_.right, p)), frame_.y(dot(camera_.up, p)), frame_.depth(dot(camera_.toward, p))};
    }

    const Camera& camera_;
    const Frame& frame_;
    const Budget& budget_;
    std::int64_t groupsLeft_;
    bool split_, later_;
    Entries entries_;
    EntryTable<Corner> corners_;
    std::unique_ptr<LaterPixels> ownPixels_; // before the raster that draws into it
    DepthRaster raster_;
    UsedBox used_;
    std::uint64_t nextLook_ = kWorkPerLook;
    bool stopped_ = false, reachedLimit_ = false;
};

// Reads the whole file into `sink` unless `stop` says otherwise; a read the
// stop ended is no fault. `stoppedEarly` tells whether it did.
std::optional<mesh::ReadFault> readAll(const std::string& path, mesh::MeshSink& sink, std::function<bool()> stop,
                                       bool split, bool& stoppedEarly)
{
    mesh::VertexTable table(kPanelTableSize);
    mesh::MeshGroupReader reader(&table);
    reader.setBlockSize(kBlockSize);
    // A machine busy elsewhere may hold the program up before it has read a
    // byte: the first block is read whatever the clock says, so that a small
    // file never comes out as a blank, partial icon.
    reader.setStopCheck(std::move(stop), kBlockSize);
    if (!split)
        reader.setSplit(0);
    std::optional<mesh::ReadFault> fault = reader.read(path, sink);
    stoppedEarly = fault && fault->stopped;
    if (stoppedEarly)
        fault.reset();
    return fault;
}

mesh::ReadFault noMemory(int width, int height)
{
    return {0, "Not enough memory for a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels."};
}

// A read into `out.image`, fitted by `frame`, of the first `groups` groups
// (negative: all). Gives the box of the vertices that triangles used.
ViewBox drawAll(const std::string& path, const Request& request, const Frame& frame, const Budget& budget,
                std::int64_t groups, Outcome& out)
{
    try {
        const bool split = request.split && groups < 0;
        DrawSink sink(request.camera, frame, pixelsOf(out.image), budget, groups, split, false);
        bool stopped = false;
        std::optional<mesh::ReadFault> fault =
            readAll(path, sink, [&] { return sink.stopped() || budget.over(); }, split, stopped);
        // Past the groups the first read saw, a fault belongs to what the budget left out.
        if (sink.reachedLimit())
            return {};
        if (fault) {
            out.fault = fault;
            out.image = QImage();
        } else if (stopped) {
            out.partial = true;
        }
        return sink.usedBox();
    } catch (const std::bad_alloc&) {
        out.fault = noMemory(frame.width, frame.height);
        out.image = QImage();
        return {};
    }
}

// A fault of the first read, which reads past triangles: the file's first
// fault may lie among them, and a read of everything meets it no later.
// Should the budget run out first, the fault found stands.
mesh::ReadFault firstFault(const std::string& path, const mesh::ReadFault& found, const Budget& budget)
{
    class Checked : public mesh::MeshSink {
        mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Triangles; }
    } sink;
    bool stopped = false;
    std::optional<mesh::ReadFault> fault = readAll(path, sink, [&] { return budget.over(); }, false, stopped);
    return fault ? *fault : found;
}

// A blank picture of `frame`'s size into `out.image`; false with the fault when it does not fit in memory.
bool blankPicture(const Frame& frame, const Request& request, Outcome& out)
{
    out.image = QImage(frame.width, frame.height, QImage::Format_ARGB32);
    if (out.image.isNull()) {
        out.fault = noMemory(frame.width, frame.height);
        return false;
    }
    out.image.fill(request.transparent ? Qt::transparent : Qt::white);
    return true;
}

} // namespace

Outcome render(const std::string& path, const Request& request)
{
    Outcome out;
    const Clock::time_point start = Clock::now();
    const bool limited = request.time.count() > 0;
    // The box takes a plain read; most of the time is kept for the drawing.
    const Budget boxBudget{limited, start + request.time * 2 / 5};
    const Budget budget{limited, start + request.time};

    std::int64_t groups = -1;
    ViewBox box;
    try {
        BoxSink sink(request.camera, boxBudget, false);
        bool stopped = false;
        out.fault = readAll(path, sink, [&] { return boxBudget.over(); }, request.split, stopped);
        if (out.fault) {
            out.fault = firstFault(path, *out.fault, budget);
            return out;
        }
        if (stopped) {
            out.partial = true;
            groups = sink.groups;
        } else if (sink.groups == 0) {
            out.fault = mesh::holdsNoGroup(path);
            return out;
        }
        box = sink.box;
    } catch (const std::bad_alloc&) {
        out.fault = mesh::ReadFault{0, "Not enough memory to read \"" + path + "\"."};
        return out;
    }

    const auto frameOf = [&](const ViewBox& fitted) {
        return request.icon ? iconFrame(fitted, request.width) : pictureFrame(fitted, request.width, request.height);
    };
    const Frame frame = frameOf(box);
    if (!blankPicture(frame, request, out))
        return out;
    if (!box.empty() && groups != 0) {
        const ViewBox used = drawAll(path, request, frame, budget, groups, out);
        // Vertices no triangle uses widened the box: drawn again, fitted to the rest.
        if (!out.fault && !out.partial && used != box) {
            const Frame refit = frameOf(used);
            if (!blankPicture(refit, request, out))
                return out;
            if (!used.empty())
                drawAll(path, request, refit, budget, -1, out);
        }
    }
    if (out.partial && !out.fault)
        markPartial(out.image);
    return out;
}

void markPartial(QImage& image)
{
    image.setText(kPartialKey, "true");
    image.setText("Description", "Drawn from part of the mesh: the time for the picture ran out.");
}

} // namespace shaded
