// One conversion from start to end, as tessaro-convert runs it.
#pragma once

#include "convert/convert_options.h"

#include <cstdio>

namespace convert {

// Messages go to `err`; a progress bar too when `terminal` says it is one.
// Returns the exit status: 0 done, 1 failed (nothing written in place of OUT).
int runConvert(const ConvertOptions& options, std::FILE* err, bool terminal);

// 12345678 as "12,345,678".
std::string withThousands(std::size_t n);

} // namespace convert
