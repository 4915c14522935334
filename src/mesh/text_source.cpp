/*
 * Delivers a source's text to a reader, passing byte text through and turning UTF-16 into UTF-8.
 * The first read fills a head buffer to settle the encoding; takeRaw then replays that head before
 * asking the source for more. A code unit or surrogate pair cut by a buffer's end waits in members
 * for the next call, so reads continue one another.
 */
#include "mesh/text_source.h"

#include <algorithm>
#include <cstring>

namespace mesh {

namespace {

// Pairs with one zero byte, always on the same side: ASCII saved as UTF-16.
bool looksLikeUtf16(const unsigned char* bytes, std::size_t size, int zeroSide)
{
    // An odd last byte is left out, and a single unit is too little to judge by.
    const std::size_t units = std::min<std::size_t>(size, 32) / 2;
    if (units < 2)
        return false;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned char zero = bytes[2 * i + zeroSide], other = bytes[2 * i + 1 - zeroSide];
        if (zero != 0 || other == 0)
            return false;
    }
    return true;
}

// Returns the bytes written, up to four, so `out` needs that much room; U+20AC gives E2 82 AC.
std::size_t putUtf8(char32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

constexpr char32_t kReplacement = 0xFFFD;

} // namespace

void TextSource::detect()
{
    // A source may give fewer bytes than asked for; only zero means its end.
    while (headEnd_ < head_.size()) {
        const std::size_t got = source_.read(head_.data() + headEnd_, head_.size() - headEnd_);
        if (got == 0)
            break;
        headEnd_ += got;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(head_.data());
    encoding_ = Encoding::Bytes;
    // The mark is tested but not consumed, so it is converted like other text and comes out as EF
    // BB BF.
    if (headEnd_ >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        encoding_ = Encoding::Utf16Le;
    else if (headEnd_ >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        encoding_ = Encoding::Utf16Be;
    else if (looksLikeUtf16(bytes, headEnd_, 1) || looksLikeUtf16(bytes, headEnd_, 0))
        throw SourceError{"the file is UTF-16 text without a byte-order mark; save it as UTF-8 (or as UTF-16 "
                          "with a byte-order mark)"};
}

// Bytes as the source gives them, the detection's head first.
std::size_t TextSource::takeRaw(char* into, std::size_t size)
{
    if (headPos_ < headEnd_) {
        const std::size_t n = std::min(size, headEnd_ - headPos_);
        std::memcpy(into, head_.data() + headPos_, n);
        headPos_ += n;
        return n;
    }
    return source_.read(into, size);
}

std::size_t TextSource::read(char* into, std::size_t size)
{
    if (encoding_ == Encoding::Unknown)
        detect();
    if (encoding_ == Encoding::Bytes)
        return takeRaw(into, size);
    return readUtf16(into, size);
}

std::size_t TextSource::readUtf16(char* into, std::size_t size)
{
    if (size < 8) // room for the most one code unit can give
        throw SourceError{"the reader asked for too few bytes"};
    // A code unit gives at most three bytes (a pair of them four).
    const std::size_t want = std::max<std::size_t>(2, size / 3 & ~std::size_t{1});
    // With size 100, want is 32: 16 units give at most 48 bytes, plus three for a surrogate held
    // from before.
    if (rawSize_ < want) {
        raw_ = std::make_unique<char[]>(want);
        rawSize_ = want;
    }
    const bool little = encoding_ == Encoding::Utf16Le;
    std::size_t out = 0;
    // A pass may bring just half a unit or a high surrogate and write nothing; returning 0 then
    // would look like the end.
    while (out == 0) {
        std::size_t have = 0;
        // The held byte goes first, so that units start at even offsets again.
        if (carry_) {
            raw_[have++] = carried_;
            carry_ = false;
        }
        const std::size_t got = takeRaw(raw_.get() + have, want - have);
        have += got;
        if (got == 0) {
            // The end: a lone byte or a high surrogate left over is a broken character.
            if (have != 0 || highSurrogate_ != 0) {
                // Cleared along with the carry, so the replacement is given once and the next call
                // can report the end.
                highSurrogate_ = 0;
                return putUtf8(kReplacement, into);
            }
            return 0;
        }
        if (have % 2 != 0) {
            carried_ = raw_[--have];
            carry_ = true;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(raw_.get());
        for (std::size_t i = 0; i < have; i += 2) {
            const char32_t unit = little ? char32_t(bytes[i]) | char32_t(bytes[i + 1]) << 8
                                         : char32_t(bytes[i]) << 8 | char32_t(bytes[i + 1]);
            if (highSurrogate_ != 0) {
                const char32_t high = highSurrogate_;
                highSurrogate_ = 0;
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                    out += putUtf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), into + out);
                    continue;
                }
                // The high surrogate had no partner; the current unit is still judged below, so
                // D800 0041 gives the replacement and then "A".
                out += putUtf8(kReplacement, into + out);
            }
            // Written only once the next unit is known, which may be in a later call.
            if (unit >= 0xD800 && unit <= 0xDBFF)
                highSurrogate_ = unit;
            else if (unit >= 0xDC00 && unit <= 0xDFFF)
                out += putUtf8(kReplacement, into + out);
            else
                out += putUtf8(unit, into + out);
        }
    }
    return out;
}

} // namespace mesh
