// Values by vertex-table entry that take memory only as far as entries are
// written: an entry never written reads as the value given for it, so a
// small file's drawing faults in no pages for the whole table.
#pragma once

#include <cstddef>
#include <vector>

template <typename T> class EntryTable {
public:
    explicit EntryTable(const T& unwritten) : unwritten_(unwritten) {}
    void set(std::size_t entry, const T& value)
    {
        if (entry >= values_.size()) [[unlikely]]
            values_.resize(entry + 1, unwritten_);
        values_[entry] = value;
    }
    const T& operator[](std::size_t entry) const { return entry < values_.size() ? values_[entry] : unwritten_; }

private:
    std::vector<T> values_;
    T unwritten_;
};
