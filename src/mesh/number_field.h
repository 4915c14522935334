// Conversion of one field of a mesh file to a number.
//
// Always the C locale: a point is the decimal separator whatever the user's
// settings. A field is the text between its separators and nothing else; a
// blank, a trailing character or an empty field makes it no number.
//
// One grammar, several scanners. What a number is, is defined once: by
// parseInt16/parseInt32 and parseFloat below, which accept every spelling and
// name every fault (std::from_chars underneath, behind a check of the field's
// characters). The others are fast paths for the reader's hot loops; each
// handles only plain spellings and answers "not mine" for anything else, so a
// field they do not take always goes to the full rules:
// - scanPlainInt: vertex and triangle numbers in general items;
// - scanPlainFloat: coordinates within a known end;
// - scanTerminatedFloat: coordinates of whole lines, with no bound to check,
//   also straight from the line reader's buffer;
// - the triangle loops in mesh_reader.cpp: "a b c" of up to five digits each,
//   in an item or straight from the buffer.
// None may ever give a value the full rules would not. Kept so by
// NumberField.FastFloatPathMatchesFromCharsBitForBit (every float path against
// std::from_chars over a table of hard cases and 200,000 random spellings),
// NumberField.FastPathMatchesOnEveryCoordinateOfAGeneratedMesh, and
// MeshReader.TriangleNumbersReadAsTheGeneralRulesReadThem (the triangle loop
// against parseInt16, through the reader).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace mesh {

enum class FieldStatus {
    Ok,
    Empty,       // nothing between two separators
    NotANumber,  // not a decimal number at all, or with text after it
    NotWhole,    // a number with a fraction or exponent where a whole one is needed
    OutOfRange,  // a number too large for its width
    NotFinite,   // "nan", "inf" and the like
};

// Whole decimal numbers with an optional sign ("-3", "+12").
FieldStatus parseInt16(std::string_view text, std::int16_t& value);
FieldStatus parseInt32(std::string_view text, std::int32_t& value);

// Decimal numbers with optional sign, fraction and exponent that are finite in
// single precision. A magnitude too small for a float reads as the float it
// rounds to (0 or a subnormal); one too large is OutOfRange.
FieldStatus parseFloat(std::string_view text, float& value);

// The same rules through std::from_chars alone: the reference that
// parseFloat's fast path must match bit for bit.
FieldStatus parseFloatWithFromChars(std::string_view text, float& value);

// The fast paths, inline for the reader's hot loop. Each reads a number from
// the front of [p, end) and returns where it stopped, or null when the text is
// not of the plain form it handles; the caller then splits the field and uses
// the functions above, which give the same value or name the fault.

// [+-]digits, at most 9 digits.
inline const char* scanPlainInt(const char* p, const char* end, std::int32_t& value)
{
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    const char* first = p;
    std::int32_t magnitude = 0;
    while (p < end && static_cast<unsigned char>(*p) - unsigned{'0'} <= 9 && p - first < 9)
        magnitude = magnitude * 10 + (*p++ - '0');
    if (p == first || (p < end && static_cast<unsigned char>(*p) - unsigned{'0'} <= 9))
        return nullptr;
    value = negative ? -magnitude : magnitude;
    return p;
}

// Decimals whose digits make an integer of at most 2^24 with a power of ten
// within 10: both are exact floats, so one float operation rounds exactly as
// std::from_chars does.
inline const char* scanPlainFloat(const char* p, const char* end, float& value)
{
    constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    // Too many digits wrap the mantissa around; the digit count refuses those below.
    std::uint32_t mantissa = 0;
    const char* const first = p;
    for (unsigned digit; p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
        mantissa = mantissa * 10 + digit;
    int digits = static_cast<int>(p - first), exponent = 0;
    if (p < end && *p == '.') {
        const char* const fraction = ++p;
        for (unsigned digit; p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
            mantissa = mantissa * 10 + digit;
        exponent = -static_cast<int>(p - fraction);
        digits -= exponent;
    }
    if (digits == 0 || digits > 9)
        return nullptr;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativePower = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        const char* const powerFirst = p;
        unsigned power = 0; // may wrap on absurd lengths, which are refused below
        for (unsigned digit; p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
            power = power * 10 + digit;
        if (p == powerFirst || p - powerFirst > 3)
            return nullptr;
        exponent += negativePower ? -static_cast<int>(power) : static_cast<int>(power);
    }
    if (mantissa > (1u << 24) || exponent < -10 || exponent > 10)
        return nullptr;
    const float magnitude = exponent < 0 ? static_cast<float>(mantissa) / kPowers[-exponent]
                                         : static_cast<float>(mantissa) * kPowers[exponent];
    value = negative ? -magnitude : magnitude;
    return p;
}

// As scanPlainFloat, without an exponent, for text that a byte other than a
// digit or a point follows (a blank, a line end, a NUL): the scan needs no
// bound, and only the caller checks that it stopped inside the text. The
// fraction is taken 8 bytes at a time, so the 7 bytes after that following
// byte must be readable too (whatever they hold).
inline const char* scanTerminatedFloat(const char* p, float& value)
{
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Too many digits wrap the mantissa around; the digit count refuses those below.
    std::uint32_t mantissa = 0;
    const char* const first = p;
    for (unsigned digit; (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
        mantissa = mantissa * 10 + digit;
    int digits = static_cast<int>(p - first), fractionDigits = 0;
    if (*p == '.') {
        // Fractions vary in length from number to number, so a loop over them
        // ends where the processor guessed wrong: their end is taken from a
        // mask of 8 bytes instead, and their digits converted together.
        ++p;
        std::uint64_t bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        // A byte below '0' borrows from the bytes above it, never from a digit
        // before it, so everything up to the first non-digit is exact.
        const std::uint64_t values = bytes - 0x3030303030303030u;
        const std::uint64_t nonDigits = ((values + 0x7676767676767676u) | values) & 0x8080808080808080u;
        if (nonDigits == 0)
            return nullptr;
        const unsigned n = static_cast<unsigned>(__builtin_ctzll(nonDigits)) >> 3;
        const unsigned half = 32 - 4 * n;
        std::uint64_t v = (values << half) << half; // the n digits, the last in the top byte; none for 0
        v = v * 10 + (v >> 8);                      // pairs of digits
        v = ((v & 0x000000FF000000FFu) * (100 + (std::uint64_t{1000000} << 32)) +
             ((v >> 16) & 0x000000FF000000FFu) * (1 + (std::uint64_t{10000} << 32))) >>
            32;
        static constexpr std::uint32_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        mantissa = mantissa * kScale[n] + static_cast<std::uint32_t>(v);
        p += n;
        fractionDigits = static_cast<int>(n);
        digits += fractionDigits;
    }
    if (digits == 0 || digits > 9 || mantissa > (1u << 24) || *p == 'e' || *p == 'E')
        return nullptr;
    const float magnitude = static_cast<float>(mantissa) / kPowers[fractionDigits];
    value = negative ? -magnitude : magnitude;
    return p;
}

} // namespace mesh
