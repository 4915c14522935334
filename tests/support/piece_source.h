// A source that hands out its bytes a few at a time, to reach every block
// boundary of a reader.
#pragma once

#include "mesh/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

// Pieces of the given sizes, round and round; fails once `failAt` bytes are
// out. Remembers the threads that read it.
class PieceSource : public mesh::ByteSource {
public:
    PieceSource(std::string_view bytes, std::vector<std::size_t> steps, std::size_t failAt = SIZE_MAX)
        : rest_(bytes), steps_(std::move(steps)), left_(failAt)
    {
    }
    std::size_t read(char* into, std::size_t size) override
    {
        readers.push_back(std::this_thread::get_id());
        if (left_ == 0)
            throw mesh::SourceError{"the disk went away"};
        const std::size_t n = std::min({size, steps_[next_++ % steps_.size()], rest_.size(), left_});
        std::copy_n(rest_.data(), n, into);
        rest_.remove_prefix(n);
        left_ -= n;
        return n;
    }
    std::vector<std::thread::id> readers;

private:
    std::string_view rest_;
    std::vector<std::size_t> steps_;
    std::size_t next_ = 0, left_;
};
