// The file's bytes as UTF-8 text, whatever encoding its byte-order mark names.
//
// Mesh files are ASCII in practice, but editors on some systems save text as
// UTF-16 with a byte-order mark; such a file reads as the same text in UTF-8.
// UTF-16 without a mark is refused with a clear reason rather than read as
// bytes, which would find no header and draw nothing.
#pragma once

#include "mesh/line_reader.h"

#include <array>
#include <cstddef>
#include <memory>

namespace mesh {

class TextSource : public ByteSource {
public:
    explicit TextSource(ByteSource& source) : source_(source) {}
    std::size_t read(char* into, std::size_t size) override;
    // Lent blocks pass as they are, once the bytes are known to.
    bool lends() const override { return encoding_ == Encoding::Bytes && headPos_ == headEnd_ && source_.lends(); }
    LentBlock lend() override { return source_.lend(); }
    // Whether the bytes read so far were handed on as they are.
    bool passesBytes() const { return encoding_ == Encoding::Bytes; }

private:
    enum class Encoding { Unknown, Bytes, Utf16Le, Utf16Be };

    void detect();
    std::size_t readUtf16(char* into, std::size_t size);
    std::size_t takeRaw(char* into, std::size_t size);

    ByteSource& source_;
    Encoding encoding_ = Encoding::Unknown;
    std::array<char, 64> head_{}; // what detection read, handed out first
    std::size_t headPos_ = 0, headEnd_ = 0;
    std::unique_ptr<char[]> raw_;
    std::size_t rawSize_ = 0;
    bool carry_ = false; // an odd byte left from the last read
    char carried_ = 0;
    char32_t highSurrogate_ = 0;
};

} // namespace mesh
