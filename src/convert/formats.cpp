/*
 * Maps formats to their names, labels and writability through one table, which the lookups by name
 * and by Format both search.
 */
#include "convert/formats.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace convert {

namespace {

struct Known {
    Format format;
    const char* name;  // as an extension or a --from/--to word
    const char* label; // as users know it
    bool writable;
};

// Every Format needs a row here, as known() dereferences what it finds without checking for the
// end. Names are lower case without a dot, the form formatNamed() reduces its input to.
constexpr Known kFormats[] = {
    {Format::Msh, "msh", ".msh", true},          {Format::Obj, "obj", "OBJ", true},
    {Format::Stl, "stl", "STL", true},           {Format::Ply, "ply", "PLY", true},
    {Format::Off, "off", "OFF", false},          {Format::Gltf, "gltf", "glTF", false},
    {Format::Glb, "glb", "binary glTF", false},  {Format::ThreeMf, "3mf", "3MF", false},
    {Format::Dae, "dae", "COLLADA", false},
};

const Known& known(Format format)
{
    const auto same = [format](const Known& k) { return k.format == format; };
    return *std::find_if(std::begin(kFormats), std::end(kFormats), same);
}

} // namespace

std::optional<Format> formatNamed(std::string name)
{
    // The unsigned char matters: tolower is undefined for negative values other than EOF.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!name.empty() && name[0] == '.')
        name.erase(0, 1);
    for (const Known& k : kFormats)
        if (name == k.name)
            return k.format;
    return std::nullopt;
}

std::optional<Format> formatOfPath(const std::string& path)
{
    // Only the last extension counts: "a.stl.OBJ" gives Obj. A path without one yields an empty
    // name, which matches no row.
    return formatNamed(std::filesystem::path(path).extension().string());
}

const char* formatName(Format format) { return known(format).name; }

bool writable(Format format) { return known(format).writable; }

const char* formatLabel(Format format) { return known(format).label; }

} // namespace convert
