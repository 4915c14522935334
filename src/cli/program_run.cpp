/*
 * Ignores SIGXFSZ, so that a write past the file-size limit fails with EFBIG, and turns an
 * escaping std::bad_alloc into status 1.
 */
#include "cli/program_run.h"

#include <csignal>
#include <cstdio>
#include <new>

namespace cli {

int runWithinLimits(const char* program, const std::function<int()>& body)
{
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return body();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory; nothing was written.\n", program);
        return 1;
    }
}

} // namespace cli
