// Splits a byte stream into the items of a mesh file.
//
// An item is one line without its line end (LF, CR LF or a lone CR), with the
// blanks and tabs at both of its ends dropped; a line that is then empty is no
// item. A UTF-8 byte-order mark at the very start is skipped. Line numbers
// count every line from 1, empty ones included.
//
// Memory is one fixed buffer whatever the input: a line longer than
// kMaxItemLength is delivered as its first kMaxItemLength bytes with
// `truncated` set, and the rest of it is read past without being kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mesh {

// Thrown by a source that fails to deliver bytes; the reader turns it into a fault.
struct SourceError {
    std::string reason;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `into`; 0 only at the end. Throws SourceError.
    virtual std::size_t read(char* into, std::size_t size) = 0;
};

// A file read with plain sequential reads. Never memory-mapped: a file that
// shrinks under a mapping kills the process, one that shrinks under read()
// merely ends early.
class FileSource : public ByteSource {
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Opens `path`; on failure returns false and says why in `reason`.
    bool open(const std::string& path, std::string& reason);
    std::size_t read(char* into, std::size_t size) override;

private:
    int fd_ = -1;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
    std::size_t read(char* into, std::size_t size) override;

private:
    std::string_view rest_;
};

struct Item {
    std::string_view text; // valid until the next call of next()
    std::int64_t line = 0;
    bool truncated = false;
};

class LineReader {
public:
    static constexpr std::size_t kMaxItemLength = 4096;
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

    explicit LineReader(ByteSource& source);

    // The next item, or false at the end of the input.
    bool next(Item& item);
    // Lines seen so far, empty ones included.
    std::int64_t linesRead() const { return line_; }

private:
    bool refill();
    void skipLfAfterCr();
    void consumeLineEnd(const char* last);
    bool readLongLine(Item& item);

    ByteSource& source_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::int64_t line_ = 0;
    bool eof_ = false;
    bool started_ = false;
    bool pendingCr_ = false;
};

} // namespace mesh
