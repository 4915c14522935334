// tessaro-render's command line, read into plain values.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render_cli {

enum class ViewChoice { Points, Wireframe, Oblique, Shaded };

struct RenderOptions {
    bool help = false, version = false;
    ViewChoice view = ViewChoice::Wireframe;
    int zoom = 1;
    long up = 0, right = 0;
    int pitch = 0, yaw = 0;
    bool turned = false; // --pitch or --yaw was given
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

// A thumbnail's budget for reading, fitting and drawing, so a file manager
// never waits long on one file; the rest of 2 s is for starting and writing.
constexpr std::chrono::milliseconds kThumbnailTime{1500};
// The thumbnail standard's largest size; larger asks are drawn at this.
constexpr int kLargestThumbnail = 1024;
// A shaded picture's size when --size does not say.
constexpr int kShadedSize = 512;

struct ParseResult {
    std::optional<RenderOptions> options;
    std::string error; // what is wrong, when there are no options
};

// `arguments` excludes the program name.
ParseResult parseRenderOptions(const std::vector<std::string>& arguments);

extern const char* const kRenderUsage;
extern const char* const kRenderHelp;

} // namespace render_cli
