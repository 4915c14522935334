#include "convert/formats.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace convert {

std::optional<Format> formatNamed(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!name.empty() && name[0] == '.')
        name.erase(0, 1);
    if (name == "msh")
        return Format::Msh;
    if (name == "obj")
        return Format::Obj;
    if (name == "stl")
        return Format::Stl;
    if (name == "ply")
        return Format::Ply;
    if (name == "off")
        return Format::Off;
    return std::nullopt;
}

std::optional<Format> formatOfPath(const std::string& path)
{
    return formatNamed(std::filesystem::path(path).extension().string());
}

const char* formatName(Format format)
{
    switch (format) {
    case Format::Msh:
        return "msh";
    case Format::Obj:
        return "obj";
    case Format::Stl:
        return "stl";
    case Format::Ply:
        return "ply";
    case Format::Off:
        return "off";
    }
    return "";
}

} // namespace convert
