/*
 * Turns a failed field parse into the sentence a message shows: fieldFault picks the wording by
 * status and passes the offending text through quote, which bounds its length and escapes control
 * bytes.
 */
#include "mesh/read_messages.h"

#include <cstdio>

namespace mesh {

namespace {

constexpr std::size_t kQuotedChars = 40;

} // namespace

std::string quote(std::string_view text)
{
    std::string out = "\"";
    std::size_t shown = 0;
    for (const char ch : text) {
        // Compared before it is incremented, so 40 bytes are shown whole and a 41st brings the
        // dots instead.
        if (shown++ == kQuotedChars) {
            out += "...";
            break;
        }
        // Where plain char is signed, bytes from 0x80 up are negative and would be escaped as
        // control bytes.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

std::string fieldFault(FieldStatus status, std::string_view text, const FieldKind& kind)
{
    switch (status) {
    case FieldStatus::Ok:
        break;
    case FieldStatus::Empty:
        return std::string(kind.name) + " is missing (an empty field).";
    case FieldStatus::NotANumber:
        return quote(text) + " is not a number; expected " + kind.name + ".";
    case FieldStatus::NotWhole:
        return quote(text) + " is not a whole number; expected " + kind.name + ".";
    case FieldStatus::OutOfRange:
        return quote(text) + " is out of range for " + kind.name + " (" + kind.range + ").";
    case FieldStatus::NotFinite:
        return quote(text) + " is not a finite number; expected " + kind.name + ".";
    }
    return quote(text) + " could not be read.";
}

} // namespace mesh
