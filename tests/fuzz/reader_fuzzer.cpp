// Runs arbitrary bytes through the reader in every mode, with the table sizes
// the commands use, and through the drawing arithmetic at extreme zooms and
// pans into small pictures. Fails on any sanitizer report, on a write outside
// a picture, and on a fault whose message does not name a line of the input.
//
// The parameters come from the end of the input (FuzzedDataProvider), so a
// plain mesh file is a good seed as it stands.

#include "mesh/line_reader.h"
#include "mesh/mesh_reader.h"
#include "render/oblique.h"
#include "render/panel_mapping.h"
#include "render/raster.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 40, kHeight = 30, kGuard = 4;
constexpr std::uint32_t kBack = 0x11223344, kInk = 0xFF000000;

// A picture with a guard band that must stay untouched.
struct GuardedPicture {
    std::vector<std::uint32_t> memory =
        std::vector<std::uint32_t>(std::size_t(kWidth + 2 * kGuard) * (kHeight + 2 * kGuard), kBack);
    raster::PixelBuffer buffer()
    {
        const std::ptrdiff_t stride = kWidth + 2 * kGuard;
        return {memory.data() + kGuard * stride + kGuard, kWidth, kHeight, stride};
    }
    void checkGuard() const
    {
        const int stride = kWidth + 2 * kGuard;
        for (int y = 0; y < kHeight + 2 * kGuard; ++y)
            for (int x = 0; x < stride; ++x) {
                const bool inside = x >= kGuard && x < kGuard + kWidth && y >= kGuard && y < kGuard + kHeight;
                if (!inside && memory[std::size_t(y) * stride + x] != kBack)
                    std::abort();
            }
    }
};

class FuzzSink : public mesh::MeshSink {
public:
    FuzzSink(std::vector<mesh::ReadMode> modes, PanelMapping mapping, oblique::Projection projection)
        : modes_(std::move(modes)), mapping_(mapping), projection_(projection)
    {
    }
    mesh::ReadMode chooseMode(const mesh::GroupHeader& header) override
    {
        if (header.text.substr(0, 5) != "GEOM ")
            std::abort();
        return modes_[static_cast<std::size_t>(header.ordinal) % modes_.size()];
    }
    void vertex(const mesh::Vertex& v) override
    {
        raster::plotPoint(panel_.buffer(), mapping_.x(v.x), mapping_.y(v.y), kInk);
        raster::plotPoint(panel_.buffer(), mapping_.x(v.y), mapping_.y(v.z), kInk);
    }
    void triangle(const mesh::Vertex& a, const mesh::Vertex& b) override
    {
        raster::drawSegment(panel_.buffer(), mapping_.x(a.x), mapping_.y(a.z), mapping_.x(b.x), mapping_.y(b.z), kInk);
        raster::drawSegment(view_.buffer(), projection_.x(a.x, a.z), projection_.y(a.y, a.z),
                            projection_.x(b.x, b.z), projection_.y(b.y, b.z), kInk);
        // The readout inverts the mapping at whatever position the pointer may report.
        (void)mapping_.h(mapping_.x(a.x));
    }
    void check() const
    {
        panel_.checkGuard();
        view_.checkGuard();
    }

private:
    std::vector<mesh::ReadMode> modes_;
    PanelMapping mapping_;
    oblique::Projection projection_;
    GuardedPicture panel_, view_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    std::vector<mesh::ReadMode> modes;
    const int groups = provider.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < groups; ++i)
        modes.push_back(static_cast<mesh::ReadMode>(provider.ConsumeIntegralInRange(0, 3)));
    const std::size_t tableSize = provider.ConsumeBool() ? 100001 : 9001;
    PanelMapping mapping;
    mapping.centreX = provider.ConsumeIntegralInRange(-40000, 40000);
    mapping.centreY = provider.ConsumeIntegralInRange(-40000, 40000);
    mapping.moveLeftRight = provider.ConsumeIntegralInRange(-1000000, 1000000);
    mapping.moveUpDown = provider.ConsumeIntegralInRange(-1000000, 1000000);
    mapping.zoom = provider.ConsumeIntegralInRange(1, 500);
    const oblique::Projection projection{provider.ConsumeIntegralInRange(1, 500),
                                         oblique::factorFor(provider.ConsumeIntegralInRange(0, 10)),
                                         oblique::factorFor(provider.ConsumeIntegralInRange(-10, 10))};
    const std::string text = provider.ConsumeRemainingBytesAsString();

    // Kept between runs: zeroing 1.2 MB each time would halve the runs a second,
    // and what the table holds does not decide whether the reader stays safe.
    static mesh::VertexTable quickTable(100001), viewTable(9001);
    mesh::VertexTable& table = tableSize == 100001 ? quickTable : viewTable;
    FuzzSink sink(modes, mapping, projection);
    mesh::MemorySource source(text);
    const auto fault = mesh::MeshGroupReader(&table).read(source, "fuzz.msh", sink);
    sink.check();
    if (fault) {
        // Every fault names a line that exists: from 1 to the lines of the input.
        const std::int64_t lines = std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r') + 1;
        const std::string prefix = "Line " + std::to_string(fault->line) + ": ";
        if (fault->line < 1 || fault->line > lines || fault->message.compare(0, prefix.size(), prefix) != 0)
            std::abort();
    }
    return 0;
}
