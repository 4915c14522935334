/*
 * Pins down which texts the number parsers accept, what status a refused one gets and what value
 * comes out. Tables of cases fix the integer and float rules. The faster float scans are then held
 * against parseFloatWithFromChars, bit for bit, on chosen hard texts, on 200000 random decimals
 * and on the data fields of a generated mesh. The last test switches the C locale of the whole
 * process, so it sets "C" again on both of its ways out.
 */
#include "mesh/number_field.h"
#include "mesh_generator.h"
#include "support/mesh_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <fstream>
#include <random>
#include <sstream>
#include <cmath>
#include <limits>

using mesh::FieldStatus;

namespace {

struct IntCase {
    const char* text;
    FieldStatus status;
    // Compared only when status is Ok; the 0 in the refused rows means nothing.
    int value;
};

TEST(NumberField, Int16AcceptsOnlyWholeNumbersThatFit)
{
    // 32767 and -32768 are the last values that fit, and one step further is OutOfRange instead of
    // wrapping round. 1e3 equals 1000 but is still NotWhole, because an exponent is not a whole
    // number's spelling here. One leading plus is taken, but no second sign and no blank before
    // the number.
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
        // No row expects 99, so a parser that reports Ok without storing anything fails the
        // comparison below.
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
    // One more than 2147483647, the largest 32-bit value.
    EXPECT_EQ(mesh::parseInt32("2147483648", value), FieldStatus::OutOfRange);
}

struct FloatCase {
    const char* text;
    FieldStatus status;
    float value;
};

TEST(NumberField, FloatAcceptsFiniteSinglePrecisionDecimals)
{
    // Too small and too large part ways here: 1e-50 is below what a float can hold and is Ok as
    // zero, while 1e39 is above it and is OutOfRange. Words such as nan and inf get NotFinite, not
    // NotANumber.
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
            // -0.0f == 0.0f holds, so only the sign bit shows that -1e-400 kept its minus.
            EXPECT_EQ(std::signbit(value), std::signbit(c.value));
        }
    }
}

// The fast path must give exactly what std::from_chars gives, and fault alike.
void expectSameAsFromChars(const std::string& text)
{
    float fast = 0, reference = 0;
    const FieldStatus fastStatus = mesh::parseFloat(text, fast);
    const FieldStatus referenceStatus = mesh::parseFloatWithFromChars(text, reference);
    // A failed ASSERT leaves only this helper, so the caller's loop goes on to its next text.
    ASSERT_EQ(fastStatus, referenceStatus) << text;
    if (fastStatus == FieldStatus::Ok) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(fast), std::bit_cast<std::uint32_t>(reference)) << text;
    }
}

// The reader's scan of a field that a blank follows: where it takes the whole
// field, it must give what std::from_chars gives. Returns whether it took it.
bool terminatedScanAgrees(const std::string& text)
{
    const std::string line = text + ' ' + std::string(7, '9'); // digits after the end must not count
    float fast = 0, reference = 0;
    // The scan returns where it stopped. For "1.5" the line is "1.5 9999999", and only a stop at
    // offset 3 counts as taking the field. Stopping elsewhere is allowed, so false is no failure,
    // just a text left to the other path.
    if (mesh::scanTerminatedFloat(line.data(), fast) != line.data() + text.size())
        return false;
    EXPECT_EQ(mesh::parseFloatWithFromChars(text, reference), FieldStatus::Ok) << text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast), std::bit_cast<std::uint32_t>(reference)) << text;
    return true;
}

TEST(NumberField, FastFloatPathMatchesFromCharsBitForBit)
{
    // 16777216 is 2^24, above which a float can no longer hold every whole number: 16777217 lies
    // halfway between two floats and has to round the same way on both paths. Malformed entries
    // such as "--1" and "1.2.3" compare the statuses.
    const char* hard[] = {
        "16777216", "16777217", "16777215.5", "0.1", "0.3", "3.4028235e38", "1.17549435e-38", "1e-10", "1e10",
        "1e11", "9999999.9", "123456789", "1234567890", "0.000000001", "-0", "-0.0", "+0.0", "-.5", "+.5", ".",
        "5.", "1.e5", "1e+05", "1e-05", "1E5", "1e0005", "1e", "1e+", "--1", "+-1", "1.2.3", "00000000001",
        "0000000000.1", "8388608.5", "8388609", "0.30000001", "2.5e-3", "-9.4737", "495.42", "1e99999999999",
        "7e-10", "7e-11", "33554431e-10",
    };
    for (const char* text : hard) {
        expectSameAsFromChars(text);
        // The result is dropped because a refusal is fine here; the checks inside the call do the
        // work.
        terminatedScanAgrees(text);
    }

    // Decimals of every shape the fast path takes and some it refuses, from a fixed seed.
    std::mt19937_64 random(2024);
    int fastTaken = 0, terminatedTaken = 0;
    // The standard fixes the output of mt19937_64, and plain remainders add nothing that varies
    // between libraries, so each run tests the same texts.
    for (int i = 0; i < 200000; ++i) {
        std::string text = (random() % 3 == 0) ? "-" : "";
        // Zero to eight digits on either side of the point, so texts without a digit, such as "-"
        // or ".", come up too and must be refused alike.
        const int whole = static_cast<int>(random() % 9), fraction = static_cast<int>(random() % 9);
        for (int d = 0; d < whole; ++d)
            text += static_cast<char>('0' + random() % 10);
        if (random() % 4 != 0)
            text += '.';
        for (int d = 0; d < fraction; ++d)
            text += static_cast<char>('0' + random() % 10);
        if (random() % 5 == 0) {
            text += 'e';
            // Exponents run from -12 to 12.
            text += std::to_string(static_cast<int>(random() % 25) - 12);
        }
        expectSameAsFromChars(text);
        float ignored;
        fastTaken += mesh::scanPlainFloat(text.data(), text.data() + text.size(), ignored) == text.data() + text.size();
        terminatedTaken += terminatedScanAgrees(text);
    }
    // The comparisons reached the fast paths, not only the fallback.
    EXPECT_GT(fastTaken, 50000);
    EXPECT_GT(terminatedTaken, 50000);
}

TEST(NumberField, FastPathMatchesOnEveryCoordinateOfAGeneratedMesh)
{
    const TempMesh file("");
    meshgen::SurfaceShape shape;
    shape.triangles = 200000;
    meshgen::writeMesh(file.path(), shape);
    std::ifstream in(file.path());
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.starts_with("GEOM "))
            continue;
        std::istringstream fields(line);
        for (std::string field; fields >> field; ++checked)
            expectSameAsFromChars(field);
    }
    // A mesh file that could not be opened or came out empty would compare nothing and pass, so
    // the count has to show that fields were read.
    EXPECT_GT(checked, 500000);
}

TEST(NumberField, IgnoresTheUsersDecimalComma)
{
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
    const char* chosen = nullptr;
    // setlocale returns null for a locale that is not installed and then changes nothing.
    for (const char* name : locales)
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
            chosen = name;
            break;
        }
    if (!chosen) {
        // The loop may have left a locale active that it tried and passed over.
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    float value = 0;
    EXPECT_EQ(mesh::parseFloat("0.25", value), FieldStatus::Ok);
    EXPECT_EQ(value, 0.25f);
    EXPECT_EQ(mesh::parseFloat("0,25", value), FieldStatus::NotANumber);
    // The checks above are EXPECTs, which carry on after a failure, so this reset is still
    // reached.
    std::setlocale(LC_ALL, "C");
}

} // namespace
