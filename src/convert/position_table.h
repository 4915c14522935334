// Positions known by the bits of their three coordinates: open addressing
// over 32-bit numbers, no node per position, so tens of millions fit in flat
// arrays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace convert {

using PositionKey = std::array<std::uint32_t, 3>;

// A float's bits, as they are: +0 and -0 differ.
inline PositionKey positionKey(float x, float y, float z)
{
    PositionKey key;
    std::memcpy(&key[0], &x, 4);
    std::memcpy(&key[1], &y, 4);
    std::memcpy(&key[2], &z, 4);
    return key;
}

// Values a step apart land far apart.
inline std::size_t positionHash(const PositionKey& k)
{
    std::uint64_t h = k[0] * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ (k[1] * 0xBF58476D1CE4E5B9ull);
    h ^= (h >> 31) ^ (k[2] * 0x94D049BB133111EBull);
    return static_cast<std::size_t>(h ^ (h >> 32));
}

// Slots of numbers, each standing for a key that `keyAt(number)` gives back:
// linear probing, never more than half full.
class NumberSlots {
public:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    // Room for `expected` numbers before the slots grow; none in them.
    explicit NumberSlots(std::size_t expected = 0)
    {
        std::size_t capacity = 16;
        while (capacity < 2 * expected)
            capacity *= 2;
        slots_.assign(capacity, kEmpty);
    }

    // The number whose key is `key` (its hash given), or kEmpty; where it
    // would go is kept for put().
    template <typename KeyAt> std::uint32_t find(const PositionKey& key, std::size_t hash, const KeyAt& keyAt)
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (slots_[at] != kEmpty && !same(keyAt(slots_[at]), key))
            at = (at + 1) & mask;
        free_ = at;
        return slots_[at];
    }

    // Starts fetching the slot where a key of this hash is looked for first.
    void prefetch(std::size_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

    // Puts `number` for the key find() just missed.
    template <typename KeyAt> void put(std::uint32_t number, const PositionKey& key, std::size_t hash, const KeyAt& keyAt)
    {
        if (2 * (used_ + 1) > slots_.size()) {
            grow(keyAt);
            find(key, hash, keyAt);
        }
        slots_[free_] = number;
        ++used_;
    }

private:
    // Word by word: the array's own comparison is a call of memcmp.
    static bool same(const PositionKey& a, const PositionKey& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

    template <typename KeyAt> void grow(const KeyAt& keyAt)
    {
        std::vector<std::uint32_t> old(2 * slots_.size(), kEmpty);
        slots_.swap(old);
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint32_t number : old)
            if (number != kEmpty) {
                std::size_t at = positionHash(keyAt(number)) & mask;
                while (slots_[at] != kEmpty)
                    at = (at + 1) & mask;
                slots_[at] = number;
            }
    }

    std::vector<std::uint32_t> slots_;
    std::size_t used_ = 0;
    std::size_t free_ = 0;
};

// Each position numbered in the order it was first put.
class PositionTable {
public:
    using Key = PositionKey;

    // Room for `expected` positions before the table grows.
    explicit PositionTable(std::size_t expected = 0) { reset(expected); }

    // Forgets every position.
    void reset(std::size_t expected = 0)
    {
        slots_ = NumberSlots(expected);
        keys_.clear();
        keys_.reserve(expected);
    }

    // The number of `key`, and whether it was put just now.
    std::pair<std::uint32_t, bool> insert(const Key& key)
    {
        const std::size_t hash = positionHash(key);
        if (const std::uint32_t number = slots_.find(key, hash, keyAt()); number != NumberSlots::kEmpty)
            return {number, false};
        const auto number = static_cast<std::uint32_t>(keys_.size());
        keys_.push_back(key);
        slots_.put(number, key, hash, keyAt());
        return {number, true};
    }

    std::optional<std::uint32_t> find(const Key& key)
    {
        const std::uint32_t number = slots_.find(key, positionHash(key), keyAt());
        return number == NumberSlots::kEmpty ? std::nullopt : std::optional<std::uint32_t>(number);
    }

    std::size_t size() const { return keys_.size(); }
    static Key keyOf(float x, float y, float z) { return positionKey(x, y, z); }

private:
    struct KeyAt {
        const std::vector<Key>* keys;
        const Key& operator()(std::uint32_t number) const { return (*keys)[number]; }
    };
    KeyAt keyAt() const { return {&keys_}; }

    NumberSlots slots_;
    std::vector<Key> keys_;
};

} // namespace convert
