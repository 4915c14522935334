/*
 * Turns the words of the command line into a RenderOptions, or into one message saying what is
 * wrong. A loop takes the options one by one, checks each value's form and range at once and
 * stores it; the first bad one ends the parse. Rules that involve several options wait until the
 * loop is over, so the order of the words does not matter. The two file names come next, and the
 * picture's format is worked out last, from OUT's name where nothing else has settled it. Many of
 * the later checks take a field that still has its default as an option not given.
 */
#include "programs/render/render_options.h"

#include "cli/command_words.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace render_cli {

const char* const kRenderUsage = "Usage: tessaro-render [OPTION]... MESH OUT";
// Goes into two error messages below, so it has to list the same names that pictureFormatNamed
// accepts.
const char* const kPictureFormats = "png, jpg (or jpeg), webp, bmp, ppm";

// The ranges, defaults and sizes in this text are typed by hand, while the parser and
// RenderOptions hold the ones that count: a change to a limit there needs the same change here.
const char* const kRenderHelp =
    "Draws a Tessaro mesh file into a picture, with no display: the three\n"
    "projections (XY, YZ, XZ) as the viewer's main window shows them, its 3D view,\n"
    "or the object itself as a lit surface.\n"
    "OUT's extension chooses the format: .png, .jpg or .jpeg, .webp (where the\n"
    "toolkit's WebP plugin is installed), .bmp or .ppm; OUT \"-\" writes PNG to\n"
    "standard output.\n"
    "\n"
    "View:\n"
    "  --quick           the wireframe, one segment per triangle (the default)\n"
    "  --show            every vertex as a red point\n"
    "  --3d              the 3D view's oblique wireframe\n"
    "  --shaded          the triangles filled and lit, hidden surfaces removed, seen\n"
    "                    from the front, the right and above (Y up), or, where\n"
    "                    --pitch or --yaw is given, from straight ahead (toward\n"
    "                    +Z) turned by them; always the whole mesh, on a\n"
    "                    transparent background (white where the format has no\n"
    "                    transparency), 512x512 unless --size says\n"
    "  --pitch N         the 3D view's pitch, 0 to 10 (default 0); with --shaded\n"
    "                    it raises the eye\n"
    "  --yaw N           the 3D view's yaw, -10 to 10 (default 0); with --shaded\n"
    "                    it moves the eye right (negative: left)\n"
    "  --zoom N          zoom factor, 1 to 500 (default 1)\n"
    "  --up N            pan steps up, negative for down (default 0)\n"
    "  --right N         pan steps right, negative for left (default 0)\n"
    "  --fit             choose zoom and pan so the whole mesh fills the view\n"
    "                    (reads the file once more, for its bounds)\n"
    "  --group N         draw group N (as the group list numbers it) in green over\n"
    "                    the rest\n"
    "\n"
    "Picture:\n"
    "  --size WxH        the picture's size in pixels; the projections are laid out\n"
    "                    as the main window lays them out at that size (at least\n"
    "                    421x489, default 441x577); the 3D view's surface is 267x267\n"
    "  --thumbnail S MESH OUT\n"
    "                    the shaded view of the whole mesh, S pixels on its longer\n"
    "                    side (at most 1024: larger sizes are drawn at 1024), for\n"
    "                    file managers; always PNG. Reading and drawing stop after\n"
    "                    1.5 s: such a picture shows what was drawn and says\n"
    "                    \"Tessaro::Partial\" \"true\" in its PNG text\n"
    "\n"
    "  --format NAME     the picture's format whatever OUT's name: png, jpg, webp,\n"
    "                    bmp or ppm\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "The picture is written to a temporary file beside OUT and renamed over it only\n"
    "when the whole mesh was drawn; OUT may not be the mesh file itself, nor a device,\n"
    "a pipe or a folder. A thumbnail\n"
    "into a file that exists is written into that file, which a thumbnail service\n"
    "may hold open to read the picture back.\n"
    "\n"
    "Exit status: 0 when the picture was written, 1 when the mesh file could not be\n"
    "read or the picture not written, 2 for a bad command line.\n";

// Letter case is ignored and no leading dot is expected: "PNG" gives "png", ".png" gives nothing,
// and so does an empty name.
std::optional<std::string> pictureFormatNamed(std::string name)
{
    // Lowers only A to Z, by arithmetic, so the locale has no say: 'J' - 'A' is 9, and 'a' + 9 is
    // 'j'. Other bytes pass through unchanged.
    for (char& c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Both spellings become the single name that RenderOptions::format uses, which is later handed
    // to the image encoder.
    if (name == "jpg" || name == "jpeg")
        return "jpeg";
    for (const char* format : {"png", "webp", "bmp", "ppm"})
        if (name == format)
            return format;
    return std::nullopt;
}

namespace {

// Reads a whole decimal number from low to high, both included. On failure value is left as it
// was, so a default survives. Number is deduced from the bounds and the target together, so their
// types must agree.
template <typename Number>
bool readNumber(const std::string& text, Number low, Number high, Number& value)
{
    Number parsed{};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, parsed);
    // from_chars stops at the first character it cannot use, so at != end refuses "12px" and
    // "1.5". Empty text, a leading space, a plus sign and a number too large for the type are
    // refused as well.
    if (error != std::errc() || at != end || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Splits at the first x: "800x600" gives 800 and 600. In "800x600x2" the second part is "600x2",
// which readNumber refuses. If only the height is bad, width has already been written, so a caller
// must drop both on false.
bool readSize(const std::string& text, int& width, int& height)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    // 8192 x 8192 pixels at 4 bytes each is 268435456 bytes.
    constexpr int kLargest = 8192; // a bound on the picture's memory (256 MB)
    return readNumber(text.substr(0, x), 1, kLargest, width) && readNumber(text.substr(x + 1), 1, kLargest, height);
}

} // namespace

ParseResult parseRenderOptions(const std::vector<std::string>& arguments)
{
    RenderOptions o;
    int views = 0;
    bool formatGiven = false;
    CommandWords words(arguments);
    while (words.nextOption()) {
        const std::string& word = words.option();
        // Leaves value alone and returns false when the option has no value; the branches below
        // then give the same message as for a bad one.
        const auto takesValue = [&](std::string& value) {
            const std::optional<std::string> given = words.value();
            if (given)
                value = *given;
            return given.has_value();
        };
        // A flag with a value attached fails its own branch and falls through the chain to the
        // unknown-option error at the end.
        const auto noValue = [&] { return !words.hasAttachedValue(); };
        std::string value;
        const auto bad = [&](const std::string& what) { return ParseResult{std::nullopt, word + " " + what}; };
        // Fits a long even where that type has 32 bits, whose largest value is 2147483647.
        constexpr long kPanBound = 1000000000;
        if ((word == "--help" || word == "-h") && noValue())
            o.help = true;
        else if (word == "--version" && noValue())
            o.version = true;
        else if ((word == "--quick" || word == "--show" || word == "--3d" || word == "--shaded") && noValue()) {
            // Counts the words, not the different views, so --quick twice is refused too. The
            // count also shows that --quick was given, which o.view cannot, since Wireframe is its
            // default.
            ++views;
            o.view = word == "--quick"  ? ViewChoice::Wireframe
                     : word == "--show" ? ViewChoice::Points
                     : word == "--3d"   ? ViewChoice::Oblique
                                        : ViewChoice::Shaded;
        } else if (word == "--fit" && noValue())
            o.fit = true;
        else if (word == "--zoom") {
            if (!takesValue(value) || !readNumber(value, 1, 500, o.zoom))
                return bad("needs a whole number from 1 to 500");
        } else if (word == "--pitch") {
            // Remembers that the option was there even when its value is 0: with --shaded,
            // "--pitch 0" selects the camera made from angles instead of the default one.
            o.turned = true;
            if (!takesValue(value) || !readNumber(value, 0, 10, o.pitch))
                return bad("needs a whole number from 0 to 10");
        } else if (word == "--yaw") {
            o.turned = true;
            if (!takesValue(value) || !readNumber(value, -10, 10, o.yaw))
                return bad("needs a whole number from -10 to 10");
        } else if (word == "--up" || word == "--right") {
            // The conditional yields the field itself, not a copy, so readNumber writes straight
            // into o.up or o.right.
            if (!takesValue(value) || !readNumber(value, -kPanBound, kPanBound, word == "--up" ? o.up : o.right))
                return bad("needs a whole number of steps (negative for the other way)");
        } else if (word == "--group") {
            // The type is spelled out because the literal 0 is an int and the other bound is 64
            // bits wide, so deduction would fail. Negative numbers are refused, which keeps -1
            // free to mean no group.
            if (!takesValue(value) || !readNumber<std::int64_t>(value, 0, std::numeric_limits<std::int64_t>::max(),
                                                               o.group))
                return bad("needs a group number from 0");
        } else if (word == "--size") {
            if (!takesValue(value) || !readSize(value, o.width, o.height))
                return bad("needs a size such as 800x600");
        } else if (word == "--format") {
            std::optional<std::string> format;
            // The assignment inside the condition keeps the looked-up name for the line below; an
            // empty result counts as false.
            if (!takesValue(value) || !(format = pictureFormatNamed(value)))
                return bad(std::string("needs one of ") + kPictureFormats);
            o.format = *format;
            // o.format starts as "png", so its value alone cannot tell whether --format was given.
            formatGiven = true;
        } else if (word == "--thumbnail") {
            // 0 is refused because a thumbnail of 0 stands for a plain picture.
            if (!takesValue(value) || !readNumber(value, 1, 4096, o.thumbnail))
                return bad("needs a size in pixels from 1 to 4096");
            // Sizes above the limit are accepted and lowered: 2048 becomes 1024, while 256 stays
            // 256.
            o.thumbnail = std::min(o.thumbnail, kLargestThumbnail);
        } else
            return {std::nullopt,
                    unknownOption(words.written(), {"--quick", "--show", "--3d", "--shaded", "--pitch", "--yaw", "--zoom", "--up",
                                                    "--right", "--fit", "--group", "--size", "--thumbnail", "--format",
                                                    "--help",
                                                    "--version"})};
    }
    const std::vector<std::string>& positional = words.files();
    // Comes before the checks below, so --help works with no file names and beside options that
    // clash. A bad value or an unknown option has already returned from the loop, even with --help
    // present.
    if (o.help || o.version)
        return {o, {}};
    if (views > 1)
        return {std::nullopt, "choose one of --quick, --show, --3d and --shaded"};
    // Looks at the angles and not at o.turned, so "--pitch 0" passes with a flat view, where it
    // changes nothing.
    if (o.view != ViewChoice::Oblique && o.view != ViewChoice::Shaded && (o.pitch != 0 || o.yaw != 0))
        return {std::nullopt, "--pitch and --yaw need --3d or --shaded"};
    // Group 0 is a real group, hence the test for >= 0. --fit is let through: the shaded path does
    // not read it.
    if (o.view == ViewChoice::Shaded && (o.zoom != 1 || o.up != 0 || o.right != 0 || o.group >= 0))
        return {std::nullopt, "the shaded view always shows the whole mesh: it has no zoom, pan or group display"};
    // --zoom is absent from this test because the oblique view does take it.
    if (o.view == ViewChoice::Oblique && (o.up != 0 || o.right != 0 || o.group >= 0))
        return {std::nullopt, "the 3D view has no pan and no group display"};
    // views and o.turned catch "--quick" and "--pitch 0", which leave the fields at their
    // defaults. Testing the width is enough for --size, since readSize accepts nothing below 1.
    if (o.thumbnail && (views || o.turned || o.fit || o.width || o.zoom != 1 || o.up || o.right || o.group >= 0))
        return {std::nullopt, "--thumbnail takes no other view options"};
    // "--fit --zoom 1" passes, as 1 is also the default.
    if (o.fit && o.zoom != 1)
        return {std::nullopt, "--fit chooses the zoom itself"};
    if (o.fit && (o.up != 0 || o.right != 0))
        return {std::nullopt, "--fit chooses the pan itself"};
    if (positional.size() != 2)
        return {std::nullopt, positional.size() < 2 ? "a mesh file and a picture file are needed"
                                                    : "too many file names"};
    o.mesh = positional[0];
    o.out = positional[1];
    // Refused even for "--format png", which would name the format a thumbnail has anyway.
    if (o.thumbnail && formatGiven)
        return {std::nullopt, "a thumbnail is always PNG; --format does not apply"};
    // For "-" and for thumbnails the default "png" stands, and OUT's name is not looked at.
    if (!formatGiven && !o.thumbnail && o.out != "-") {
        const std::size_t slash = o.out.rfind('/');
        const std::size_t dot = o.out.rfind('.');
        // A name that only begins with a dot (".png") is a hidden file with no extension.
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        // The dot must come after the first character of the last path part. In "out/pic.png" that
        // part starts at 4 and the dot is at 7, so the extension is "png". In "a.b/pic" the dot at
        // 1 belongs to the folder, and in "out/.png" it sits at 4, the start itself: neither has
        // an extension.
        const bool hasExtension = dot != std::string::npos && dot > nameStart;
        const std::optional<std::string> format =
            hasExtension ? pictureFormatNamed(o.out.substr(dot + 1)) : std::nullopt;
        // Also reached for a name that ends in a dot, whose extension is empty.
        if (!format)
            return {std::nullopt, "cannot tell a picture format from the name " + o.out +
                                      ": give it one of the extensions " + kPictureFormats + ", or --format"};
        o.format = *format;
    }
    // Set only now, so that the checks above judged the view the words asked for and a clash with
    // --thumbnail got its own message.
    if (o.thumbnail)
        o.view = ViewChoice::Shaded;
    return {o, {}};
}

} // namespace render_cli
