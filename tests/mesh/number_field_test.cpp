#include "mesh/number_field.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using mesh::FieldStatus;

namespace {

struct IntCase {
    const char* text;
    FieldStatus status;
    int value;
};

TEST(NumberField, Int16AcceptsOnlyWholeNumbersThatFit)
{
    const IntCase cases[] = {
        {"0", FieldStatus::Ok, 0},           {"-3", FieldStatus::Ok, -3},
        {"+12", FieldStatus::Ok, 12},        {"32767", FieldStatus::Ok, 32767},
        {"-32768", FieldStatus::Ok, -32768}, {"32768", FieldStatus::OutOfRange, 0},
        {"-32769", FieldStatus::OutOfRange, 0}, {"2.5", FieldStatus::NotWhole, 0},
        {"1e3", FieldStatus::NotWhole, 0},   {"", FieldStatus::Empty, 0},
        {"12a", FieldStatus::NotANumber, 0}, {"0x10", FieldStatus::NotANumber, 0},
        {"+-5", FieldStatus::NotANumber, 0}, {" 5", FieldStatus::NotANumber, 0},
        {"+", FieldStatus::NotANumber, 0},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::int16_t value = 99;
        EXPECT_EQ(mesh::parseInt16(c.text, value), c.status);
        if (c.status == FieldStatus::Ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(NumberField, Int32ReachesTwoBillion)
{
    std::int32_t value = 0;
    EXPECT_EQ(mesh::parseInt32("40000", value), FieldStatus::Ok);
    EXPECT_EQ(value, 40000);
    EXPECT_EQ(mesh::parseInt32("2147483647", value), FieldStatus::Ok);
    EXPECT_EQ(value, 2147483647);
    EXPECT_EQ(mesh::parseInt32("2147483648", value), FieldStatus::OutOfRange);
}

struct FloatCase {
    const char* text;
    FieldStatus status;
    float value;
};

TEST(NumberField, FloatAcceptsFiniteSinglePrecisionDecimals)
{
    const FloatCase cases[] = {
        {"0.25", FieldStatus::Ok, 0.25f},   {"-3", FieldStatus::Ok, -3.0f},
        {"+5", FieldStatus::Ok, 5.0f},      {".5", FieldStatus::Ok, 0.5f},
        {"1.", FieldStatus::Ok, 1.0f},      {"1e3", FieldStatus::Ok, 1000.0f},
        {"2.5E-2", FieldStatus::Ok, 0.025f}, {"1e-50", FieldStatus::Ok, 0.0f},
        {"-1e-400", FieldStatus::Ok, -0.0f}, {"3.4e38", FieldStatus::Ok, 3.4e38f},
        {"1e39", FieldStatus::OutOfRange, 0}, {"-1e39", FieldStatus::OutOfRange, 0},
        {"1e999", FieldStatus::OutOfRange, 0}, {"nan", FieldStatus::NotFinite, 0},
        {"inf", FieldStatus::NotFinite, 0}, {"-infinity", FieldStatus::NotFinite, 0},
        {"1,5", FieldStatus::NotANumber, 0}, {"0x10", FieldStatus::NotANumber, 0},
        {"1e", FieldStatus::NotANumber, 0}, {"", FieldStatus::Empty, 0},
        {"1.5x", FieldStatus::NotANumber, 0}, {"\t1", FieldStatus::NotANumber, 0},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.text);
        float value = 99;
        EXPECT_EQ(mesh::parseFloat(c.text, value), c.status);
        if (c.status == FieldStatus::Ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(std::signbit(value), std::signbit(c.value));
        }
    }
}

TEST(NumberField, IgnoresTheUsersDecimalComma)
{
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : locales)
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
            chosen = name;
            break;
        }
    if (!chosen) {
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    float value = 0;
    EXPECT_EQ(mesh::parseFloat("0.25", value), FieldStatus::Ok);
    EXPECT_EQ(value, 0.25f);
    EXPECT_EQ(mesh::parseFloat("0,25", value), FieldStatus::NotANumber);
    std::setlocale(LC_ALL, "C");
}

} // namespace
