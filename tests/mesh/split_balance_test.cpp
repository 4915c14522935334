/*
 * Checks how the first part's share of a file is learnt from the times both parts took, and that
 * it is kept for one file name and size at a time.
 */
#include "mesh/split_balance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SplitBalance, MovesTheCutHalfWayToWhereBothPartsEndTogether)
{
    // In the second row each half took 90 and 10 ms, so the first part is nine times slower and
    // both would end together at a share of 0.1. Half way there from 0.5 is 0.3. Times of zero or
    // NAN, or a cut at the very end, give 0.5.
    const struct {
        const char* name;
        double share, firstMs, laterMs, next;
    } cases[] = {
        {"even parts stay", 0.5, 10, 10, 0.5},
        {"a slow first part gets less", 0.5, 90, 10, 0.3},
        {"a slow later part gets less", 0.5, 10, 90, 0.7},
        {"from an uneven cut", 0.4, 10, 15, 0.45},
        {"never below a quarter", 0.3, 1000, 1, 0.25},
        {"never above three quarters", 0.7, 1, 1000, 0.75},
        {"no time measured", 0.5, 0, 10, 0.5},
        {"no number", 0.5, NAN, 10, 0.5},
        {"a cut at the end", 1.0, 10, 10, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mesh::SplitBalance balance;
        balance.learn("a.msh", 1000, c.share, c.firstMs, c.laterMs);
        EXPECT_NEAR(balance.firstShare("a.msh", 1000), c.next, 1e-12);
    }
}

TEST(SplitBalance, WhatItLearntHoldsForThatFileAsItIs)
{
    mesh::SplitBalance balance;
    EXPECT_EQ(balance.firstShare("a.msh", 1000), 0.5);
    balance.learn("a.msh", 1000, 0.5, 90, 10);
    balance.learn("a.msh", 1000, 0.3, 20, 20); // both ended together: it stays
    EXPECT_NEAR(balance.firstShare("a.msh", 1000), 0.3, 1e-12);
    EXPECT_EQ(balance.firstShare("b.msh", 1000), 0.5);
    EXPECT_EQ(balance.firstShare("a.msh", 1001), 0.5) << "the file changed";
    balance.learn("b.msh", 1000, 0.5, 10, 10);
    EXPECT_EQ(balance.firstShare("a.msh", 1000), 0.5) << "it keeps one file";
}

} // namespace
