/*
 * Takes the CPU count from the affinity mask and lowers it to the tightest cgroup quota found. The
 * quota search reads the process's cgroup membership, then walks from that folder up to the
 * mount's root, trying cgroup v2 and v1 file layouts. Files that are absent or unreadable count as
 * no limit, so the affinity count stands when no quota can be read.
 */
#include "threads/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::optional<long long> wholeNumber(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number in range: "max", an empty text and an overflowing value all
    // give nothing, while "-1" parses and is turned down by cpusOfQuota.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<unsigned> cpusOfQuota(std::optional<long long> quota, std::optional<long long> period)
{
    if (!quota || !period || *quota <= 0 || *period <= 0)
        return std::nullopt;
    // Rounds down but not to zero: 50000 of 100000 gives 1, and 250000 of 100000 gives 2. The cap
    // below keeps the cast to unsigned from wrapping.
    const long long whole = std::max(1LL, *quota / *period);
    return static_cast<unsigned>(std::min<long long>(whole, 1 << 20));
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    // A file that cannot be opened yields an empty text, which the parsers read as no quota.
    text << in.rdbuf();
    return text.str();
}

// The tightest quota on the way from the process's cgroup up to the root of
// what is mounted: a parent's limit binds its children too.
std::optional<unsigned> cgroupQuota()
{
    std::optional<unsigned> tightest;
    const auto take = [&](std::optional<unsigned> cpus) {
        if (cpus && (!tightest || *cpus < *tightest))
            tightest = cpus;
    };
    std::istringstream lines(fileText("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        // "ID:CONTROLLERS:PATH"; cgroup v2 has ID 0 and no controllers.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        std::istringstream names(controllers);
        bool cpu = false;
        // Compares whole names, so "cpu,cpuacct" matches but "cpuset" alone does not.
        for (std::string name; std::getline(names, name, ',');)
            cpu = cpu || name == "cpu";
        if (!v2 && !cpu)
            continue;
        for (;;) {
            if (v2) {
                // Both places are tried because v2 may be mounted alone or beside v1; the one not
                // in use adds nothing.
                for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
                    take(cpusOfCpuMax(fileText(std::string(root) + path + "/cpu.max")));
            } else {
                for (const char* root : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
                    const std::string folder = std::string(root) + path;
                    take(cpusOfCfsQuota(fileText(folder + "/cpu.cfs_quota_us"),
                                        fileText(folder + "/cpu.cfs_period_us")));
                }
            }
            // Tested after reading, so the root's own limit is looked at too: "/a/b" is followed
            // by "/a" and then the empty path, which ends the walk.
            if (path.empty() || path == "/")
                break;
            path.resize(path.rfind('/'));
        }
    }
    return tightest;
}

} // namespace

std::optional<unsigned> cpusOfCpuMax(std::string_view text)
{
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    // The period may still carry the file's final newline, which wholeNumber strips.
    return cpusOfQuota(wholeNumber(text.substr(0, blank)), wholeNumber(text.substr(blank + 1)));
}

std::optional<unsigned> cpusOfCfsQuota(std::string_view quota, std::string_view period)
{
    return cpusOfQuota(wholeNumber(quota), wholeNumber(period));
}

unsigned usableCpus()
{
    unsigned cpus = 1;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0)
        cpus = std::max(1, CPU_COUNT(&mask));
    else // more CPUs than the mask holds
        cpus = std::max(1u, std::thread::hardware_concurrency());
    // A quota can only lower the count: 8 allowed CPUs with a quota of 1 give 1, while 2 allowed
    // with a quota of 4 stay at 2.
    if (const std::optional<unsigned> quota = cgroupQuota())
        cpus = std::min(cpus, *quota);
    return std::max(1u, cpus);
}
