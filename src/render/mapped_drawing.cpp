/*
 * Draws a mesh's points or edges into several pictures, on the calling thread until enough items
 * have passed, then on worker threads that share out the pictures. Vertices go mapped into a table
 * by entry number, where edges look up their ends. The other way to save time is a split:
 * laterSink() gives a later part of the file a drawing with pixels of its own, and join() lays its
 * result over this one. A split is offered only while the pool is not running, and taking it rules
 * the pool out.
 */
#include "render/mapped_drawing.h"

#include "threads/usable_cpus.h"

#include <algorithm>

namespace {

// Smaller drawings take a millisecond or two, which the command's fixed
// costs outweigh. Measured through the main window: threads from the first
// item were no slower on a file of 17,600 triangles (0.45 MB) and a fifth
// faster on one of 100,000 (2.7 MB).
constexpr std::size_t kThreadsAfterItems = 16384;

} // namespace

// With 4 cores and 3 pictures this asks for 3 threads; with 4 cores and 2 pictures, 2. A single
// core gives no threads and no split.
Threading defaultThreading(std::size_t pictures)
{
    const unsigned cores = usableCpus();
    // The caller's thread reads the file; the others draw.
    const std::size_t spare = cores > 1 ? cores - 1 : 0;
    return {static_cast<int>(std::min(spare, pictures)), kThreadsAfterItems, spare > 0};
}

// A later part's drawing as the reader's sink of that part.
class LaterSink : public mesh::MeshSink {
public:
    LaterSink(mesh::ReadMode mode, std::unique_ptr<MappedDrawing> drawing)
        : mode_(mode), drawing_(std::move(drawing))
    {
    }
    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mode_; }
    std::optional<mesh::ReadMode> everyGroup() const override { return mode_; }
    void vertex(const mesh::Vertex& v) override { drawing_->point(v); }
    void tableVertex(std::size_t entry, const mesh::Vertex& v) override { drawing_->tableVertex(entry, v); }
    void edge(std::size_t a, std::size_t b) override { drawing_->edge(a, b); }
    bool abandoned() const override { return drawing_->abandoned_; }
    MappedDrawing& drawing() { return *drawing_; }

private:
    mesh::ReadMode mode_;
    std::unique_ptr<MappedDrawing> drawing_;
};

std::unique_ptr<mesh::MeshSink> MappedDrawing::laterSink(mesh::ReadMode mode)
{
    // The join lays drawn pixels over these, so a drawn pixel must differ from an untouched one.
    if (!threading_.split || later_ || pool_.running() || drawnHere_ != 0 || colour_ == 0)
        return nullptr;
    // Copies of pictures this large would cost more memory than the split saves time.
    std::size_t pixels = 0;
    for (const PictureTarget& target : targets_)
        pixels += static_cast<std::size_t>(target.pixels.width) * static_cast<std::size_t>(target.pixels.height);
    if (pixels > kMaxLaterPixels)
        return nullptr;
    std::vector<std::vector<std::uint32_t>> own;
    std::vector<PictureTarget> targets;
    for (const PictureTarget& target : targets_) {
        const raster::PixelBuffer& p = target.pixels;
        // The copies start all zero, which join() reads as untouched. Growing or moving `own`
        // moves the inner vectors without moving their pixels, so the pointers in `targets` stay
        // valid.
        own.emplace_back(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
        targets.push_back({{own.back().data(), p.width, p.height, p.width}, target.xValue, target.yValue});
    }
    auto drawing = std::make_unique<MappedDrawing>(std::move(targets), mapping_, colour_, Threading{});
    drawing->later_ = true;
    drawing->ownPixels_ = std::move(own);
    // With no threads asked for, counted() never starts the pool beside the later part's reader.
    threading_.threads = 0;
    return std::make_unique<LaterSink>(mode, std::move(drawing));
}

// Holds back an edge until join(). An end written in this part is stored as mapped now, since its
// entry may be overwritten later; any other end keeps its entry number for the first part's table.
// At the limit the edge is dropped and the drawing marked abandoned.
void MappedDrawing::keep(std::size_t a, std::size_t b)
{
    if (kept_.size() == kMaxKeptEdges) {
        abandoned_ = true;
        return;
    }
    KeptEdge e{mapped_[a], mapped_[b], static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
    if (written(a))
        e.aEntry = kWritten;
    if (written(b))
        e.bEntry = kWritten;
    kept_.push_back(e);
}

void MappedDrawing::join(mesh::MeshSink& laterPart)
{
    MappedDrawing& later = static_cast<LaterSink&>(laterPart).drawing();
    settle();
    for (const KeptEdge& e : later.kept_) {
        // If the later part wrote entry 8 but not 7, its edge 7-8 takes 8 from the kept copy and 7
        // from this table, as the first part left it.
        const MappedVertex& a = e.aEntry == kWritten ? e.a : mapped_[e.aEntry];
        const MappedVertex& b = e.bEntry == kWritten ? e.b : mapped_[e.bEntry];
        for (const PictureTarget& target : targets_)
            drawEdge(target, a, b);
    }
    for (std::size_t t = 0; t < targets_.size(); ++t) {
        const raster::PixelBuffer& to = targets_[t].pixels;
        const std::uint32_t* from = later.ownPixels_[t].data();
        // The copies are packed, so `from` advances by the width, while the target's rows lie a
        // stride apart.
        for (int y = 0; y < to.height; ++y, from += to.width) {
            std::uint32_t* row = to.bits + static_cast<std::ptrdiff_t>(y) * to.stride;
            for (int x = 0; x < to.width; ++x)
                if (from[x] != 0)
                    row[x] = colour_;
        }
    }
}

MappedDrawing::MappedDrawing(std::vector<PictureTarget> targets, const VertexMapping& mapping, std::uint32_t colour,
                             Threading threading)
    : targets_(std::move(targets)),
      mapping_(mapping),
      colour_(colour),
      threading_(threading),
      mapped_(mapping(mesh::Vertex{}))
{
    // A thread beyond the number of pictures would have nothing to draw.
    threading_.threads = std::clamp(threading_.threads, 0, static_cast<int>(targets_.size()));
    if (threading_.threads > 0 && threading_.afterItems == 0)
        startThreads();
}

MappedDrawing::~MappedDrawing() = default;

void MappedDrawing::pointNow(const mesh::Vertex& v)
{
    const MappedVertex p = mapping_(v);
    for (const PictureTarget& target : targets_)
        drawPoint(target, p);
    counted();
}

void MappedDrawing::edgeNow(std::size_t a, std::size_t b)
{
    for (const PictureTarget& target : targets_)
        drawEdge(target, mapped_[a], mapped_[b]);
    counted();
}

// One item counts once, however many pictures it went into, and is already drawn here when the
// threads start.
void MappedDrawing::counted()
{
    if (threading_.threads > 0 && ++drawnHere_ >= threading_.afterItems)
        startThreads();
}

void MappedDrawing::startThreads()
{
    const auto stride = static_cast<std::size_t>(threading_.threads);
    // Worker i draws pictures i, i + stride and so on: of 5 pictures, 2 workers take 0, 2, 4 and
    // 1, 3. No two write to the same picture.
    std::vector<drawing::DrawingPool::Worker> workers;
    // Each thread keeps its own copy of the table as mapped so far.
    for (std::size_t i = 0; i < stride; ++i)
        workers.push_back([this, i, stride, table = mapped_](const drawing::Record* records,
                                                              std::size_t count) mutable {
            draw(records, count, i, stride, table);
        });
    // The workers copied the table, so if the start fails mapped_ is still whole for edgeNow().
    if (!pool_.start(std::move(workers))) {
        // No threads to be had: the drawing goes on here, as for a small file.
        threading_.threads = 0;
        return;
    }
    mapped_ = MappedTable(mapping_(mesh::Vertex{}));
}

// Records must be taken in order: an edge means its entries as last written before it, and an
// entry may be written again.
void MappedDrawing::draw(const drawing::Record* records, std::size_t count, std::size_t first, std::size_t stride,
                         MappedTable& mapped) const
{
    for (std::size_t i = 0; i < count; ++i) {
        const drawing::Record& r = records[i];
        if (r.isEntry()) {
            mapped.set(r.entryIndex(), mapping_(mesh::Vertex{r.x(), r.y(), r.z()}));
        } else if (r.isPoint()) {
            const MappedVertex p = mapping_(mesh::Vertex{r.x(), r.y(), r.z()});
            for (std::size_t t = first; t < targets_.size(); t += stride)
                drawPoint(targets_[t], p);
        } else {
            const MappedVertex &a = mapped[r.word[0]], &b = mapped[r.word[1]];
            for (std::size_t t = first; t < targets_.size(); t += stride)
                drawEdge(targets_[t], a, b);
        }
    }
}
