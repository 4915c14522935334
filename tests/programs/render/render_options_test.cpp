/*
 * Runs word lists through parseRenderOptions and checks the ParseResult that comes back. A result
 * carries either options, tested as a boolean and then dereferenced, or an error text, so the
 * tests assert the options before reading them and print the error when they are absent. Some
 * cases pin the exact error wording, others only that options are missing and an error is given.
 * The tests share nothing but the one-line wrapper, so their order does not matter.
 */
#include "programs/render/render_options.h"

#include <gtest/gtest.h>

namespace render_cli {
namespace {

ParseResult parse(std::vector<std::string> words) { return parseRenderOptions(words); }

TEST(RenderOptions, ReadsEveryOptionInBothSpellings)
{
    // A value may follow as the next word or after an equals sign. The word -4 after --right has
    // to be read as its value, although it starts with a dash like an option.
    const ParseResult r = parse({"--show", "--zoom", "12", "--up=-3", "--right", "-4", "--group=2", "--size",
                                 "800x600", "in.msh", "out.png"});
    ASSERT_TRUE(r.options) << r.error;
    const RenderOptions& o = *r.options;
    EXPECT_EQ(o.view, ViewChoice::Points);
    EXPECT_EQ(o.zoom, 12);
    EXPECT_EQ(o.up, -3);
    EXPECT_EQ(o.right, -4);
    EXPECT_EQ(o.group, 2);
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
    EXPECT_EQ(o.mesh, "in.msh");
    EXPECT_EQ(o.out, "out.png");

    // This needs a second parse because --3d is refused together with --show, --up or --group. It
    // also shows that --fit goes with --3d.
    const ParseResult oblique = parse({"--3d", "--pitch", "10", "--yaw=-10", "--fit", "a", "b.png"});
    ASSERT_TRUE(oblique.options) << oblique.error;
    EXPECT_EQ(oblique.options->view, ViewChoice::Oblique);
    EXPECT_EQ(oblique.options->pitch, 10);
    EXPECT_EQ(oblique.options->yaw, -10);
    EXPECT_TRUE(oblique.options->fit);
}

TEST(RenderOptions, ShortHelpAndMessagesThatNameTheSlip)
{
    // Help succeeds without the two file names that are otherwise required, and wherever it stands
    // among the words.
    for (const std::vector<std::string>& words : {std::vector<std::string>{"-h"}, {"--help"}, {"a", "-h", "b"}}) {
        const ParseResult r = parse(words);
        ASSERT_TRUE(r.options) << r.error;
        EXPECT_TRUE(r.options->help);
    }
    // The error quotes the word as typed, value included, while the suggestion is the bare name:
    // --thumbnial=64 leads to --thumbnail. Swapped or missing letters, a single dash, wrong case
    // and a shortened name such as --pi all still find their option.
    const struct {
        std::vector<std::string> words;
        std::string error;
    } cases[] = {
        {{"--zom", "4", "a", "b"}, "unknown option --zom; did you mean --zoom?"},
        {{"-zoom", "4", "a", "b"}, "unknown option -zoom; did you mean --zoom?"},
        {{"--thumbnial=64", "a", "b"}, "unknown option --thumbnial=64; did you mean --thumbnail?"},
        {{"--pich", "2", "a", "b"}, "unknown option --pich; did you mean --pitch?"},
        {{"--3D", "a", "b"}, "unknown option --3D; did you mean --3d?"},
        {{"--thumb", "64", "a", "b"}, "unknown option --thumb; did you mean --thumbnail?"},
        {{"--pi=3", "a", "b"}, "unknown option --pi=3; did you mean --pitch?"},
        {{"--s", "a", "b"}, "unknown option --s"}, // too short to name one
        {{"--frobnicate", "a", "b"}, "unknown option --frobnicate"},
        {{"-x", "a", "b"}, "unknown option -x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.words).error, c.error) << c.words[0];
}

TEST(RenderOptions, ThePictureFormatComesFromTheNameOrFormat)
{
    // The extension is read without regard to case and only from the last part of the path, so
    // dir.v2/out has none. A name that is nothing but .png has none either. An explicit --format
    // wins over the name, and a lone dash or a thumbnail falls back to png.
    const struct {
        std::vector<std::string> words;
        const char* format; // nullptr: a usage error
    } cases[] = {
        {{"m.msh", "out.png"}, "png"},
        {{"m.msh", "out.JPG"}, "jpeg"},
        {{"m.msh", "dir.v2/out.jpeg"}, "jpeg"},
        {{"m.msh", "out.webp"}, "webp"},
        {{"m.msh", "out.bmp"}, "bmp"},
        {{"m.msh", "out.ppm"}, "ppm"},
        {{"m.msh", "-"}, "png"},
        {{"--format", "jpg", "m.msh", "-"}, "jpeg"},
        {{"--format=bmp", "m.msh", "out.png"}, "bmp"},
        {{"--thumbnail", "128", "m.msh", "/tmp/tumbler-XYZ"}, "png"},
        {{"m.msh", "out.gif"}, nullptr},
        {{"m.msh", "out"}, nullptr},
        {{"m.msh", "dir.v2/out"}, nullptr},
        {{"m.msh", "out."}, nullptr},
        {{"m.msh", ".png"}, nullptr},
        {{"--format", "tiff", "m.msh", "out.png"}, nullptr},
        {{"--thumbnail", "128", "--format", "jpg", "m.msh", "t.png"}, nullptr},
    };
    for (const auto& c : cases) {
        const ParseResult r = parse(c.words);
        // Refused rows end here, since there are no options to dereference and no format to
        // compare.
        if (!c.format) {
            EXPECT_FALSE(r.options) << c.words.back();
            continue;
        }
        ASSERT_TRUE(r.options) << c.words.back() << ": " << r.error;
        EXPECT_EQ(r.options->format, c.format) << c.words.back();
    }
    EXPECT_EQ(parse({"m.msh", "out.gif"}).error,
              "cannot tell a picture format from the name out.gif: give it one of the extensions png, jpg (or jpeg), "
              "webp, bmp, ppm, or --format");
}

TEST(RenderOptions, FileNamesMayLookLikeOptionsAfterTheMarker)
{
    // After the marker the remaining words count as the two file names, so --zoom takes no value
    // here.
    const ParseResult r = parse({"--", "--zoom", "-"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->mesh, "--zoom");
    EXPECT_EQ(r.options->out, "-");
}

TEST(RenderOptions, AThumbnailIsShadedAndAtMostTheStandardsLargest)
{
    // A request above 1024 is lowered, not refused: 1025 and 4096 both give 1024, while 256 stays
    // as asked.
    for (const auto& [asked, drawn] : {std::pair{"256", 256}, {"1024", 1024}, {"1025", 1024}, {"4096", 1024}}) {
        const ParseResult r = parse({"--thumbnail", asked, "in.msh", "out.png"});
        ASSERT_TRUE(r.options) << r.error;
        EXPECT_EQ(r.options->thumbnail, drawn) << asked;
        EXPECT_EQ(r.options->view, ViewChoice::Shaded);
        EXPECT_FALSE(r.options->turned);
    }
}

TEST(RenderOptions, AShadedPictureIsTurnedOnlyWhereAnglesAreGiven)
{
    const ParseResult fixed = parse({"--shaded", "in.msh", "out.png"});
    ASSERT_TRUE(fixed.options) << fixed.error;
    EXPECT_EQ(fixed.options->view, ViewChoice::Shaded);
    EXPECT_FALSE(fixed.options->turned);
    // An angle of 0 still sets turned: what counts is that the option was given, not that its
    // value differs from the default.
    const ParseResult ahead = parse({"--shaded", "--pitch", "0", "--size", "300x200", "in.msh", "out.jpg"});
    ASSERT_TRUE(ahead.options) << ahead.error;
    EXPECT_TRUE(ahead.options->turned);
    EXPECT_EQ(ahead.options->pitch, 0);
    EXPECT_EQ(ahead.options->width, 300);
    // The angle comes before the view it belongs to, so whether it is allowed cannot be decided
    // until the view is known.
    const ParseResult turned = parse({"--yaw", "-4", "--shaded", "in.msh", "out.png"});
    ASSERT_TRUE(turned.options) << turned.error;
    EXPECT_TRUE(turned.options->turned);
    EXPECT_EQ(turned.options->yaw, -4);
}

TEST(RenderOptions, RefusesWhatCannotBeDrawn)
{
    // The rows cover malformed or out-of-range numbers, options that exclude each other, missing
    // values and a wrong count of names. Giving an option counts even at a harmless value, as with
    // --3d and --group 0. Pitch and yaw accept 10 and -10 but not 11 or -11.
    const std::vector<std::vector<std::string>> bad = {
        {"--zoom", "0", "a", "b"},      {"--zoom", "2.5", "a", "b"},    {"--zoom", "12x", "a", "b"},
        {"--pitch", "11", "--3d", "a", "b"}, {"--yaw", "-11", "--3d", "a", "b"}, {"--pitch", "2", "a", "b"},
        {"--up", "1e3", "a", "b"},      {"--right", "2000000000", "a", "b"},  {"--group", "-1", "a", "b"},
        {"--size", "0x10", "a", "b"},   {"--size", "20000x10", "a", "b"}, {"--size", "x", "a", "b"},
        {"--show", "--3d", "a", "b"},   {"--3d", "--up", "1", "a", "b"},  {"--3d", "--group", "0", "a", "b"},
        {"--fit", "--zoom", "4", "a", "b"}, {"--fit", "--right", "1", "a", "b"},
        {"--thumbnail", "0", "a", "b"}, {"--thumbnail", "64", "--show", "a", "b"},
        {"--shaded", "--3d", "a", "b"}, {"--shaded", "--zoom", "2", "a", "b"}, {"--shaded", "--up", "1", "a", "b"},
        {"--shaded", "--group", "0", "a", "b"}, {"--thumbnail", "64", "--shaded", "a", "b"},
        {"--thumbnail", "64", "--pitch", "3", "a", "b"},
        {"--fit=1", "a", "b"},          {"--zoom"},                      {"-z", "a", "b"},
        {"a"},                          {"a", "b", "c"},                 {},
    };
    for (const auto& words : bad) {
        std::string line;
        // The joined words identify the failing row; for the empty row the text is empty too.
        for (const std::string& w : words)
            line += w + " ";
        const ParseResult r = parse(words);
        EXPECT_FALSE(r.options) << line;
        EXPECT_FALSE(r.error.empty()) << line;
    }
}

} // namespace
} // namespace render_cli
