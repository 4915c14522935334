// A source file read once, front to back, as lines or as bytes: what our own
// readers of OBJ, STL, PLY and OFF see of it. Memory stays one block and the
// longest line, whatever the file holds.
#pragma once

#include "mesh/line_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

// What is wrong with a source, as a sentence without its full stop; thrown by
// the readers, said by the converter after the file's name.
struct SourceFault {
    std::string message;
};

[[noreturn]] void faultAt(std::int64_t line, const std::string& what);
[[noreturn]] void fault(const std::string& what);

// A word of a source quoted in a message: cut short when long.
std::string quoted(std::string_view word);

class SourceFile {
public:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    static constexpr std::size_t kLongestLine = std::size_t{64} << 20;

    // Over `source`, whose whole size is `size` (for the share read); the
    // block size is small in tests so that lines cross block ends.
    SourceFile(mesh::ByteSource& source, std::uint64_t size, std::size_t block = kBlock);

    // Refuses UTF-16 (with a mark or without) and steps past a UTF-8 mark.
    void checkText();

    // The next line, without its line end (LF, CR LF or, in a file with no LF
    // in its first 4 KB, CR); false at the end.
    bool nextLine(std::string_view& line);
    // The number of the line last given, from 1.
    std::int64_t lineNumber() const { return line_; }

    // `count` bytes as they stand; null when the file ends first. Valid up to
    // the next call.
    const char* take(std::size_t count)
    {
        if (end_ - pos_ >= count) [[likely]] {
            const char* at = buffer_.data() + pos_;
            pos_ += count;
            return at;
        }
        return takeSlow(count);
    }
    // Up to `count` bytes from here on, fewer only at the end, without
    // taking them. Valid up to the next call.
    std::string_view peek(std::size_t count);
    // Whether bytes are left.
    bool atEnd();
    // Bytes not yet taken, by the size given (what a file's size promises,
    // not what it may still deliver).
    std::uint64_t bytesLeft() const { return size_ > consumed() ? size_ - consumed() : 0; }
    // How much of the file has been read, 0 to 1.
    double shareRead() const { return size_ ? double(taken_) / double(size_) : 1.0; }

private:
    std::uint64_t consumed() const { return taken_ - (end_ - pos_); }
    const char* takeSlow(std::size_t count);
    bool fill(); // more bytes after end_, keeping [pos_, end_); false at the end

    mesh::ByteSource& source_;
    std::uint64_t size_;
    std::size_t block_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    std::uint64_t taken_ = 0;
    std::int64_t line_ = 0;
    char lineEnd_ = '\n';
    bool eof_ = false;
};

// Words of a line split at blanks, tabs and other white space.
class Words {
public:
    explicit Words(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
    bool next(std::string_view& word)
    {
        while (p_ < end_ && isBlank(*p_))
            ++p_;
        if (p_ == end_)
            return false;
        const char* first = p_;
        while (p_ < end_ && !isBlank(*p_))
            ++p_;
        word = {first, static_cast<std::size_t>(p_ - first)};
        return true;
    }
    // What is left, blanks at its ends dropped.
    std::string_view rest() const;
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

private:
    const char* p_;
    const char* end_;
};

// A line up to a "#" that begins a comment (OBJ, OFF).
inline std::string_view beforeComment(std::string_view line)
{
    const std::size_t hash = line.find('#');
    return hash == std::string_view::npos ? line : line.substr(0, hash);
}

// A coordinate as the .msh reader reads one: the float nearest the decimal;
// beyond single precision, not finite or no number at all is a fault at `line`.
float coordinateAt(std::string_view word, std::int64_t line);
// A whole number of up to 64 bits with its sign; a fault at `line` otherwise.
std::int64_t wholeAt(std::string_view word, std::int64_t line, const char* what);

} // namespace convert
