/*
 * Hands out a byte source piece by piece through one buffer, and turns words into numbers or
 * faults that name their line. The bytes read but not yet taken lie in [pos_, end_); nextLine,
 * takeSlow, peek and atEnd call fill when that range is too short, and fill may move or reallocate
 * the buffer, so what they return holds until the next call. For text, checkText must run before
 * the first nextLine, because it steps past a mark and decides which character ends a line. Faults
 * leave as a thrown SourceFault.
 */
#include "convert/source_file.h"

#include "mesh/number_field.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace convert {

void faultAt(std::int64_t line, const std::string& what)
{
    throw SourceFault{"line " + std::to_string(line) + ": " + what};
}

void fault(const std::string& what)
{
    throw SourceFault{what};
}

// The limit is 40 bytes: a word of 40 is quoted whole, one of 41 loses its last byte and gets
// three dots.
std::string quoted(std::string_view word)
{
    constexpr std::size_t kLongest = 40;
    std::string text(1, '"');
    text.append(word.substr(0, kLongest));
    text.append(word.size() > kLongest ? "...\"" : "\"");
    return text;
}

// Does not move the reader on: a later next still gives the same words. A line with nothing left
// gives an empty view.
std::string_view Words::rest() const
{
    const char* first = p_;
    const char* last = end_;
    while (first < last && isBlank(*first))
        ++first;
    while (last > first && isBlank(last[-1]))
        --last;
    return {first, static_cast<std::size_t>(last - first)};
}

SourceFile::SourceFile(mesh::ByteSource& source, std::uint64_t size, std::size_t block)
    : source_(source), size_(size), block_(block)
{
}

bool SourceFile::fill()
{
    if (eof_)
        return false;
    // Kept bytes go to the front when another block would not fit behind them, or at no cost when
    // none are kept. Sliding first lets the buffer be reused instead of growing with the file.
    if (pos_ > 0 && (end_ == pos_ || end_ + block_ > buffer_.size())) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    // A block, or what the file's size says is left (a small file gets a
    // small buffer); a byte more, to see the end or what was added since.
    const std::uint64_t left = size_ > taken_ ? size_ - taken_ : 0;
    // With a size of 100, the first call asks for 101 bytes; once 100 have come, the next asks for
    // 1 and learns whether the file has ended.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block_, left + 1));
    // Grows to what this read needs, or further by doubling, but never to more than one block
    // beyond the kept bytes. A long line thus costs few reallocations.
    if (end_ + want > buffer_.size())
        buffer_.resize(std::max(end_ + want, std::min(2 * buffer_.size(), end_ + block_)));
    const std::size_t got = source_.read(buffer_.data() + end_, want);
    // The end is remembered, so later calls return at once and do not ask the source again.
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += got;
    taken_ += got;
    return true;
}

void SourceFile::checkText()
{
    // The line end is told from a window of fixed size, so that the answer
    // does not hang on how much one read happened to give.
    constexpr std::size_t kWindow = 4096;
    while (end_ - pos_ < kWindow && fill()) {
    }
    const auto* head = reinterpret_cast<const unsigned char*>(buffer_.data() + pos_);
    const std::size_t n = end_ - pos_;
    const bool marked = n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
    // Without a mark, ASCII text in UTF-16 has a NUL in every other byte.
    std::size_t nulsEven = 0, nulsOdd = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 64); ++i)
        (i % 2 ? nulsOdd : nulsEven) += head[i] == 0;
    // Up to 32 pairs are looked at, and three quarters of them must have a NUL on the same side.
    // 64 bytes of ASCII in UTF-16 give 32 such NULs, where 24 are enough. At least two pairs are
    // asked for, so that a tiny file is not judged by one byte.
    const std::size_t pairs = std::min<std::size_t>(n, 64) / 2;
    if (marked || (pairs >= 2 && (nulsEven * 4 >= pairs * 3 || nulsOdd * 4 >= pairs * 3)))
        fault(std::string("it is UTF-16 text") + (marked ? "" : " without a byte-order mark") +
              "; save it as UTF-8 or ASCII and convert that");
    if (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
        pos_ += 3;
    // A file of old Mac lines ends them with CR alone.
    const char* first = buffer_.data() + pos_;
    // The buffer may hold a whole block by now, so the search is cut back to the window.
    const std::size_t window = std::min(kWindow, end_ - pos_);
    if (!std::memchr(first, '\n', window) && std::memchr(first, '\r', window))
        lineEnd_ = '\r';
}

bool SourceFile::nextLine(std::string_view& line)
{
    std::size_t searched = pos_;
    for (;;) {
        // An LF at pos_ itself ends an empty line. The test last > pos_ below keeps the CR check
        // from looking at a byte of the line before.
        const void* found = std::memchr(buffer_.data() + searched, lineEnd_, end_ - searched);
        if (found) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
            std::size_t last = at;
            if (lineEnd_ == '\n' && last > pos_ && buffer_[last - 1] == '\r')
                --last;
            line = {buffer_.data() + pos_, last - pos_};
            pos_ = at + 1;
            ++line_;
            return true;
        }
        // Tested when no line end was found in the bytes held, before more are read. The line is
        // not yet counted, hence line_ + 1.
        if (end_ - pos_ > kLongestLine)
            faultAt(line_ + 1, "the line is longer than " + std::to_string(kLongestLine >> 20) +
                                   " MB; no mesh line is that long");
        const std::size_t before = end_ - pos_;
        // At the end of the file, what is left is a last line without a line end; nothing left
        // means there are no more lines.
        if (!fill()) {
            if (pos_ == end_)
                return false;
            std::size_t last = end_;
            if (lineEnd_ == '\n' && buffer_[last - 1] == '\r')
                --last;
            line = {buffer_.data() + pos_, last - pos_};
            pos_ = end_;
            ++line_;
            return true;
        }
        // Resumes after the bytes already searched, so a line spread over many blocks is scanned
        // once.
        searched = pos_ + before; // fill may have moved the kept bytes to the front
    }
}

// When the file ends first, pos_ has not moved and the bytes that are there can still be peeked
// at. The pointer is formed after the last fill, which may have moved the buffer.
const char* SourceFile::takeSlow(std::size_t count)
{
    while (end_ - pos_ < count)
        if (!fill())
            return nullptr;
    const char* at = buffer_.data() + pos_;
    pos_ += count;
    return at;
}

std::string_view SourceFile::peek(std::size_t count)
{
    while (end_ - pos_ < count && fill()) {
    }
    return {buffer_.data() + pos_, std::min(count, end_ - pos_)};
}

bool SourceFile::atEnd()
{
    // Finds out by reading, not from the size given, so bytes added to the file since are seen.
    return pos_ == end_ && !fill();
}

float coordinateAt(std::string_view word, std::int64_t line)
{
    float value = 0;
    // faultAt does not return, so the cases need no break and no value after the switch.
    switch (mesh::parseFloat(word, value)) {
    case mesh::FieldStatus::Ok:
        return value;
    case mesh::FieldStatus::OutOfRange:
        faultAt(line, quoted(word) + " is beyond single precision (about 3.4e38)");
    case mesh::FieldStatus::NotFinite:
        faultAt(line, quoted(word) + " is not a finite number");
    default:
        faultAt(line, quoted(word) + " is not a number");
    }
}

std::int64_t wholeAt(std::string_view word, std::int64_t line, const char* what)
{
    // from_chars takes a minus but no plus, so one leading plus is dropped here: "+7" gives 7,
    // while "++7" is refused below.
    std::string_view digits = word;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && digits.size() > 1 && digits[1] == '+'))
        faultAt(line, quoted(word) + " is no whole number, as " + what + " must be");
    // Comes before the general test so that a number of twenty nines is called too large and not
    // malformed. The next test refuses words with something after the digits, such as "12a" or
    // "3.5".
    if (error == std::errc::result_out_of_range)
        faultAt(line, quoted(word) + " is too large for " + what);
    if (error != std::errc() || end != digits.data() + digits.size())
        faultAt(line, quoted(word) + " is no whole number, as " + what + " must be");
    return value;
}

} // namespace convert
