// Output to a FILE through a buffer of about a megabyte. The first failed
// write is kept with the system's reason for it, read at once: any later call
// may change errno, and a reason read afterwards could be that call's (even
// "Success"). Nothing is written after a failure.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace mesh {

class BufferedOutput {
public:
    explicit BufferedOutput(std::FILE* file) : file_(file) {}
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;

    void bytes(const void* data, std::size_t size)
    {
        if (size >= kFlushAt && flush()) { // a large piece goes as it is, not through a copy
            write(data, size);
            return;
        }
        buffer_.append(static_cast<const char*>(data), size);
        if (buffer_.size() >= kFlushAt)
            flush();
    }
    void text(std::string_view s) { bytes(s.data(), s.size()); }

    // Hands what is buffered to the system; false when this or any earlier
    // write failed.
    bool flush();
    // The system's reason for the first failed write (errno then, EIO where it
    // gave none); 0 while none failed.
    int error() const { return error_; }

private:
    void write(const void* data, std::size_t size);

    static constexpr std::size_t kFlushAt = std::size_t{1} << 20;

    std::FILE* file_;
    std::string buffer_;
    int error_ = 0;
};

} // namespace mesh
