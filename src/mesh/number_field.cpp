#include "mesh/number_field.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace mesh {
namespace {

// from_chars takes no leading '+'; a sign is allowed here, but only in front
// of the digits, so "+-5" and "++5" stay faults.
std::string_view dropPlus(std::string_view text)
{
    if (text.size() >= 2 && text[0] == '+' && (text[1] == '.' || (text[1] >= '0' && text[1] <= '9')))
        text.remove_prefix(1);
    return text;
}

// The decimal exponent of the leading digit of a well-formed decimal text
// (0.05 gives -2, 1e3 gives 3), saturated, for telling underflow from overflow
// where even a double cannot hold the value.
long decimalMagnitude(std::string_view text)
{
    std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    long intDigits = 0, leadingZeros = 0;
    bool seenNonZero = false, afterPoint = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        const char c = text[i];
        if (c == '.') {
            afterPoint = true;
        } else if (!afterPoint) {
            if (seenNonZero || c != '0') {
                seenNonZero = true;
                if (intDigits < 1000000)
                    ++intDigits;
            }
        } else if (!seenNonZero) {
            if (c != '0')
                seenNonZero = true;
            else if (leadingZeros < 1000000)
                ++leadingZeros;
        }
    }
    long exponent = 0;
    bool negative = false;
    if (i < text.size()) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            negative = text[i++] == '-';
        for (; i < text.size(); ++i)
            if (exponent < 1000000)
                exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative)
        exponent = -exponent;
    return (intDigits > 0 ? intDigits - 1 : -(leadingZeros + 1)) + exponent;
}

// Tells a well-formed number with a fraction or exponent ("2.5", "1e3") from
// plain garbage, so the message can say which it is.
bool looksLikeDecimal(std::string_view text)
{
    double ignored;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), ignored);
    return ptr == text.data() + text.size() && (ec == std::errc() || ec == std::errc::result_out_of_range);
}

template <typename Int> FieldStatus parseInt(std::string_view text, Int& value)
{
    if (text.empty())
        return FieldStatus::Empty;
    text = dropPlus(text);
    const char* end = text.data() + text.size();
    Int parsed{};
    auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (ec == std::errc::result_out_of_range && ptr == end)
        return FieldStatus::OutOfRange;
    if (ec != std::errc() || ptr != end)
        return looksLikeDecimal(text) ? FieldStatus::NotWhole : FieldStatus::NotANumber;
    value = parsed;
    return FieldStatus::Ok;
}

} // namespace

FieldStatus parseInt16(std::string_view text, std::int16_t& value)
{
    const char* end = text.data() + text.size();
    std::int32_t wide = 0;
    const char* stop = scanPlainInt(text.data(), end, wide);
    if (stop != nullptr && stop == end && wide >= INT16_MIN && wide <= INT16_MAX) {
        value = static_cast<std::int16_t>(wide);
        return FieldStatus::Ok;
    }
    return parseInt(text, value);
}

FieldStatus parseInt32(std::string_view text, std::int32_t& value)
{
    const char* end = text.data() + text.size();
    std::int32_t plain = 0;
    const char* stop = scanPlainInt(text.data(), end, plain);
    if (stop != nullptr && stop == end) {
        value = plain;
        return FieldStatus::Ok;
    }
    return parseInt(text, value);
}

FieldStatus parseFloat(std::string_view text, float& value)
{
    const char* end = text.data() + text.size();
    float plain = 0;
    const char* stop = scanPlainFloat(text.data(), end, plain);
    if (stop != nullptr && stop == end) {
        value = plain;
        return FieldStatus::Ok;
    }
    return parseFloatWithFromChars(text, value);
}

FieldStatus parseFloatWithFromChars(std::string_view text, float& value)
{
    if (text.empty())
        return FieldStatus::Empty;
    text = dropPlus(text);
    const char* end = text.data() + text.size();
    float parsed;
    auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return FieldStatus::NotANumber;
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike; only overflow is a fault.
        if (decimalMagnitude(text) >= 0)
            return FieldStatus::OutOfRange;
        double wide = 0.0;
        auto [wptr, wec] = std::from_chars(text.data(), end, wide);
        if (wec != std::errc())
            wide = 0.0; // below even a double's range
        parsed = static_cast<float>(wide);
        if (text[0] == '-')
            parsed = -std::fabs(parsed);
    }
    if (!std::isfinite(parsed))
        return FieldStatus::NotFinite;
    value = parsed;
    return FieldStatus::Ok;
}

} // namespace mesh
