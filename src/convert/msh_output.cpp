#include "convert/msh_output.h"

#include "cli/output_file.h"
#include "mesh/mesh_writer.h"

#include <cstring>
#include <future>
#include <system_error>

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

// Numbers to text is most of the writing: pieces of about a hundred
// thousand triangles are made two at a time, one on another core, into two
// buffers kept from piece to piece, and written in order.
void writeMsh(const BuiltMesh& built, mesh::MeshWriter& writer, const cli::PendingFile& out,
              const StepProgress& progress)
{
    std::vector<std::size_t> starts; // each piece's first group, and the end
    std::size_t triangles = 0;
    for (std::size_t g = 0; g < built.groups.size(); ++g) {
        if (starts.empty() || triangles >= 100000) {
            starts.push_back(g);
            triangles = 0;
        }
        triangles += built.groups[g].triangles.size();
    }
    starts.push_back(built.groups.size());
    const std::size_t pieces = starts.size() - 1;
    std::string texts[2];
    for (std::string& text : texts) // room for a piece, and large enough to be given huge pages
        text.reserve(std::size_t{8} << 20);
    const auto make = [&](std::size_t piece) { mshText(built, starts[piece], starts[piece + 1], texts[piece % 2]); };
    std::size_t done = 0;
    const auto write = [&](std::size_t piece) {
        writer.lines(texts[piece % 2]);
        if (piece % 8 == 7)
            out.startWriteback();
        for (std::size_t g = starts[piece]; g < starts[piece + 1]; ++g)
            done += built.groups[g].triangles.size();
        if (progress)
            progress(built.triangles ? double(done) / double(built.triangles) : 1.0);
    };
    for (std::size_t piece = 0; piece < pieces && writer.error() == 0; piece += 2) {
        std::future<void> other;
        if (piece + 1 < pieces) {
            try {
                other = std::async(std::launch::async, make, piece + 1);
            } catch (const std::system_error&) { // no thread to be had: made here below
            }
        }
        make(piece);
        write(piece);
        if (piece + 1 < pieces) {
            if (other.valid())
                other.get();
            else
                make(piece + 1);
            write(piece + 1);
        }
    }
}

} // namespace

std::optional<std::string> writeBuiltMesh(const BuiltMesh& built, const std::string& out, const StepProgress& progress)
{
    cli::PendingFile file(out);
    if (!file.file())
        return file.error();
    {
        mesh::MeshWriter writer(file.file());
        writeMsh(built, writer, file, progress);
        if (!writer.flush())
            return std::string(std::strerror(writer.error()));
    }
    if (!file.commit())
        return file.error();
    return std::nullopt;
}

} // namespace convert
