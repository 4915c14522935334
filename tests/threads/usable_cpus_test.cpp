/*
 * Checks how CPU limits become a number of usable CPUs and then a threading choice. Fixed quota
 * texts are tested as plain input and output, while the affinity tests compare the result with the
 * list the kernel reports in /proc. One test narrows the affinity of the running thread, so it
 * must put the old mask back before it ends.
 */
#include "render/mapped_drawing.h"
#include "threads/usable_cpus.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <fstream>
#include <string>

namespace {

// The CPUs the kernel lets this process run on, from its own report.
int allowedByTheKernel()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // rfind with position 0 matches only at the start of the line.
        if (line.rfind("Cpus_allowed_list:", 0) != 0)
            continue;
        int count = 0;
        // For "0-3,8" the range 0-3 adds 3 - 0 + 1 = 4 and the single 8 adds 1, giving 5. The
        // blank after the colon does no harm because stoi skips leading whitespace.
        std::size_t at = line.find(':') + 1;
        while (at < line.size()) {
            const std::size_t comma = std::min(line.find(',', at), line.size());
            const std::string range = line.substr(at, comma - at);
            const std::size_t dash = range.find('-');
            count += dash == std::string::npos ? 1 : std::stoi(range.substr(dash + 1)) - std::stoi(range.substr(0, dash)) + 1;
            // After the last range, comma equals the line size, so this steps past the end and
            // stops the loop.
            at = comma + 1;
        }
        return count;
    }
    return -1;
}

TEST(UsableCpus, QuotasAreWholeCpusRoundedDownAndAtLeastOne)
{
    // A quota of 199999 per 100000 still gives 1, and 1000 is raised to 1. A missing period, a
    // non-number or a zero period gives no limit at all.
    const struct {
        const char* text;
        std::optional<unsigned> cpus;
    } cases[] = {
        {"max 100000\n", std::nullopt}, {"100000 100000\n", 1u}, {"150000 100000\n", 1u}, {"199999 100000", 1u},
        {"200000 100000\n", 2u},        {"50000 100000\n", 1u},  {"1000 100000\n", 1u},   {"", std::nullopt},
        {"100000", std::nullopt},       {"x 100000", std::nullopt}, {"100000 0", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cpusOfCpuMax(c.text), c.cpus) << '"' << c.text << '"';
    EXPECT_EQ(cpusOfCfsQuota("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(cpusOfCfsQuota("250000\n", "100000\n"), 2u);
    EXPECT_EQ(cpusOfCfsQuota("20000\n", "100000\n"), 1u);
}

TEST(UsableCpus, OneAllowedCpuMeansOneThreadAndOnePart)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_LE(usableCpus(), static_cast<unsigned>(allowedByTheKernel()));
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Both results are taken while pinned and checked only after the mask is restored.
    const unsigned pinned = usableCpus();
    const Threading threading = defaultThreading(3);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(threading.threads, 0);
    EXPECT_FALSE(threading.split);
}

// The suite runs this under `taskset -c 0` too, where the whole process starts on one CPU.
TEST(UsableCpus, TheCpusTheProcessMayUseBoundItsThreads)
{
    const int allowed = allowedByTheKernel();
    ASSERT_GE(allowed, 1);
    EXPECT_LE(usableCpus(), static_cast<unsigned>(allowed));
    EXPECT_EQ(defaultThreading(3).split, usableCpus() > 1);
    if (allowed == 1) {
        EXPECT_EQ(usableCpus(), 1u);
        EXPECT_EQ(defaultThreading(1).threads, 0);
    }
}

} // namespace
