#include "mesh/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TESSARO_AVX2 1
#endif

namespace mesh {
namespace {

// The first LF or CR in [p, end), or end: for reading past a long line.
const char* findLineEnd(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (hits != 0)
            return p + __builtin_ctz(static_cast<unsigned>(hits));
        p += 16;
    }
#endif
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

} // namespace

FileSource::~FileSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

// The kernel's pseudo-files (/proc/self/pagemap, /sys/...) pass for regular
// files yet may run on for terabytes or never end.
bool onKernelFileSystem(int fd)
{
#if defined(__linux__)
    struct statfs where;
    if (::fstatfs(fd, &where) != 0)
        return false;
    constexpr decltype(where.f_type) kProc = 0x9fa0, kSysfs = 0x62656572, kDebugfs = 0x64626720,
                                     kTracefs = 0x74726163, kSecurityfs = 0x73636673, kConfigfs = 0x62656570;
    for (const auto kind : {kProc, kSysfs, kDebugfs, kTracefs, kSecurityfs, kConfigfs})
        if (where.f_type == kind)
            return true;
#else
    (void)fd;
#endif
    return false;
}

} // namespace

bool FileSource::open(const std::string& path, std::string& reason)
{
    // Non-blocking, so that a named pipe without a writer cannot hang the open.
    do
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (::fstat(fd_, &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = "it is a folder, not a file";
        return false;
    }
    // A pipe or a device like /dev/zero may never end: only plain files are read.
    if (!S_ISREG(info.st_mode) || onKernelFileSystem(fd_)) {
        reason = "it is not a regular file";
        return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = static_cast<std::uint64_t>(info.st_size);
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

bool FileSource::share(const FileSource& other, std::uint64_t offset)
{
    fd_ = ::fcntl(other.fd_, F_DUPFD_CLOEXEC, 0);
    offset_ = offset;
    size_ = other.size_;
    return fd_ >= 0;
}

// Positioned reads, so that two sources sharing the file keep their own places.
std::size_t FileSource::read(char* into, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::pread(fd_, into, size, static_cast<off_t>(offset_));
        if (got >= 0) {
            offset_ += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR)
            throw SourceError{std::strerror(errno)};
    }
}

std::size_t MemorySource::read(char* into, std::size_t size)
{
    const std::size_t n = size < rest_.size() ? size : rest_.size();
    std::memcpy(into, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
}

// The buffer has its padding, so neither a mask nor a look at an item reads
// past it. What is read past the data is masked off; the buffer
// is cleared once all the same, so that no byte read is one never written:
// by calloc, whose fresh pages cost nothing until used. Clearing it byte by
// byte faulted in a tenth of a small thumbnail's pages for a block a small
// file never fills.
LineReader::LineReader(ByteSource& source, std::size_t blockSize)
    : source_(source), blockSize_(std::max(blockSize, kChunk)),
      buffer_(static_cast<char*>(std::calloc(kRoom + blockSize_ + ByteSource::kLentPad, 1))), base_(buffer_.get())
{
    if (!buffer_)
        throw std::bad_alloc();
}

// The masks are taken 64 bytes at a time and kept, so a line end costs a few
// instructions instead of a search call per line.
inline std::size_t LineReader::nextLineEnd()
{
    if (!maskValid_ || pos_ < chunk_ || pos_ - chunk_ >= kChunk) {
        chunk_ = pos_;
        mask_ = maskAt(chunk_);
        maskValid_ = true;
    }
    std::uint64_t bits = mask_ & (~std::uint64_t{0} << (pos_ - chunk_));
    while (bits == 0) {
        chunk_ += kChunk;
        if (chunk_ >= end_)
            return end_;
        mask_ = bits = maskAt(chunk_);
    }
    return chunk_ + static_cast<std::size_t>(__builtin_ctzll(bits));
}

std::uint64_t LineReader::maskAt(std::size_t offset) const
{
    std::uint64_t bits = endBits(base_ + offset);
    const std::size_t valid = end_ - offset;
    if (valid < kChunk)
        bits &= (std::uint64_t{1} << valid) - 1; // what lies past the data is stale
    return bits;
}

// Reads the next block with the unread rest in front of it; false at the end.
bool LineReader::refill()
{
    if (eof_)
        return false;
    maskValid_ = false;
    return nextBlock(end_ - pos_);
}

// The next block, with the `keep` bytes from pos_ on (at most kRoom) just
// before it. pos_ is on them afterwards; at the end too, where false says
// that no block came.
bool LineReader::nextBlock(std::size_t keep)
{
    if (source_.lends()) {
        const LentBlock block = source_.lend();
        if (block.size == 0) {
            eof_ = true;
            return false;
        }
        char* const base = block.data - kRoom;
        std::memcpy(base + kRoom - keep, base_ + pos_, keep);
        base_ = base;
        pos_ = kRoom - keep;
        setEnd(kRoom + block.size);
        taken_ += block.size;
        return true;
    }
    char* const own = buffer_.get();
    std::memmove(own + kRoom - keep, base_ + pos_, keep);
    base_ = own;
    pos_ = kRoom - keep;
    setEnd(kRoom);
    const std::size_t got = source_.read(own + kRoom, blockSize_);
    if (got == 0) {
        eof_ = true;
        return false;
    }
    setEnd(kRoom + got);
    taken_ += got;
    return true;
}

// A CR that ended the last buffer may be the first half of a CR LF.
void LineReader::skipLfAfterCr()
{
    if (pos_ == end_ && !refill())
        return;
    if (base_[pos_] == '\n')
        ++pos_;
    pendingCr_ = false;
}

// Steps past the line end at `last`, taking a CR LF as one.
void LineReader::consumeLineEnd(const char* last)
{
    pos_ = static_cast<std::size_t>(last - base_) + 1;
    if (*last != '\r')
        return;
    if (pos_ < end_) {
        if (base_[pos_] == '\n')
            ++pos_;
    } else {
        pendingCr_ = true;
    }
}

bool LineReader::nextSlow(Item& item)
{
    if (!started_) {
        started_ = true;
        while (end_ - pos_ < 3 && refill()) {
        }
        if (end_ - pos_ >= 3 && std::memcmp(base_ + pos_, "\xEF\xBB\xBF", 3) == 0)
            pos_ += 3;
    }
    for (;;) {
        if (pendingCr_)
            skipLfAfterCr();
        const char* data = base_;
        const char* first = data + pos_;
        const char* last = data + nextLineEnd();
        if (last == data + end_) {
            if (!eof_) {
                // A line of exactly kMaxItemLength bytes may end with the next byte.
                if (end_ - pos_ > kMaxItemLength)
                    return readLongLine(item);
                refill();
                continue;
            }
            if (pos_ == end_)
                return false;
            pos_ = end_; // the last line has no line end
        } else {
            consumeLineEnd(last);
        }
        ++line_;
        if (static_cast<std::size_t>(last - first) > kMaxItemLength) {
            deliverHead(item, first);
            return true;
        }
        const std::string_view text = trimmed(first, last);
        if (!text.empty()) {
            deliver(item, text, false);
            return true;
        }
    }
}

std::int64_t LineReader::skipItems(std::int64_t count)
{
    std::int64_t skipped = 0;
    Item item;
    while (skipped < count) {
        if (started_ && !pendingCr_ && mayCountOff())
            skipped += skipPlainLines(count - skipped);
        if (skipped == count || !next(item))
            break;
        ++skipped;
    }
    return skipped;
}

// Counts off lines from pos_ while every line end is a LF or CR LF that
// follows a byte other than a blank, a tab or a line end: each such line is
// one item whatever it holds, a long one too. Stops short of anything else (a
// lone CR, an empty or blank line, a trailing blank, the data's last partial
// chunk), leaving it to next().
template <typename Scan> [[gnu::always_inline]] inline std::int64_t LineReader::skipPlainLinesWith(std::int64_t count)
{
    const char* data = base_;
    const std::size_t from = pos_;
    std::int64_t taken = 0;
    std::uint64_t contentBefore = 0; // pos_ follows a line end, or is the data's start
    for (std::size_t chunk = pos_; chunk + kChunk <= end_; chunk += kChunk) {
        const ChunkBits bits = Scan::bits(data + chunk, '\n'); // its marked bits go unused
        const std::uint64_t crLf = bits.cr & (bits.lf >> 1);
        // Each line's first line-end byte: its CR, or its LF where none came before.
        const std::uint64_t ends = crLf | (bits.lf & ~(crLf << 1));
        const std::uint64_t content = ~(bits.lf | bits.cr | bits.blank);
        if (bits.cr != crLf || (ends & ~((content << 1) | contentBefore)) != 0) {
            notPlainAt(chunk, chunk != from);
            break;
        }
        const auto lines = static_cast<std::int64_t>(Scan::ones(bits.lf));
        if (lines >= count - taken) {
            std::uint64_t lfs = bits.lf;
            for (std::int64_t k = 1; k < count - taken; ++k)
                lfs &= lfs - 1; // drop the lowest line end
            pos_ = chunk + static_cast<std::size_t>(__builtin_ctzll(lfs)) + 1;
            line_ += count - taken;
            maskValid_ = false;
            return count;
        }
        if (lines != 0) {
            pos_ = chunk + static_cast<std::size_t>(63 - __builtin_clzll(bits.lf)) + 1;
            line_ += lines;
            taken += lines;
        }
        contentBefore = content >> 63;
    }
    if (pos_ != from)
        maskValid_ = false;
    return taken;
}

template <typename Scan> [[gnu::always_inline]] inline void LineReader::countOffLinesWithoutWith(char first)
{
    const char* data = base_;
    const std::size_t from = pos_;
    for (std::size_t chunk = pos_; chunk + kChunk <= end_; chunk += kChunk) {
        const ChunkBits bits = Scan::bits(data + chunk, first);
        // A line that ends in these bytes began at pos_ or later, so none
        // of its bytes is `first`; a CR LF ends one line, a lone CR another.
        if (((bits.cr & ~(bits.lf >> 1)) | bits.marked) != 0) {
            notPlainAt(chunk, chunk != from);
            break;
        }
        if (bits.lf != 0) {
            pos_ = chunk + static_cast<std::size_t>(63 - __builtin_clzll(bits.lf)) + 1;
            line_ += Scan::ones(bits.lf);
        }
    }
    if (pos_ != from)
        maskValid_ = false;
}

namespace {

// The ways of taking a chunk's bits and counting them, one for each level.
struct PortableScan {
    static LineReader::ChunkBits bits(const char* p, char marked) { return LineReader::portableChunkBits(p, marked); }
    static int ones(std::uint64_t bits) { return __builtin_popcountll(bits); }
};

struct Sse2Scan {
    static LineReader::ChunkBits bits(const char* p, char marked) { return LineReader::chunkBits(p, marked); }
    static int ones(std::uint64_t bits) { return __builtin_popcountll(bits); }
};

#if defined(TESSARO_AVX2)
#define TESSARO_AVX2_TARGET gnu::target("avx2,popcnt,bmi")

[[TESSARO_AVX2_TARGET]] inline std::uint64_t bitsOf(__m256i low, __m256i high)
{
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

[[TESSARO_AVX2_TARGET]] inline LineReader::ChunkBits avx2Bits(const char* p, char marked)
{
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
    const __m256i blank = _mm256_set1_epi8(' '), tab = _mm256_set1_epi8('\t'), mark = _mm256_set1_epi8(marked);
    return {bitsOf(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf)),
            bitsOf(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr)),
            bitsOf(_mm256_or_si256(_mm256_cmpeq_epi8(low, blank), _mm256_cmpeq_epi8(low, tab)),
                   _mm256_or_si256(_mm256_cmpeq_epi8(high, blank), _mm256_cmpeq_epi8(high, tab))),
            bitsOf(_mm256_cmpeq_epi8(low, mark), _mm256_cmpeq_epi8(high, mark))};
}

struct Avx2Scan {
    [[TESSARO_AVX2_TARGET]] static LineReader::ChunkBits bits(const char* p, char marked) { return avx2Bits(p, marked); }
    [[TESSARO_AVX2_TARGET]] static int ones(std::uint64_t bits) { return __builtin_popcountll(bits); }
};
#endif

} // namespace

LineReader::ChunkBits LineReader::avx2ChunkBits(const char* p, char marked)
{
#if defined(TESSARO_AVX2)
    return avx2Bits(p, marked);
#else
    return chunkBits(p, marked);
#endif
}

std::int64_t LineReader::skipPlainLines(std::int64_t count)
{
    switch (level_) {
    case ScanLevel::Avx2:
        return skipPlainLinesAvx2(count);
    case ScanLevel::Sse2:
        return skipPlainLinesWith<Sse2Scan>(count);
    case ScanLevel::Portable:
        break;
    }
    return skipPlainLinesWith<PortableScan>(count);
}

void LineReader::countOffLinesWithout(char first)
{
    switch (level_) {
    case ScanLevel::Avx2:
        return countOffLinesWithoutAvx2(first);
    case ScanLevel::Sse2:
        return countOffLinesWithoutWith<Sse2Scan>(first);
    case ScanLevel::Portable:
        break;
    }
    countOffLinesWithoutWith<PortableScan>(first);
}

// Compiled for AVX2 as a whole, so that the loop inlines the 256-bit scan and
// counts with the processor's own instructions.
#if defined(TESSARO_AVX2)
[[TESSARO_AVX2_TARGET]] std::int64_t LineReader::skipPlainLinesAvx2(std::int64_t count)
{
    return skipPlainLinesWith<Avx2Scan>(count);
}

[[TESSARO_AVX2_TARGET]] void LineReader::countOffLinesWithoutAvx2(char first)
{
    countOffLinesWithoutWith<Avx2Scan>(first);
}
#else
std::int64_t LineReader::skipPlainLinesAvx2(std::int64_t count)
{
    return skipPlainLinesWith<Sse2Scan>(count);
}

void LineReader::countOffLinesWithoutAvx2(char first)
{
    countOffLinesWithoutWith<Sse2Scan>(first);
}
#endif

// Keeps the line's head in front of each next block and reads past the rest.
bool LineReader::readLongLine(Item& item)
{
    maskValid_ = false;
    std::size_t head;
    for (;;) {
        const bool more = nextBlock(kMaxItemLength);
        head = pos_;
        if (!more) {
            pos_ = end_;
            break;
        }
        const char* last = findLineEnd(base_ + head + kMaxItemLength, base_ + end_);
        if (last != base_ + end_) {
            consumeLineEnd(last);
            break;
        }
    }
    ++line_;
    deliverHead(item, base_ + head);
    return true;
}

// Only the head of a long line is kept, so only its front is trimmed.
void LineReader::deliverHead(Item& item, const char* first)
{
    const char* last = first + kMaxItemLength;
    const std::string_view head = trimmed(first, last);
    deliver(item, std::string_view(head.data(), static_cast<std::size_t>(last - head.data())), true);
}

} // namespace mesh
