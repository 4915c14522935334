/*
 * Turns raw group headers into printable list lines and keeps them back to back in one string,
 * with a start offset for each. Adding an entry decodes its header as UTF-8, escapes what would
 * not show plainly and stops storing at the ceiling; reading one cuts its slice out by the
 * offsets.
 */
#include "group_assistant/group_entries.h"

#include <cstdio>

namespace {

void appendEscape(std::string& out, const char* format, unsigned value)
{
    char escaped[12];
    std::snprintf(escaped, sizeof escaped, format, value);
    out += escaped;
}

// Characters that change the order in which the text around them shows.
bool reordersText(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// The UTF-8 sequence at `text`, or 0 when the bytes there are none.
std::size_t sequenceLength(std::string_view text, char32_t& code)
{
    // Needs at least one byte in `text`; the caller's loop sees to that.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                       : lead >= 0xF0 && lead < 0xF5   ? 4
                                                                       : 0;
    if (length == 0 || length > text.size())
        return 0;
    // The mask keeps the lead's payload bits: E2 80 AE starts as 2, becomes 0x80, then 0x202E.
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are no characters.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

std::string groupEntryText(std::int64_t ordinal, std::string_view header)
{
    std::string out = std::to_string(ordinal) + ":";
    std::size_t shown = 0;
    while (!header.empty()) {
        // An escape counts as one character, and the dots appear only if something is left after
        // kEntryChars of them.
        if (shown++ == kEntryChars) {
            out += "...";
            break;
        }
        char32_t code = 0;
        const std::size_t length = sequenceLength(header, code);
        if (length == 0) {
            appendEscape(out, "\\x%02X", static_cast<unsigned char>(header[0]));
            // Only one byte is skipped, so a valid character right after a bad byte is still
            // decoded.
            header.remove_prefix(1);
            continue;
        }
        if ((code < 0x20 && code != '\t') || code == 0x7F)
            appendEscape(out, "\\x%02X", static_cast<unsigned>(code));
        else if (reordersText(code))
            appendEscape(out, "\\u%04X", static_cast<unsigned>(code));
        else
            out.append(header.substr(0, length));
        header.remove_prefix(length);
    }
    return out;
}

std::string groupCeilingMessage(std::size_t ceiling)
{
    const std::string n = std::to_string(ceiling);
    return "The file has more than " + n + " groups; the list shows the first " + n + ".";
}

void GroupEntries::add(std::int64_t ordinal, std::string_view header)
{
    // Refused groups are counted too, so seen_ can exceed the number of stored entries.
    if (seen_++ >= ceiling_)
        return;
    offsets_.push_back(store_.size());
    store_ += groupEntryText(ordinal, header);
}

std::string_view GroupEntries::text(std::size_t i) const
{
    const std::size_t begin = offsets_[i];
    // The last entry has no successor and ends with the store. A later add() may move the store
    // and invalidate the view.
    const std::size_t end = i + 1 < offsets_.size() ? offsets_[i + 1] : store_.size();
    return std::string_view(store_).substr(begin, end - begin);
}
