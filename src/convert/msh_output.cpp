#include "convert/msh_output.h"

#include "cli/output_file.h"
#include "mesh/mesh_writer.h"

#include <algorithm>
#include <cstring>

namespace convert {

namespace {

// The text of groups [first, last), in place of what `text` held.
void mshText(const BuiltMesh& built, std::size_t first, std::size_t last, std::string& text)
{
    text.clear();
    mesh::MeshText lines(text);
    for (std::size_t g = first; g < last; ++g) {
        const Group& group = built.groups[g];
        lines.header(group.vertices.size(), group.triangles.size(), group.name);
        for (const std::uint32_t v : group.vertices) {
            const Point& p = built.points[v];
            lines.vertex(p.x, p.y, p.z);
        }
        for (const auto& t : group.triangles)
            lines.triangle(t[0], t[1], t[2]);
    }
}

// Numbers to text is most of the writing: pieces of some tens of thousands
// of triangles, each a megabyte or more so that it goes to the file as it is,
// are made a batch at a time, one a part, each on a core of its own, into
// buffers kept from batch to batch, and written in order.
void writeMsh(const BuiltMesh& built, mesh::MeshWriter& writer, const cli::PendingFile& out,
              const StepProgress& progress, unsigned parts)
{
    std::vector<std::size_t> starts; // each piece's first group, and the end
    std::size_t triangles = 0;
    for (std::size_t g = 0; g < built.groups.size(); ++g) {
        if (starts.empty() || triangles >= 40000) {
            starts.push_back(g);
            triangles = 0;
        }
        triangles += built.groups[g].triangles.size();
    }
    starts.push_back(built.groups.size());
    const std::size_t pieces = starts.size() - 1;
    parts = partsFor(pieces, 1, parts);
    std::vector<std::string> texts(parts);
    std::size_t done = 0;
    for (std::size_t first = 0; first < pieces && writer.error() == 0; first += parts) {
        const std::size_t last = std::min(first + parts, pieces);
        onParts(parts, [&](unsigned part) {
            if (const std::size_t piece = first + part; piece < last)
                mshText(built, starts[piece], starts[piece + 1], texts[part]);
        });
        for (std::size_t piece = first; piece < last; ++piece) {
            writer.lines(texts[piece - first]);
            if (piece % 8 == 7)
                out.startWriteback();
            for (std::size_t g = starts[piece]; g < starts[piece + 1]; ++g)
                done += built.groups[g].triangles.size();
        }
        if (progress)
            progress(built.triangles ? double(done) / double(built.triangles) : 1.0);
    }
}

} // namespace

std::optional<std::string> writeBuiltMesh(const BuiltMesh& built, const std::string& out, const StepProgress& progress,
                                          unsigned parts)
{
    cli::PendingFile file(out);
    if (!file.file())
        return file.error();
    {
        mesh::MeshWriter writer(file.file());
        writeMsh(built, writer, file, progress, parts);
        if (!writer.flush())
            return std::string(std::strerror(writer.error()));
    }
    if (!file.commit())
        return file.error();
    return std::nullopt;
}

} // namespace convert
