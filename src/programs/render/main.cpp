// tessaro-render: a mesh file to a picture (PNG, JPEG, WebP, BMP, PPM) or a
// desktop's thumbnail, with no display.

#include "cli/messages.h"
#include "cli/program_run.h"
#include "cli/output_file.h"
#include "render/mesh_picture.h"
#include "render/shaded_picture.h"
#include "programs/render/render_options.h"
#include "toolkit/toolkit_environment.h"

#include <QGuiApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <optional>

namespace {

int usageError(const std::string& what)
{
    std::fprintf(stderr, "tessaro-render: %s\n%s\nTry 'tessaro-render --help' for more.\n", cli::printable(what).c_str(),
                 render_cli::kRenderUsage);
    return 2;
}

int failure(const std::string& what)
{
    std::fprintf(stderr, "tessaro-render: %s\n", cli::printable(what).c_str());
    return 1;
}

// Why OUT's folder cannot take the picture, said with the path as typed:
// checked before any drawing, and clearer than the system's word for it.
std::optional<std::string> folderProblem(const std::string& out)
{
    const std::filesystem::path folder = std::filesystem::path(out).parent_path();
    if (out == "-" || folder.empty())
        return std::nullopt;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(status))
        return "cannot write \"" + out + "\": the folder \"" + folder.string() + "\" does not exist.";
    if (!std::filesystem::is_directory(status))
        return "cannot write \"" + out + "\": \"" + folder.string() + "\" is not a folder.";
    return std::nullopt;
}

// The picture encoded in memory: the encoder writes through no file, so no
// failure of the file can pass for success.
std::optional<QByteArray> encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format))
        return std::nullopt;
    return bytes;
}

// Replaces OUT only once the whole picture is in a temporary file beside it.
bool writePicture(const QByteArray& bytes, const std::string& path, std::string& reason)
{
    cli::PendingFile file(path);
    if (!file.file()) {
        reason = file.error();
        return false;
    }
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file.file()) !=
        static_cast<std::size_t>(bytes.size())) {
        reason = std::strerror(errno);
        return false;
    }
    if (!file.commit()) {
        reason = file.error();
        return false;
    }
    return true;
}

// A thumbnail service may create OUT itself and read the picture back through
// the handle it holds: a new file renamed over the path would never reach it.
bool writeInPlace(const QByteArray& bytes, const std::string& path, std::string& reason)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool written = fd >= 0;
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += n > 0 ? n : 0;
    }
    if (!written)
        reason = std::strerror(errno);
    if (fd >= 0 && ::close(fd) != 0 && written) {
        reason = std::strerror(errno);
        written = false;
    }
    return written;
}

bool writeToStandardOutput(const QByteArray& bytes, std::string& reason)
{
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) !=
            static_cast<std::size_t>(bytes.size()) ||
        std::fflush(stdout) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

// The picture to OUT (or standard output), as the options say.
bool writeOut(const QImage& image, const std::string& out, const char* format, bool inPlace, std::string& reason)
{
    const std::optional<QByteArray> bytes = encoded(image, format);
    if (!bytes) {
        reason = std::string("the ") + format + " encoder failed";
        return false;
    }
    return out == "-" ? writeToStandardOutput(*bytes, reason)
           : inPlace  ? writeInPlace(*bytes, out, reason)
                      : writePicture(*bytes, out, reason);
}

picture::View viewOf(render_cli::ViewChoice choice)
{
    switch (choice) {
    case render_cli::ViewChoice::Points:
        return picture::View::Points;
    case render_cli::ViewChoice::Oblique:
        return picture::View::Oblique;
    case render_cli::ViewChoice::Wireframe:
    case render_cli::ViewChoice::Shaded:
        break;
    }
    return picture::View::Wireframe;
}

// WebP comes from a plugin that may be missing: said before any drawing.
std::optional<std::string> missingFormat(const std::string& format)
{
    if (QImageWriter::supportedImageFormats().contains(QByteArray::fromStdString(format)))
        return std::nullopt;
    return "this system's toolkit cannot write " + format + " pictures" +
           (format == "webp" ? " (Debian's qt6-image-formats-plugins adds WebP)" : "") + ".";
}

// No application object: a shaded picture draws no text, and the toolkit's
// start would cost more than drawing a small mesh.
int writeShaded(const render_cli::RenderOptions& o)
{
    if (o.format == "png" || o.thumbnail)
        // PNG is built into the toolkit: looking for format plugins would load them all.
        QCoreApplication::setLibraryPaths({});
    else if (const std::optional<std::string> missing = missingFormat(o.format))
        return failure(*missing);
    shaded::Request request;
    if (o.turned)
        request.camera = shaded::cameraFromAngles(o.pitch, o.yaw);
    if (o.thumbnail) {
        request.icon = true;
        request.width = o.thumbnail;
        request.time = render_cli::kThumbnailTime;
    } else {
        request.width = o.width ? o.width : render_cli::kShadedSize;
        request.height = o.height ? o.height : render_cli::kShadedSize;
        request.transparent = o.format == "png" || o.format == "webp";
    }
    const shaded::Outcome outcome = shaded::render(o.mesh, request);
    if (outcome.fault)
        return failure(outcome.fault->message);
    std::string reason;
    const bool inPlace = o.thumbnail && o.out != "-" && QFileInfo(QString::fromStdString(o.out)).isFile();
    if (!writeOut(outcome.image, o.out, o.format.c_str(), inPlace, reason))
        return failure("cannot write \"" + o.out + "\": " + reason + ".");
    return 0;
}

int run(int argc, char* argv[])
{
    std::vector<std::string> words(argv + 1, argv + argc);
    const render_cli::ParseResult parsed = render_cli::parseRenderOptions(words);
    if (!parsed.options)
        return usageError(parsed.error);
    const render_cli::RenderOptions& o = *parsed.options;
    if (o.help) {
        std::printf("%s\n%s", render_cli::kRenderUsage, render_cli::kRenderHelp);
        return 0;
    }
    if (o.version) {
        std::printf("tessaro-render %s\n", TESSARO_VERSION);
        return 0;
    }

    std::error_code ignored;
    if (o.out != "-" && std::filesystem::equivalent(o.mesh, o.out, ignored))
        return failure("will not write the picture over the mesh file \"" + o.mesh + "\".");

    if (o.out != "-")
        if (const std::optional<std::string> refusal = cli::outputRefusal(o.out))
            return failure(*refusal + ".");
    if (const std::optional<std::string> problem = folderProblem(o.out))
        return failure(*problem);
    if (const std::optional<std::string> foreign = cli::foreignMesh(o.mesh))
        return failure(*foreign + ".");
    if (o.thumbnail || o.view == render_cli::ViewChoice::Shaded)
        return writeShaded(o);
    // A file with no group would draw as an empty view: say so instead.
    bool found = false;
    if (const std::optional<mesh::ReadFault> fault = mesh::findFirstGroup(o.mesh, found))
        return failure(fault->message);
    if (!found)
        return failure(mesh::holdsNoGroup(o.mesh).message);

    // Nothing is shown, and no session bus is wanted: the picture needs only
    // fonts, which the offscreen platform gives without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ToolkitEnvironment environment;
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QGuiApplication app(toolkitArgc, toolkitArgv);
    environment.started();
    if (const std::optional<std::string> missing = missingFormat(o.format))
        return failure(*missing);

    picture::Request request;
    request.view = viewOf(o.view);
    request.zoom = o.zoom;
    request.up = static_cast<double>(o.up);
    request.right = static_cast<double>(o.right);
    request.pitch = o.pitch;
    request.yaw = o.yaw;
    request.group = o.group;
    request.width = o.width;
    request.height = o.height;
    request.fit = o.fit;

    const picture::Outcome outcome = picture::render(o.mesh, request);
    if (outcome.image.isNull()) {
        const QSize least = picture::minimumSize(request.view);
        return usageError("--size must be at least " + std::to_string(least.width()) + "x" +
                          std::to_string(least.height()) + " for this view");
    }
    if (outcome.fault)
        return failure(outcome.fault->message);
    if (o.fit && !outcome.fits)
        std::fprintf(stderr, "tessaro-render: the mesh is larger than the view even at zoom 1.\n");
    std::string reason;
    if (!writeOut(outcome.image, o.out, o.format.c_str(), false, reason))
        return failure("cannot write \"" + o.out + "\": " + reason + ".");
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    return cli::runWithinLimits("tessaro-render", [&] { return run(argc, argv); });
}
