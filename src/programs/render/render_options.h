// tessaro-render's command line, read into plain values.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render_cli {

enum class ViewChoice { Points, Wireframe, Oblique };

struct RenderOptions {
    bool help = false, version = false;
    ViewChoice view = ViewChoice::Wireframe;
    int zoom = 1;
    long up = 0, right = 0;
    int pitch = 0, yaw = 0;
    std::int64_t group = -1;
    int width = 0, height = 0; // 0: the view's own size
    bool fit = false;
    int thumbnail = 0; // the longest side of a thumbnail; 0 for a plain picture
    std::string mesh, out; // out "-": standard output
    // The picture's format as the toolkit names it ("png", "jpeg", "webp",
    // "bmp", "ppm"): from --format, else OUT's extension; PNG for "-" and for
    // thumbnails, which are PNG by the thumbnail standard.
    std::string format = "png";
};

// The format an extension or a --format word names, or nothing.
std::optional<std::string> pictureFormatNamed(std::string name);
extern const char* const kPictureFormats; // for messages: "png, jpg, webp, bmp, ppm"

// Bounds on a thumbnail read: it draws what the first 64 MB hold, or what it
// drew in 1.5 s, so a file manager never waits long on one file.
constexpr std::uint64_t kThumbnailByteLimit = 64ull << 20;
constexpr std::chrono::milliseconds kThumbnailTime{1500};

struct ParseResult {
    std::optional<RenderOptions> options;
    std::string error; // what is wrong, when there are no options
};

// `arguments` excludes the program name.
ParseResult parseRenderOptions(const std::vector<std::string>& arguments);

extern const char* const kRenderUsage;
extern const char* const kRenderHelp;

} // namespace render_cli
