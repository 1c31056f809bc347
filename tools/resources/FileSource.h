// A regular file on disk read as a ByteSource: through pread and one small
// window, so reading headers scattered over a file of any size takes a
// bounded amount of memory.
#pragma once

#include "ByteSource.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace curves::rsrc {

class FileSource final : public ByteSource {
public:
    // Opens `path` for reading.  Throws ResourceError for a path that is
    // missing, unreadable or not a regular file; a FIFO or a device is
    // refused without blocking on it.
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t Size() const override { return static_cast<std::uint64_t>(status_.st_size); }
    void Read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

    int fd() const { return fd_; }
    // The file's status when it was opened: owner, mode, size.
    const struct stat& status() const { return status_; }

private:
    static constexpr std::size_t kWindow = std::size_t(64) * 1024;

    int fd_ = -1;
    struct stat status_ {};
    mutable std::vector<std::uint8_t> window_;
    mutable std::uint64_t windowStart_ = 0;
};

}  // namespace curves::rsrc
