// tessaro-convert's command line, read into plain values.
#pragma once

#include "convert/formats.h"

#include <optional>
#include <string>
#include <vector>

namespace convert {

struct ConvertOptions {
    bool help = false, version = false;
    std::string in, out;
    std::optional<Format> from, to;
    std::optional<double> scale;
    bool fit = false;
    bool ascii = false;
};

struct ConvertParse {
    std::optional<ConvertOptions> options;
    std::string error;
};

// `arguments` excludes the program name. Formats not given are taken from
// the files' extensions; exactly one side must be .msh.
ConvertParse parseConvertOptions(const std::vector<std::string>& arguments);

extern const char* const kConvertUsage;
extern const char* const kConvertHelp;

} // namespace convert
