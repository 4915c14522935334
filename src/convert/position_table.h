// Positions known by the bits of their three coordinates, each numbered in
// the order it was first put: open addressing over those numbers, no node
// per position, so tens of millions fit in two flat arrays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace convert {

class PositionTable {
public:
    using Key = std::array<std::uint32_t, 3>;

    // Room for `expected` positions before the table grows.
    explicit PositionTable(std::size_t expected = 0) { reset(expected); }

    // Forgets every position.
    void reset(std::size_t expected = 0)
    {
        std::size_t capacity = 16;
        while (capacity < 2 * expected)
            capacity *= 2;
        slots_.assign(capacity, kEmpty);
        keys_.clear();
        keys_.reserve(expected);
    }

    // The number of `key`, and whether it was put just now.
    std::pair<std::uint32_t, bool> insert(const Key& key)
    {
        std::size_t at = slotOf(key);
        if (slots_[at] != kEmpty)
            return {slots_[at], false};
        if (2 * (keys_.size() + 1) > slots_.size()) {
            grow();
            at = slotOf(key);
        }
        const auto number = static_cast<std::uint32_t>(keys_.size());
        slots_[at] = number;
        keys_.push_back(key);
        return {number, true};
    }

    std::optional<std::uint32_t> find(const Key& key) const
    {
        const std::uint32_t number = slots_[slotOf(key)];
        return number == kEmpty ? std::nullopt : std::optional<std::uint32_t>(number);
    }

    std::size_t size() const { return keys_.size(); }
    // Hands the memory back.
    void release()
    {
        std::vector<std::uint32_t>().swap(slots_);
        std::vector<Key>().swap(keys_);
    }

    // A float's bits, as they are: +0 and -0 differ.
    static Key keyOf(float x, float y, float z)
    {
        Key key;
        std::memcpy(&key[0], &x, 4);
        std::memcpy(&key[1], &y, 4);
        std::memcpy(&key[2], &z, 4);
        return key;
    }

    // Values a step apart land far apart.
    static std::size_t hash(const Key& k)
    {
        std::uint64_t h = k[0] * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) ^ (k[1] * 0xBF58476D1CE4E5B9ull);
        h ^= (h >> 31) ^ (k[2] * 0x94D049BB133111EBull);
        return static_cast<std::size_t>(h ^ (h >> 32));
    }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    // Word by word: the array's own comparison is a call of memcmp.
    static bool same(const Key& a, const Key& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

    // The slot that holds `key`, or the empty one where it would go.
    std::size_t slotOf(const Key& key) const
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash(key) & mask;
        while (slots_[at] != kEmpty && !same(keys_[slots_[at]], key))
            at = (at + 1) & mask;
        return at;
    }

    void grow()
    {
        std::vector<std::uint32_t> old(2 * slots_.size(), kEmpty);
        slots_.swap(old);
        const std::size_t mask = slots_.size() - 1;
        for (std::uint32_t number = 0; number < keys_.size(); ++number) {
            std::size_t at = hash(keys_[number]) & mask;
            while (slots_[at] != kEmpty)
                at = (at + 1) & mask;
            slots_[at] = number;
        }
    }

    std::vector<std::uint32_t> slots_;
    std::vector<Key> keys_;
};

} // namespace convert
