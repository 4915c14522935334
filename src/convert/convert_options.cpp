/*
 * Turns the converter's command line into a ConvertOptions, or into a message saying what is wrong
 * with it. A loop over CommandWords first takes the options, in whatever order they stand among
 * the file names, and checks each value by itself. Formats not given by option are then taken from
 * the file names. Only after that come the checks of options against each other, since they need
 * both formats known. The first fault found ends the parse.
 */
#include "convert/convert_options.h"

#include "cli/command_words.h"

#include <charconv>
#include <cmath>

namespace convert {

const char* const kConvertUsage = "Usage: tessaro-convert [OPTION]... IN OUT";

// Plain text, tied to the parser by nothing: a new option, format or default has to be written
// here as well.
const char* const kConvertHelp =
    "Converts triangle meshes between Tessaro's .msh files and OBJ, STL, PLY, OFF,\n"
    "glTF, 3MF and COLLADA.\n"
    "The formats come from the file names' extensions; one side must be .msh.\n"
    "\n"
    "Into .msh (from OBJ, STL text or binary, PLY text or binary, OFF, glTF 2 as\n"
    ".gltf or .glb, 3MF, COLLADA .dae): polygons are cut into triangles (concave ones\n"
    "too), points and lines dropped with a warning, vertices at the same position\n"
    "joined. Triangles are cut into groups of at most 9,001 vertices, each a compact\n"
    "piece of the surface, named as the source names its parts (OBJ o and g, STL\n"
    "solid, glTF nodes and meshes, COLLADA nodes and geometries, 3MF objects) or\n"
    "else after the file; never by an id.\n"
    "\n"
    "OBJ, STL, PLY and OFF are read by tessaro-convert itself, exactly: each\n"
    "coordinate is the float nearest the decimal the file spells (as in .msh files),\n"
    "a number beyond single precision is an error, and every fault is said with its\n"
    "line (or its triangle or face in a binary file). Materials, normals, texture\n"
    "coordinates and colours are read past. glTF, 3MF and COLLADA are read by the\n"
    "Open Asset Import Library, in a process of its own with the limits below: if it\n"
    "loops, fails, crashes or runs out of memory on a file, the conversion ends with\n"
    "a message saying so. It opens the files a source names (glTF buffers) only when\n"
    "they are plain files in the source's own folder or one below it.\n"
    "\n"
    "Every drawing command of the viewer draws one edge per triangle; each triangle's\n"
    "corners are turned (keeping its orientation) so that as few edges as possible\n"
    "are drawn twice. On a closed surface a triangle mesh has one and a half times\n"
    "as many edges as triangles, so Quick draw then shows close to two thirds of\n"
    "them; the share is reported at the end.\n"
    "\n"
    "Out of .msh: OBJ (one object per group), PLY (binary little-endian, or text with\n"
    "--ascii) and binary STL, streamed with bounded memory whatever the file's size.\n"
    "\n"
    "Options:\n"
    "  --from FORMAT     read IN as msh, obj, stl, ply, off, gltf, glb, 3mf or dae,\n"
    "                    whatever its name\n"
    "  --to FORMAT       write OUT as msh, obj, stl or ply, whatever its name\n"
    "  --scale F         multiply every coordinate by F (into .msh)\n"
    "  --fit             scale and centre the mesh so that it fills the viewer's\n"
    "                    panels at zoom 1 in its default window (into .msh)\n"
    "  --ascii           write PLY as text\n"
    "  --time-limit S    give the import library S seconds to read a glTF, 3MF or\n"
    "                    COLLADA IN (default: 10,\n"
    "                    and 1 more for every 4 MB of IN)\n"
    "  --memory-limit MB give the import library MB megabytes of address space\n"
    "                    (default: half of this machine's memory)\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "OUT is written to a temporary file beside it and renamed only when the whole\n"
    "conversion succeeded (an interrupt removes it); OUT may not be IN, nor a device,\n"
    "a pipe or a folder. A link is written through; a replaced file keeps its\n"
    "permissions. Exit status: 0 on success, 1 when IN cannot be read or OUT not\n"
    "written, 2 for a bad command line.\n";

// The result holds either the options and an empty message, or no options and the reason. An
// option given twice is no error: the later value replaces the earlier, so "--from obj --from ply"
// reads PLY.
ConvertParse parseConvertOptions(const std::vector<std::string>& arguments)
{
    ConvertOptions o;
    CommandWords words(arguments);
    while (words.nextOption()) {
        const std::string& word = words.option();
        const bool attached = words.hasAttachedValue();
        // The switches take no value. "--fit=1" matches none of these branches and falls to the
        // last one, which answers "unknown option --fit=1; did you mean --fit?".
        if ((word == "--help" || word == "-h") && !attached) {
            o.help = true;
        } else if (word == "--version" && !attached) {
            o.version = true;
        } else if (word == "--fit" && !attached) {
            o.fit = true;
        } else if (word == "--ascii" && !attached) {
            o.ascii = true;
        } else if (word == "--from" || word == "--to") {
            const std::optional<std::string> name = words.value();
            // A missing value and an unknown name both end as no format, and so share one message.
            const std::optional<Format> format = name ? formatNamed(*name) : std::nullopt;
            if (!format || (word == "--to" && !writable(*format)))
                return {std::nullopt,
                        word + (word == "--to" ? " needs msh, obj, stl or ply"
                                               : " needs msh, obj, stl, ply, off, gltf, glb, 3mf or dae")};
            (word == "--from" ? o.from : o.to) = format;
        } else if (word == "--scale") {
            const std::optional<std::string> text = words.value();
            double factor = 0;
            const char* end = text ? text->data() + text->size() : nullptr;
            // The number must fill the whole word: "2x" stops before the end and is refused.
            // from_chars also reads "inf" and "nan", hence the test for a finite value. An empty
            // word, or one out of range such as "1e999", leaves factor at its initial 0 and is
            // refused by that. Negative factors pass.
            if (!text || std::from_chars(text->data(), end, factor).ptr != end || !std::isfinite(factor) ||
                factor == 0)
                return {std::nullopt, "--scale needs a number other than 0"};
            o.scale = factor;
        } else if (word == "--time-limit" || word == "--memory-limit") {
            const std::optional<std::string> text = words.value();
            std::uint64_t amount = 0;
            const char* end = text ? text->data() + text->size() : nullptr;
            // An unsigned from_chars accepts no sign, so "-5" fails at its first character. A
            // number too large for 64 bits leaves amount at 0 and is refused like a written 0; the
            // largest accepted is 1,073,741,824.
            if (!text || text->empty() || std::from_chars(text->data(), end, amount).ptr != end || amount == 0 ||
                amount > (std::uint64_t{1} << 30))
                return {std::nullopt, word + (word == "--time-limit" ? " needs a whole number of seconds from 1"
                                                                     : " needs a whole number of megabytes from 1")};
            (word == "--time-limit" ? o.timeLimitSeconds : o.memoryLimitMb) = amount;
        } else {
            // The list is what suggestions are drawn from, so a new option belongs here too.
            // "--time" is too far from all of them to be a slip, but begins only "--time-limit",
            // which is then suggested.
            return {std::nullopt,
                    unknownOption(words.written(), {"--from", "--to", "--scale", "--fit", "--ascii", "--time-limit",
                                                    "--memory-limit", "--help", "--version"})};
        }
    }
    // Tested after the loop, so a bad option anywhere on the line is still an error, while the
    // file names are not looked at: "--help" needs none.
    if (o.help || o.version)
        return {o, {}};
    const std::vector<std::string>& files = words.files();
    if (files.size() != 2)
        return {std::nullopt, files.size() < 2 ? "an input and an output file are needed" : "too many file names"};
    o.in = files[0];
    o.out = files[1];
    // The extension counts only where no option named the format.
    if (!o.from)
        o.from = formatOfPath(o.in);
    if (!o.to)
        o.to = formatOfPath(o.out);
    // These two checks come before everything below, which dereferences both formats.
    if (!o.from)
        return {std::nullopt, "cannot tell the format of " + o.in + " from its name; give --from"};
    if (!o.to)
        return {std::nullopt, "cannot tell the format of " + o.out + " from its name; give --to"};
    // A format given with --to was checked in the loop; this catches one taken from OUT's name.
    if (!writable(*o.to))
        return {std::nullopt, std::string(formatLabel(*o.to)) + " is read, not written"};
    // This check and the next leave exactly one side as .msh. The later ones rely on it: an OUT
    // that is not .msh means an IN that is.
    if (*o.from == Format::Msh && *o.to == Format::Msh)
        return {std::nullopt, "both " + o.in + " and " + o.out +
                                  " are .msh: a conversion needs one side that is not .msh (OBJ, STL, PLY, OFF, "
                                  "glTF, 3MF or COLLADA)"};
    if (*o.from != Format::Msh && *o.to != Format::Msh)
        return {std::nullopt, "neither " + o.in + " nor " + o.out +
                                  " is .msh: tessaro-convert converts into or out of .msh, one side must be .msh"};
    // A given factor is never 0, so o.scale counts as true whenever --scale was used.
    if (o.scale && o.fit)
        return {std::nullopt, "--scale and --fit exclude each other"};
    if ((o.scale || o.fit) && *o.to != Format::Msh)
        return {std::nullopt, "--scale and --fit apply when writing .msh"};
    // Binary STL and OBJ output refuse --ascii as well, rather than ignore it.
    if (o.ascii && *o.to != Format::Ply)
        return {std::nullopt, "--ascii applies to PLY output"};
    // Could not be tested in the loop: "--time-limit 5 a.msh b.obj" shows its fault only once IN's
    // format is known.
    if ((o.timeLimitSeconds || o.memoryLimitMb) && *o.from == Format::Msh)
        return {std::nullopt, "--time-limit and --memory-limit apply when reading a format other than .msh"};
    return {o, {}};
}

} // namespace convert
