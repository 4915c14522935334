// tessaro-convert's command line, read into plain values.
#pragma once

#include "convert/formats.h"

#include <cstdint>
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
    // Limits on the import library's run; unset: the defaults for the file.
    std::optional<std::uint64_t> timeLimitSeconds;
    std::optional<std::uint64_t> memoryLimitMb;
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
