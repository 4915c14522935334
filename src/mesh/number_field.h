// Conversion of one field of a mesh file to a number.
//
// Always the C locale: a point is the decimal separator whatever the user's
// settings. A field is the text between its separators and nothing else; a
// blank, a trailing character or an empty field makes it no number.
#pragma once

#include <cstdint>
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

} // namespace mesh
