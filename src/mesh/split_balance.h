// Where a file read in two parts is cut, learnt from the last joined reads of
// the same file, so that both parts end together. Halves of a file seldom cost
// the same: one half may lie off the picture, or draw longer segments, and a
// cut at the middle leaves the faster thread waiting. The cut never changes
// what a read delivers, only how long it takes.
#pragma once

#include <cstdint>
#include <string>

namespace mesh {

class SplitBalance {
public:
    // How much of the file the first part should read: a half until reads of
    // this file have been timed.
    double firstShare(const std::string& file, std::uint64_t size) const;
    // A joined read of `file` cut after `share` of it: the first part took
    // `firstMs` to reach the cut, the later part `laterMs` to read the rest.
    void learn(const std::string& file, std::uint64_t size, double share, double firstMs, double laterMs);

    // The cut stays away from the file's ends, where one part would do all.
    static constexpr double kLeast = 0.25, kMost = 0.75;

private:
    std::string file_;
    std::uint64_t size_ = 0;
    double share_ = 0.5;
};

} // namespace mesh
