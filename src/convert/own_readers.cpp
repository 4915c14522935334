/*
 * Picks the reader for a mesh format and turns the faults it throws into an error text in the
 * result. readOwn opens the path and hands the open file to readOwnFrom, which wraps the bytes and
 * lets one reader fill the mesh; formats for which readByUs is false come back with an error.
 */
#include "convert/own_readers.h"

#include "convert/source_readers.h"

#include <new>

namespace convert {

bool readByUs(Format format)
{
    return format == Format::Obj || format == Format::Stl || format == Format::Ply || format == Format::Off;
}

ImportResult readOwnFrom(mesh::ByteSource& source, std::uint64_t size, Format format, const ImportProgress& progress,
                         std::size_t block)
{
    ImportResult result;
    try {
        SourceFile file(source, size, block);
        MeshBuilder mesh(result, "line");
        // Readers call the tick without testing it, so an empty progress is handled here.
        const ReadTick tick = [&] {
            if (progress)
                progress(ImportStep::Reading, file.shareRead());
        };
        switch (format) {
        case Format::Obj:
            readObj(file, mesh, tick);
            break;
        case Format::Stl:
            readStl(file, size, mesh, tick);
            break;
        case Format::Ply:
            readPly(file, mesh, tick);
            break;
        case Format::Off:
            readOff(file, mesh, tick);
            break;
        default:
            result.error = "no reader of ours reads this format";
            break;
        }
    } catch (const SourceFault& fault) {
        // A failed read must not hand on a half-built mesh beside its error.
        result.mesh.reset();
        result.error = fault.message;
    } catch (const mesh::SourceError& error) {
        result.mesh.reset();
        result.error = error.reason;
    }
    return result;
}

ImportResult readOwn(const std::string& path, Format format, const ImportProgress& progress)
{
    mesh::FileSource file;
    std::string reason;
    if (!file.open(path, reason)) {
        ImportResult result;
        result.error = reason;
        return result;
    }
    return readOwnFrom(file, file.size(), format, progress);
}

} // namespace convert
