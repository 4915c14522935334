// tessaro-convert: OBJ, STL, PLY, OFF, glTF, 3MF and COLLADA to .msh, and
// .msh to OBJ, STL and PLY.

#include "cli/messages.h"
#include "cli/program_run.h"
#include "convert/convert_options.h"
#include "convert/convert_run.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

void mapLargeBlocks(); // large_blocks.cpp

namespace {

int run(int argc, char* argv[])
{
    const std::vector<std::string> words(argv + 1, argv + argc);
    const convert::ConvertParse parsed = convert::parseConvertOptions(words);
    // A parse that fails ends here with status 2, even when --help or --version was among the
    // words.
    if (!parsed.options) {
        std::fprintf(stderr, "tessaro-convert: %s\n%s\nTry 'tessaro-convert --help' for more.\n",
                     cli::printable(parsed.error).c_str(), convert::kConvertUsage);
        return 2;
    }
    if (parsed.options->help) {
        std::printf("%s\n%s", convert::kConvertUsage, convert::kConvertHelp);
        return 0;
    }
    if (parsed.options->version) {
        std::printf("tessaro-convert %s\n", TESSARO_VERSION);
        return 0;
    }
    // Messages go to stderr, so that is the stream asked whether it is a terminal; standard output
    // may be redirected without changing the answer.
    return convert::runConvert(*parsed.options, stderr, ::isatty(STDERR_FILENO) != 0);
}

} // namespace

int main(int argc, char* argv[])
{
    // The thresholds govern only later allocations, so they are set before run builds its first
    // vector and before any mesh is read.
    mapLargeBlocks();
    return cli::runWithinLimits("tessaro-convert", [&] { return run(argc, argv); });
}
