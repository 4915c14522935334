// Splits a byte stream into the items of a mesh file.
//
// An item is one line without its line end (LF, CR LF or a lone CR), with the
// blanks and tabs at both of its ends dropped; a line that is then empty is no
// item. A UTF-8 byte-order mark at the very start is skipped. Line numbers
// count every line from 1, empty ones included.
//
// Memory is one fixed buffer (or the blocks the source lends) whatever the
// input: a line longer than kMaxItemLength, line end excluded, is delivered
// as its first kMaxItemLength bytes (blanks dropped at the front only) with
// `truncated` set, and the rest of it is read past without being kept. That
// holds wherever the line lies, so a line reads the same at any offset of
// the file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "mesh/scan_level.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mesh {

// Thrown by a source that fails to deliver bytes; the reader turns it into a fault.
struct SourceError {
    std::string reason;
};

// Bytes a source lends in place instead of copying them out (ByteSource::lend).
struct LentBlock {
    char* data = nullptr;
    std::size_t size = 0;
};

class ByteSource {
public:
    // What a lent block leaves writable before its bytes, and after them.
    static constexpr std::size_t kLentRoom = 4096;
    static constexpr std::size_t kLentPad = 128;

    virtual ~ByteSource() = default;
    // Up to `size` bytes into `into`; 0 only at the end. Throws SourceError.
    virtual std::size_t read(char* into, std::size_t size) = 0;
    // Whether the next bytes are to be taken with lend() rather than read():
    // a source that reads ahead on a thread of its own has them in its
    // blocks already, and a copy would cost what the reading saved.
    virtual bool lends() const { return false; }
    // Only where lends(): the next bytes, none at the end; throws as read()
    // does. The caller may read them, and write the kLentRoom bytes before
    // them and the kLentPad after them, until the second lend() after this
    // one or the next read().
    virtual LentBlock lend() { return {}; }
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
    // The file `other` has open, read from `offset` on; another thread may
    // read each of the two. False when no descriptor is to be had.
    bool share(const FileSource& other, std::uint64_t offset);
    std::size_t read(char* into, std::size_t size) override;
    // The size when opened.
    std::uint64_t size() const { return size_; }
    // Where the next read begins, and a new place for it.
    std::uint64_t position() const { return offset_; }
    void seek(std::uint64_t offset) { offset_ = offset; }

private:
    int fd_ = -1;
    std::uint64_t offset_ = 0;
    std::uint64_t size_ = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
    std::size_t read(char* into, std::size_t size) override;

private:
    std::string_view rest_;
};

struct Item {
    // Valid until the next call of next(). LineReader::kReadAhead bytes from
    // its start may be read, whatever its length; past its end they are no
    // part of it. Unless truncated, the byte just past its end is a blank, a
    // line end or a NUL, so a scan for digits stops there without a bound;
    // kReadAhead bytes past its end may be read as well.
    std::string_view text;
    std::int64_t line = 0;
    bool truncated = false;
};

class LineReader {
public:
    static constexpr std::size_t kMaxItemLength = 4096;
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    static constexpr std::size_t kChunk = 64; // bytes one line-end mask covers
    static constexpr std::size_t kReadAhead = kChunk;

    // `blockSize` (at least kChunk) is how much each read asks of the source;
    // small sizes make tests and fuzzing cross block ends often.
    explicit LineReader(ByteSource& source, std::size_t blockSize = kBlockSize);

    // Before the first item: the source begins at a line's start `offset`
    // bytes into the input, after `lines` lines (no byte-order mark there).
    void resumeAt(std::int64_t lines, std::uint64_t offset)
    {
        line_ = lines;
        taken_ = offset;
        quickFrom_ = offset;
        started_ = true;
    }

    // The next item, or false at the end of the input. Inline for the common
    // line that ends in the current 64-byte mask; everything else goes the
    // out-of-line way.
    bool next(Item& item)
    {
        // Unsigned: a position before the mask's chunk wraps round and fails too.
        if (maskValid_ && !pendingCr_ && pos_ - chunk_ < kChunk) {
            std::uint64_t bits = mask_ & (~std::uint64_t{0} << (pos_ - chunk_));
            // Chunks wholly inside the data are scanned here; the last one is the slow path's.
            while (bits == 0 && chunk_ + 2 * kChunk <= end_) {
                chunk_ += kChunk;
                mask_ = bits = endBits(base_ + chunk_);
            }
            if (bits != 0) {
                const std::size_t at = chunk_ + static_cast<std::size_t>(__builtin_ctzll(bits));
                const char* data = base_;
                std::size_t after = at + 1;
                if (data[at] == '\r') {
                    if (after == end_)
                        return nextSlow(item); // the LF of a CR LF may be in the next block
                    after += data[after] == '\n';
                }
                if (at - pos_ > kMaxItemLength) [[unlikely]]
                    return nextSlow(item);
                const std::string_view text = trimmed(data + pos_, data + at);
                pos_ = after;
                ++line_;
                if (!text.empty()) {
                    deliver(item, text, false);
                    return true;
                }
            }
        }
        return nextSlow(item);
    }
    // For a caller that reads a plain line straight from the buffer: where
    // the next line begins, or null where it must come through next() (before
    // the first item, or after a CR that may be half of a CR LF). Its bytes
    // run to the data's end, which a NUL marks, and kReadAhead bytes past
    // that may be read, whatever they hold.
    const char* lineStart() const { return started_ && !pendingCr_ ? base_ + pos_ : nullptr; }
    // Takes the line from lineStart() up to the line end whose last byte is
    // the LF at `lf`, as next() would: the caller has read the whole line
    // and found an item in it, with no blank before it.
    void takeLine(const char* lf) { takeLines(lf + 1, 1); }
    // The same for `count` such lines in a row, the last of which ends just
    // before `next`.
    void takeLines(const char* next, std::int64_t count)
    {
        pos_ = static_cast<std::size_t>(next - base_);
        line_ += count;
    }
    // Reads past up to `count` items as that many calls of next() would,
    // line numbers included; returns how many there were, fewer only where
    // the input ends. Runs of plain lines are counted off 64 bytes at a time.
    std::int64_t skipItems(std::int64_t count);
    // Reads past whole lines up to the first 64 bytes that hold `first` or a
    // CR, lines counted: for a caller that wants only the items that begin
    // with `first`, which next() then delivers.
    void skipLinesWithout(char first)
    {
        if (started_ && !pendingCr_ && mayCountOff())
            countOffLinesWithout(first);
    }
    // Lines seen so far, empty ones included.
    std::int64_t linesRead() const { return line_; }
    // Where in the source's bytes the last item's text begins. Not for the
    // head of a cut line, whose rest has been read past.
    std::uint64_t offsetOf(const Item& item) const
    {
        return offsetAt(static_cast<std::size_t>(item.text.data() - base_));
    }

    // One bit for each of the 64 bytes at p that is a LF or a CR.
    static std::uint64_t lineEndBits(const char* p)
    {
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        std::uint64_t bits = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
            bits |= std::uint64_t{static_cast<std::uint16_t>(hits)} << (16 * k);
        }
        return bits;
#else
        return portableLineEndBits(p);
#endif
    }
    // The same a byte at a time: where there is no SSE2, and the reference its tests hold the other to.
    static std::uint64_t portableLineEndBits(const char* p)
    {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < kChunk; ++i)
            bits |= std::uint64_t{p[i] == '\n' || p[i] == '\r'} << i;
        return bits;
    }

    // For reading past lines: the bits of the 64 bytes at p that are a LF,
    // a CR, a blank or a tab, and `marked`.
    struct ChunkBits {
        std::uint64_t lf, cr, blank, marked;
        bool operator==(const ChunkBits&) const = default;
    };
    static ChunkBits chunkBits(const char* p, char marked)
    {
#if defined(__SSE2__)
        ChunkBits bits{0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const auto at = [&](__m128i hits) {
                return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits))} << (16 * k);
            };
            bits.lf |= at(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
            bits.cr |= at(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
            bits.blank |=
                at(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
            bits.marked |= at(_mm_cmpeq_epi8(v, _mm_set1_epi8(marked)));
        }
        return bits;
#else
        return portableChunkBits(p, marked);
#endif
    }
    // The same with AVX2: only where supportedScanLevel() is ScanLevel::Avx2.
    static ChunkBits avx2ChunkBits(const char* p, char marked);
    static ChunkBits portableChunkBits(const char* p, char marked)
    {
        ChunkBits bits{0, 0, 0, 0};
        for (std::size_t i = 0; i < kChunk; ++i) {
            bits.lf |= std::uint64_t{p[i] == '\n'} << i;
            bits.cr |= std::uint64_t{p[i] == '\r'} << i;
            bits.blank |= std::uint64_t{p[i] == ' ' || p[i] == '\t'} << i;
            bits.marked |= std::uint64_t{p[i] == marked} << i;
        }
        return bits;
    }

private:
    static std::string_view trimmed(const char* first, const char* last)
    {
        while (first < last && (*first == ' ' || *first == '\t'))
            ++first;
        while (last > first && (last[-1] == ' ' || last[-1] == '\t'))
            --last;
        return {first, static_cast<std::size_t>(last - first)};
    }
    void deliverHead(Item& item, const char* first);
    void deliver(Item& item, std::string_view text, bool truncated) const
    {
        // Field by field: a whole-struct copy made GCC stall on store forwarding here.
        item.text = text;
        item.line = line_;
        item.truncated = truncated;
    }
    bool nextSlow(Item& item);
    std::uint64_t endBits(const char* p) const
    {
        return level_ == ScanLevel::Portable ? portableLineEndBits(p) : lineEndBits(p);
    }
    // The 64-byte loops, once for each level's way of taking a chunk's bits.
    std::int64_t skipPlainLines(std::int64_t count);
    void countOffLinesWithout(char first);
    template <typename Scan> std::int64_t skipPlainLinesWith(std::int64_t count);
    template <typename Scan> void countOffLinesWithoutWith(char first);
    std::int64_t skipPlainLinesAvx2(std::int64_t count);
    void countOffLinesWithoutAvx2(char first);
    // Where the 64 bytes at `chunk` could not be counted off, item by item
    // goes on past them before another try, and further each time a try
    // counts off nothing: a file whose every line wants next() pays for a
    // try now and then, not one per line.
    std::uint64_t offsetAt(std::size_t at) const { return taken_ - (end_ - at); }
    void notPlainAt(std::size_t chunk, bool countedAny)
    {
        quickGap_ = countedAny ? kChunk : std::min<std::uint64_t>(quickGap_ * 2, kMaxQuickGap);
        quickFrom_ = offsetAt(chunk) + quickGap_;
    }
    bool mayCountOff() const { return offsetAt(pos_) >= quickFrom_; }
    static constexpr std::uint64_t kMaxQuickGap = std::uint64_t{1} << 16;
    // Where the data ends; what lay past it is stale, so a NUL marks the end.
    void setEnd(std::size_t end)
    {
        end_ = end;
        base_[end] = '\0';
    }
    bool refill();
    bool nextBlock(std::size_t keep);
    void skipLfAfterCr();
    void consumeLineEnd(const char* last);
    bool readLongLine(Item& item);
    std::size_t nextLineEnd();
    std::uint64_t maskAt(std::size_t offset) const;

    ByteSource& source_;
    const ScanLevel level_ = scanLevel();
    std::size_t blockSize_;
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    // Room for the longest kept head, then one block, then the padding.
    std::unique_ptr<char[], Free> buffer_;
    // Where the bytes are: buffer_, or a block the source lent, laid out
    // alike. A block's bytes begin at kRoom; what is kept of the block
    // before goes in front of them.
    char* base_;
    static constexpr std::size_t kRoom = ByteSource::kLentRoom;
    static_assert(kMaxItemLength <= kRoom && kReadAhead + 1 <= ByteSource::kLentPad);
    std::size_t pos_ = kRoom;
    std::size_t end_ = kRoom;
    std::int64_t line_ = 0;
    std::uint64_t taken_ = 0; // bytes the source has given; the last of them end at end_
    bool eof_ = false;
    bool started_ = false;
    bool pendingCr_ = false;
    std::size_t chunk_ = 0;    // where the line-end mask starts
    std::uint64_t mask_ = 0;   // LF and CR bits of the 64 bytes from chunk_
    bool maskValid_ = false;
    std::uint64_t quickFrom_ = 0; // the source offset before which lines are not counted off
    std::uint64_t quickGap_ = kChunk;
};

} // namespace mesh
