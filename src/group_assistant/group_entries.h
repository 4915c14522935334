// The group list's entries: one compact text store instead of an object per
// entry, each entry cut to a bounded length, and a ceiling on their number,
// so a file of millions of headers (or of megabyte-long ones) lists in
// bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Characters of a header an entry shows; plenty to recognise it.
constexpr std::size_t kEntryChars = 1000;
// At most about 4 KB an entry (kEntryChars, each spelled in at most four
// bytes), so the list never needs much more than 200 MB.
constexpr std::size_t kMaxGroupEntries = 50000;

// "ordinal:header" as the list shows it: control characters other than the
// tab spelled out as the fault messages spell them ("\x07"), the characters
// that reorder text (bidirectional overrides, embeddings, isolates and marks)
// spelled as "\u202E" so they cannot rearrange what an entry shows, bytes that
// are no UTF-8 as "\xNN", and text past kEntryChars characters cut with "...".
std::string groupEntryText(std::int64_t ordinal, std::string_view header);

std::string groupCeilingMessage(std::size_t ceiling);

class GroupEntries {
public:
    explicit GroupEntries(std::size_t ceiling = kMaxGroupEntries) : ceiling_(ceiling) {}

    // Keeps the entry while under the ceiling; counts it either way.
    void add(std::int64_t ordinal, std::string_view header);
    std::size_t size() const { return offsets_.size(); }
    std::string_view text(std::size_t i) const;
    // More headers were met than the ceiling lets the list keep.
    bool overCeiling() const { return seen_ > ceiling_; }
    std::size_t ceiling() const { return ceiling_; }

private:
    std::size_t ceiling_;
    std::size_t seen_ = 0;
    std::string store_;
    std::vector<std::size_t> offsets_; // where each entry begins; it ends where the next begins
};
