#include "FileSource.h"

#include "ResourceError.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace curves::rsrc {

namespace {

// Reads exactly out.size() bytes at `offset`.
void ReadExactly(int fd, std::uint64_t offset, std::span<std::uint8_t> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ResourceError(std::string("cannot read: ") + std::strerror(errno));
        if (n == 0)
            throw ResourceError("the file shrank while it was read");
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

FileSource::FileSource(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        throw ResourceError(std::strerror(errno));
    if (::fstat(fd_, &status_) != 0) {
        const int error = errno;
        ::close(fd_);
        throw ResourceError(std::strerror(error));
    }
    if (!S_ISREG(status_.st_mode)) {
        ::close(fd_);
        throw ResourceError("not a regular file");
    }
}

FileSource::~FileSource() { ::close(fd_); }

void FileSource::Read(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    if (out.empty())
        return;
    if (out.size() > kWindow) {
        ReadExactly(fd_, offset, out);
        return;
    }
    if (offset < windowStart_ || offset + out.size() > windowStart_ + window_.size()) {
        // Headers are read in ascending order, mostly: start the window at the
        // read, so that a table is read in windows one after another.
        window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, Size() - offset)));
        windowStart_ = offset;
        ReadExactly(fd_, offset, window_);
    }
    std::memcpy(out.data(), window_.data() + (offset - windowStart_), out.size());
}

}  // namespace curves::rsrc
