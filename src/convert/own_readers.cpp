/*
 * Chooses the reader for a format and turns the faults it throws into an ImportResult holding an
 * error. Opening a path leads to readOwnFrom(), which wraps the bytes in a SourceFile and has one
 * reader fill a MeshBuilder. For STL with more than one worker, a reader that works in parts is
 * tried first.
 */
#include "convert/own_readers.h"

#include "convert/source_readers.h"
#include "convert/work_parts.h"

#include <new>

namespace convert {

bool readByUs(Format format)
{
    return format == Format::Obj || format == Format::Stl || format == Format::Ply || format == Format::Off;
}

namespace {

// What `read` makes of the source into `result`, or the fault it throws.
template <typename Read> void faultsSaid(ImportResult& result, const Read& read)
{
    // Only these two kinds of fault become a message; any other exception passes on to the caller.
    // The mesh is reset so that an error never comes with part of a mesh.
    try {
        read();
    } catch (const SourceFault& fault) {
        result.mesh.reset();
        result.error = fault.message;
    } catch (const mesh::SourceError& error) {
        result.mesh.reset();
        result.error = error.reason;
    }
}

} // namespace

ImportResult readOwnFrom(mesh::ByteSource& source, std::uint64_t size, Format format, const ImportProgress& progress,
                         std::size_t block)
{
    ImportResult result;
    faultsSaid(result, [&] {
        SourceFile file(source, size, block);
        MeshBuilder mesh(result, "line");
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
            // No reader has run, so finish() is not called and the result carries just this error.
            result.error = "no reader of ours reads this format";
            break;
        }
    });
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
    // This attempt has a result and builder of its own, so nothing it gathered reaches the pass
    // below.
    if (format == Format::Stl && workParts() > 1) {
        ImportResult result;
        bool read = false;
        faultsSaid(result, [&] {
            MeshBuilder mesh(result, "line");
            read = readBinaryStlInParts(file, mesh, workParts(), [&](double share) {
                if (progress)
                    progress(ImportStep::Reading, share);
            });
        });
        // False with no error means the parts reader did not take the file, and the single pass
        // then reads it. A fault is final and is returned without a second try.
        if (read || !result.error.empty())
            return result;
    }
    return readOwnFrom(file, file.size(), format, progress);
}

} // namespace convert
