// How many CPUs this process may really run on: the affinity mask it was
// started with (taskset, a container's cpuset) and its cgroup's CPU quota
// (a container limited to 1.5 CPUs gets one). The machine's core count says
// neither, and two threads on one allowed core only slow each other down.
#pragma once

#include <optional>
#include <string_view>

// At least 1.
unsigned usableCpus();

// The whole CPUs a cgroup v2 `cpu.max` text allows ("150000 100000" gives 1,
// at least 1), or nothing for "max" or a text it cannot read.
std::optional<unsigned> cpusOfCpuMax(std::string_view text);
// The same for cgroup v1's quota and period (a quota of -1 means none).
std::optional<unsigned> cpusOfCfsQuota(std::string_view quota, std::string_view period);
