#include "mesh/buffered_output.h"

#include <cerrno>

namespace mesh {

void BufferedOutput::write(const void* data, std::size_t size)
{
    if (error_ != 0 || size == 0)
        return;
    errno = 0;
    // Through the FILE's own buffer too, so a failure is seen here, with its reason.
    if (std::fwrite(data, 1, size, file_) != size || std::fflush(file_) != 0)
        error_ = errno != 0 ? errno : EIO;
}

bool BufferedOutput::flush()
{
    write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return error_ == 0;
}

} // namespace mesh
