/*
 * Checks how a group header becomes one line of the list, and how many such lines are kept. The
 * text tests pass raw headers to groupEntryText and compare whole strings, so the number, the
 * spelled-out bytes and the cut are checked together. The last test fills a GroupEntries to its
 * ceiling and then one past it.
 */
#include "group_assistant/group_entries.h"

#include <gtest/gtest.h>

namespace {

TEST(GroupEntries, TextShowsWhatCouldHideOrReorder)
{
    // The header with a zero byte gives its length, 11, since a string_view made from the bare
    // literal would end at the zero. The literal with \x07 is split, or the b would count as
    // another hex digit. In the last case C3 lacks its second byte and ED A0 80 encodes a
    // surrogate, so those bytes are spelled one by one.
    const struct {
        std::string_view header;
        std::string shown;
    } cases[] = {
        {"GEOM 3 1;wheel", "7:GEOM 3 1;wheel"},
        {"GEOM 3 1\tname; more", "7:GEOM 3 1\tname; more"},       // tabs separate fields: kept
        {"GEOM 3 1;a\x07" "b\x7F", "7:GEOM 3 1;a\\x07b\\x7F"},    // as the fault messages spell them
        {std::string_view("GEOM 3 1;\0x", 11), "7:GEOM 3 1;\\x00x"},
        {"GEOM 3 1;h\xC3\xBCll\xC3\xA9", "7:GEOM 3 1;h\xC3\xBCll\xC3\xA9"}, // UTF-8 as it is
        {"GEOM 1 0;\xE2\x80\xAEtxt.exe", "7:GEOM 1 0;\\u202Etxt.exe"},      // right-to-left override
        {"GEOM 1 0;\xE2\x81\xA7x\xE2\x81\xA9\xE2\x80\x8F", "7:GEOM 1 0;\\u2067x\\u2069\\u200F"},
        {"GEOM 1 0;\xFF\xC3(\xED\xA0\x80", "7:GEOM 1 0;\\xFF\\xC3(\\xED\\xA0\\x80"}, // no UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(groupEntryText(7, c.header), c.shown);
}

// Both ends of every range that is spelled out, and the characters just
// outside them, which are shown as they are.
TEST(GroupEntries, SpellsEachRangeToItsEnds)
{
    const auto utf8 = [](char32_t c) {
        std::string s;
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // 0x202E gives E2 80 AE. Three bytes are enough, as the largest code below is 0x206A.
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
        return s;
    };
    const struct {
        char32_t code;
        const char* spelled; // nullptr: shown as it is
    } cases[] = {
        {0x00, "\\x00"},   {0x08, "\\x08"},   {0x09, nullptr},     {0x0A, "\\x0A"},   {0x1F, "\\x1F"},
        {0x20, nullptr},    {0x7E, nullptr},    {0x7F, "\\x7F"},   {0x061B, nullptr},   {0x061C, "\\u061C"},
        {0x061D, nullptr},  {0x200D, nullptr},  {0x200E, "\\u200E"}, {0x200F, "\\u200F"}, {0x2010, nullptr},
        {0x2029, nullptr},  {0x202A, "\\u202A"}, {0x202C, "\\u202C"}, {0x202E, "\\u202E"}, {0x202F, nullptr},
        {0x2065, nullptr},  {0x2066, "\\u2066"}, {0x2069, "\\u2069"}, {0x206A, nullptr},
    };
    for (const auto& c : cases) {
        const std::string character = utf8(c.code);
        // The angle brackets show that the character's neighbours survive.
        const std::string expected = "3:GEOM 1 0;<" + (c.spelled ? std::string(c.spelled) : character) + ">";
        EXPECT_EQ(groupEntryText(3, "GEOM 1 0;<" + character + ">"), expected) << std::hex << std::uint32_t(c.code);
    }
}

TEST(GroupEntries, LongHeadersAreCutAfterWholeCharacters)
{
    const std::string ascii(5000, 'a');
    EXPECT_EQ(groupEntryText(0, ascii), "0:" + std::string(kEntryChars, 'a') + "...");
    // A header of exactly the limit is shown whole, without the dots.
    EXPECT_EQ(groupEntryText(0, ascii.substr(0, kEntryChars)), "0:" + std::string(kEntryChars, 'a'));
    std::string wide;
    for (int i = 0; i < 1500; ++i)
        wide += "\xC3\xA9";
    const std::string shown = groupEntryText(0, wide);
    // The limit counts characters, not bytes: with two bytes to each, twice as many bytes remain.
    EXPECT_EQ(shown, "0:" + wide.substr(0, 2 * kEntryChars) + "...");
}

TEST(GroupEntries, KeepsEntriesUpToTheCeiling)
{
    GroupEntries entries(3);
    for (int i = 0; i < 3; ++i)
        entries.add(i, "GEOM 0 0;g" + std::to_string(i));
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries.overCeiling());
    EXPECT_EQ(entries.text(0), "0:GEOM 0 0;g0");
    EXPECT_EQ(entries.text(2), "2:GEOM 0 0;g2");
    // Three entries fill the list without passing the ceiling; the fourth is dropped and only sets
    // the flag.
    entries.add(3, "GEOM 0 0;g3");
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries.overCeiling());
    EXPECT_EQ(groupCeilingMessage(3), "The file has more than 3 groups; the list shows the first 3.");
}

} // namespace
