#include "mesh/split_balance.h"

#include <algorithm>

namespace mesh {

double SplitBalance::firstShare(const std::string& file, std::uint64_t size) const
{
    return file == file_ && size == size_ ? share_ : 0.5;
}

void SplitBalance::learn(const std::string& file, std::uint64_t size, double share, double firstMs, double laterMs)
{
    if (file != file_ || size != size_) {
        file_ = file;
        size_ = size;
        share_ = 0.5;
    }
    if (!(firstMs > 0) || !(laterMs > 0) || !(share > 0 && share < 1))
        return;
    // The share at which both parts, at the pace each had, would have ended together.
    const double firstPace = share / firstMs, laterPace = (1 - share) / laterMs;
    const double even = firstPace / (firstPace + laterPace);
    // Half way there: one read's timing is noisy.
    share_ = std::clamp(share + (even - share) / 2, kLeast, kMost);
}

} // namespace mesh
