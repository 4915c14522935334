/*
 * Runs one conversion from its checks to its closing summary, with messages on `err` and a
 * progress bar redrawn in place on a terminal. A .msh source goes through exportMsh into a pending
 * output file, committed only once the export has succeeded. Any other source is read into a
 * SourceMesh, welded, scaled if asked, cut into groups and written as .msh, so the order of these
 * steps matters. The long steps report to the same bar, and a failure ends the run with a message
 * and a nonzero status.
 */
#include "convert/convert_run.h"

#include "cli/messages.h"
#include "cli/output_file.h"

#include "convert/import_mesh.h"
#include "convert/isolated_import.h"
#include "convert/own_readers.h"
#include "convert/group_building.h"
#include "convert/scaling.h"
#include "convert/weld.h"
#include "convert/msh_export.h"
#include "convert/msh_output.h"
#include "mesh/line_reader.h"
#include "layout/main_layout.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert {

namespace {

// A bar on the terminal for conversions that take longer than a second: the
// step, its share done, and the seconds since the start, which go on while a
// step the import library keeps to itself tells nothing.
class ProgressBar {
public:
    ProgressBar(std::FILE* err, bool terminal) : err_(err), enabled_(terminal) {}
    ~ProgressBar() { clear(); }

    void update(const char* stage, double share)
    {
        if (!enabled_)
            return;
        const auto now = std::chrono::steady_clock::now();
        // Calls may come far more often than a terminal needs redrawing: nothing shows in the
        // first second, and after that at most ten redraws a second.
        if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        const int filled = static_cast<int>(std::clamp(share, 0.0, 1.0) * 30);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
        // The precision cuts the row of 30 marks to `filled`, and the padded empty string makes up
        // the rest: a share of 0.5 gives 15 marks and 15 blanks, so the closing bracket stays put.
        std::fprintf(err_, "\r%-10s [%.*s%*s] %3d%% %4lld s", stage, filled, "##############################",
                     30 - filled, "", static_cast<int>(share * 100), static_cast<long long>(seconds));
        std::fflush(err_);
        shown_ = true;
    }
    void clear()
    {
        // The bar's line takes 55 columns with a stage name of up to 10 characters, so 62 blanks
        // cover it and somewhat longer names. Nothing is written if no bar was drawn, so extra
        // calls do no harm.
        if (shown_)
            std::fprintf(err_, "\r%62s\r", "");
        shown_ = false;
    }

private:
    std::FILE* err_;
    bool enabled_;
    bool shown_ = false;
    // The clock starts when the bar is constructed, so the seconds shown include the checks made
    // before reading begins.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), last_{};
};

} // namespace

std::string withThousands(std::size_t n)
{
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits is left: for 12345678 that is before
        // index 2 (6 left) and index 5 (3 left). Without `i > 0`, 123 would become ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

int runConvert(const ConvertOptions& o, std::FILE* err, bool terminal)
{
    // Prints and yields status 1, so callers can return it directly. They supply the closing full
    // stop themselves.
    const auto fail = [err](const std::string& what) {
        std::fprintf(err, "tessaro-convert: %s\n", cli::printable(what).c_str());
        return 1;
    };
    std::error_code ignored;
    // The names are compared first, then the files behind them, which also catches links and other
    // spellings of one path. With an error code passed, an output that does not exist yet counts
    // as different instead of throwing.
    if (o.in == o.out || std::filesystem::equivalent(o.in, o.out, ignored))
        return fail("will not write over the input file \"" + o.in + "\".");
    if (const std::optional<std::string> refusal = cli::outputRefusal(o.out))
        return fail(*refusal + ".");
    ProgressBar bar(err, terminal);

    // `from` must be set by now, and `to` as well for a .msh source: both are dereferenced
    // unchecked.
    if (*o.from == Format::Msh) {
        if (const std::optional<std::string> foreign = cli::foreignMesh(o.in))
            return fail(*foreign + ".");
        cli::PendingFile out(o.out);
        if (!out.file())
            return fail("cannot write \"" + o.out + "\": " + out.error() + ".");
        ExportStats stats;
        const auto fault = exportMsh(o.in, *o.to, o.ascii, out.file(), stats,
                                     [&](double share) { bar.update("converting", share); });
        bar.clear();
        // A write error is told ahead of any other fault when both are set. All three checks stand
        // before commit, so a failed or empty export never gets that far.
        if (stats.writeError != 0)
            return fail("cannot write \"" + o.out + "\": " + std::strerror(stats.writeError) + ".");
        if (fault)
            return fail(fault->message);
        if (stats.groups == 0)
            return fail(mesh::holdsNoGroup(o.in).message);
        if (!out.commit())
            return fail("cannot write \"" + o.out + "\": " + out.error() + ".");
        std::fprintf(err, "%s triangles and %s vertices in %s %s written as %s\n",
                     withThousands(stats.triangles).c_str(), withThousands(stats.vertices).c_str(),
                     withThousands(stats.groups).c_str(), stats.groups == 1 ? "group" : "groups", formatName(*o.to));
        return 0;
    }

    // A pipe or a device is refused before the library could block on it.
    std::uint64_t size = 0;
    {
        mesh::FileSource probe;
        std::string reason;
        if (!probe.open(o.in, reason))
            return fail("cannot read \"" + o.in + "\": " + reason + ".");
        size = probe.size();
    }
    ImportLimits limits = defaultImportLimits(size);
    if (o.timeLimitSeconds)
        limits.time = std::chrono::seconds(*o.timeLimitSeconds);
    if (o.memoryLimitMb) {
        limits.memoryBytes = *o.memoryLimitMb << 20;
        // Bytes rounded up to whole MB: a need of 67,108,865 bytes, one over 64 MB, is told as 65,
        // since 64 would not be enough.
        const std::uint64_t least = (leastMemoryLimit() + (std::uint64_t{1} << 20) - 1) >> 20;
        if (*o.memoryLimitMb < least) {
            std::fprintf(err,
                         "tessaro-convert: --memory-limit %llu is below the %llu MB the import needs to start\n%s\n"
                         "Try 'tessaro-convert --help' for more.\n",
                         static_cast<unsigned long long>(*o.memoryLimitMb), static_cast<unsigned long long>(least),
                         kConvertUsage);
            // A status of its own, with the usage line, sets a bad option value apart from a
            // conversion that failed.
            return 2;
        }
        const std::optional<std::uint64_t> own = addressSpaceLimit();
        // Compared only for a limit the user gave, and only when the process has one itself.
        if (own && limits.memoryBytes > *own)
            return fail("--memory-limit " + std::to_string(*o.memoryLimitMb) + " is more than the " +
                        std::to_string(*own >> 20) + " MB this process may have (ulimit -v).");
    }
    const ImportProgress told = [&](ImportStep step, double share) { bar.update(stepName(step), share); };
    // Ours read in this process; the library only in a child of its own, with its limits.
    ImportResult imported = readByUs(*o.from) ? readOwn(o.in, *o.from, told) : importIsolated(o.in, *o.from, limits, told);
    // Erased before the messages below, which would otherwise start on the bar's line.
    bar.clear();
    if (!imported.mesh) {
        std::string why = imported.error; // the library ends its own sentences
        // Stops, blanks and line ends are stripped in any mix, because the message adds its own
        // full stop. The empty check covers a text made of nothing else.
        while (!why.empty() && (why.back() == '.' || why.back() == ' ' || why.back() == '\n'))
            why.pop_back();
        return fail("cannot read \"" + o.in + "\": " + why + ".");
    }
    for (const std::string& file : imported.refusedFiles)
        std::fprintf(err,
                     "tessaro-convert: did not open \"%s\", which \"%s\" names: it is not a plain file in the "
                     "source's own folder or one below it.\n",
                     cli::printable(file).c_str(), cli::printable(o.in).c_str());
    if (imported.droppedPoints || imported.droppedLines)
        std::fprintf(err, "tessaro-convert: dropped %s points and %s lines; .msh files hold triangles only.\n",
                     withThousands(imported.droppedPoints).c_str(), withThousands(imported.droppedLines).c_str());
    // A reference into `imported.mesh`: it must not be used once the mesh is moved into
    // buildGroups and the optional reset.
    SourceMesh& source = *imported.mesh;
    // What the source leaves unnamed is named after the file.
    for (SourceMesh::Object& object : source.objects)
        if (object.name.empty())
            object.name = std::filesystem::path(o.in).stem().string();
    const auto joining = [&](double share) { bar.update("joining", share); };
    weld(source, joining);
    // Checked after welding, so that triangles lost there count as gone.
    if (source.triangles.empty())
        return fail("\"" + o.in + "\" holds no triangles.");
    if (source.triangles.size() > kMostTriangles)
        return fail("\"" + o.in + "\" holds " + withThousands(source.triangles.size()) +
                    " triangles; the converter takes at most " + withThousands(kMostTriangles) + ".");

    const MainLayout layout = computeMainLayout(kDesignWidth, kDesignHeight);
    if (o.fit) {
        if (!fitPoints(source.points, layout.b, layout.a))
            return fail("the mesh has no extent to fit.");
    } else if (o.scale) {
        if (!scalePoints(source.points, *o.scale))
            return fail("--scale takes coordinates beyond single precision.");
    } else {
        // With neither option the coordinates stay as they are. The hint is advice only and the
        // conversion goes on; extents from 15 units up to 100 times `layout.b`, both included, get
        // none.
        const double across = extent(source.points);
        char text[200];
        if (across < 15)
            std::snprintf(text, sizeof text,
                          "the mesh is %g units across, less than a pixel (15 units) in the viewer at zoom 1; "
                          "--fit scales it to fill the panels.",
                          across);
        else if (across > 100.0 * layout.b)
            std::snprintf(text, sizeof text,
                          "the mesh is %g units across, far larger than the viewer's panels (%d units) at zoom 1; "
                          "--fit scales it to fill them.",
                          across, layout.b);
        else
            text[0] = '\0';
        // An empty text means the size needs no remark.
        if (text[0])
            std::fprintf(err, "tessaro-convert: %s\n", text);
    }
    // Welding and scaling may have merged corners: weld again so no triangle collapses.
    if (o.fit || o.scale) {
        weld(source, joining);
        if (source.triangles.empty())
            return fail("no triangle is left after scaling.");
    }

    const BuiltMesh built = buildGroups(std::move(source), [&](double share) { bar.update("ordering", share); });
    imported.mesh.reset(); // the groups hold all that is written
    if (const std::optional<std::string> reason =
            writeBuiltMesh(built, o.out, [&](double share) { bar.update("writing", share); }))
        return fail("cannot write \"" + o.out + "\": " + *reason + ".");
    bar.clear();
    // Without edges the division would be 0/0. A lone triangle has 3 edges and draws 1, shown as
    // 33.3%.
    const double share = built.edges ? 100.0 * double(built.drawnEdges) / double(built.edges) : 0.0;
    std::fprintf(err, "%s triangles in %s %s; Quick draw shows %.1f%% of the edges\n",
                 withThousands(built.triangles).c_str(), withThousands(built.groups.size()).c_str(),
                 built.groups.size() == 1 ? "group" : "groups", share);
    return 0;
}

} // namespace convert
