#include "convert/position_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

using convert::PositionTable;

// Against an ordered map, over keys that share words (neighbours along each
// axis, +0 and -0) and far more keys than the table first has room for.
TEST(PositionTable, NumbersEachPositionOnceInTheOrderFirstPut)
{
    std::mt19937 random(7);
    std::vector<PositionTable::Key> pool;
    for (int i = 0; i < 40000; ++i) {
        const std::uint32_t x = random() % 64, y = random() % 64, z = random();
        pool.push_back({x, y, z});
        pool.push_back({x, y, z ^ 1});         // one bit apart
        pool.push_back({y, x, z});             // the same words elsewhere
    }
    pool.push_back(PositionTable::keyOf(0.0f, 1.0f, 2.0f));
    pool.push_back(PositionTable::keyOf(-0.0f, 1.0f, 2.0f)); // another position to the table

    PositionTable table(16);
    std::map<PositionTable::Key, std::uint32_t> reference;
    for (int i = 0; i < 300000; ++i) {
        const PositionTable::Key& key = pool[i < int(pool.size()) ? i : random() % pool.size()];
        const auto [number, added] = table.insert(key);
        const auto [at, fresh] = reference.try_emplace(key, static_cast<std::uint32_t>(reference.size()));
        ASSERT_EQ(added, fresh) << "put " << i;
        ASSERT_EQ(number, at->second) << "put " << i;
    }
    EXPECT_EQ(table.size(), reference.size());
    for (const auto& [key, number] : reference)
        ASSERT_EQ(table.find(key), std::optional<std::uint32_t>(number));
    EXPECT_EQ(table.find({1000, 1000, 1000}), std::nullopt);
    EXPECT_NE(table.find(PositionTable::keyOf(0.0f, 1.0f, 2.0f)),
              table.find(PositionTable::keyOf(-0.0f, 1.0f, 2.0f)));

    table.reset(4);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(pool[0]), std::nullopt);
    EXPECT_EQ(table.insert(pool[1]), std::make_pair(std::uint32_t{0}, true));
}

} // namespace
