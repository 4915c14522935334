#include "mesh/buffered_output.h"

#include <cerrno>

namespace mesh {

bool BufferedOutput::flush()
{
    if (error_ == 0 && !buffer_.empty()) {
        errno = 0;
        // Through the FILE's own buffer too, so a failure is seen here, with its reason.
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size() || std::fflush(file_) != 0)
            error_ = errno != 0 ? errno : EIO;
    }
    buffer_.clear();
    return error_ == 0;
}

} // namespace mesh
