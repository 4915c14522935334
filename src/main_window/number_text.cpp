/*
 * Formats through std::to_chars, which ignores the locale.
 */
#include "main_window/number_text.h"

#include <charconv>
#include <cmath>

std::string numberText(double value)
{
    // Negative zero equals 0.0, so it gives "0" as well.
    if (value == 0.0 || std::isnan(value))
        return value == 0.0 ? "0" : "nan";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}
