#include "ExecutableFile.h"

#include "ElfImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace curves::rsrc {

namespace {

std::string Reason() { return std::strerror(errno); }

// Closes a descriptor and, unless released, removes the temporary file it names.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string pattern) : path_(std::move(pattern))
    {
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0)
            throw ResourceError("cannot create a temporary file " + path_ + ": " + Reason());
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!released_)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void Close()
    {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw ResourceError("cannot write " + path_ + ": " + Reason());
    }
    void Release() { released_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool released_ = false;
};

std::string ResolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        throw ResourceError(Reason());
    return resolved;
}

struct stat RegularFileStatus(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw ResourceError(Reason());
    if (!S_ISREG(st.st_mode))
        throw ResourceError("not a regular file");
    return st;
}

}  // namespace

std::uint64_t BlockOffsetFor(std::uint64_t imageEnd)
{
    return (imageEnd + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
}

LocatedBlock LocateBlock(std::span<const std::uint8_t> file)
{
    LocatedBlock found;
    found.imageEnd = ElfImageEnd(file);
    if (found.imageEnd == file.size())
        return found;

    const std::uint64_t offset = BlockOffsetFor(found.imageEnd);
    const auto tail = file.subspan(found.imageEnd);
    const std::string what = std::to_string(tail.size()) + " bytes after the ELF image (which ends at " +
                             std::to_string(found.imageEnd) + ")";
    if (offset >= file.size())
        throw ResourceError(what + " are not a resource block");
    const auto padding = file.subspan(found.imageEnd, offset - found.imageEnd);
    if (std::any_of(padding.begin(), padding.end(), [](std::uint8_t b) { return b != 0; }))
        throw ResourceError(what + " are not a resource block: no zero padding up to offset " +
                            std::to_string(offset));
    try {
        found.block = ResourceBlock::Parse(file.subspan(offset));
    } catch (const ResourceError& e) {
        throw ResourceError(what + " are not a valid resource block at offset " + std::to_string(offset) +
                            ": " + e.what());
    }
    found.offset = offset;
    found.size = file.size() - offset;
    return found;
}

std::vector<std::uint8_t> WithBlock(std::span<const std::uint8_t> file, const ResourceBlock& block)
{
    const LocatedBlock found = LocateBlock(file);
    const std::vector<std::uint8_t> bytes = block.Serialize();
    std::vector<std::uint8_t> out(file.begin(), file.begin() + found.imageEnd);
    out.resize(BlockOffsetFor(found.imageEnd), 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw ResourceError(Reason());
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const std::string why = Reason();
        ::close(fd);
        throw ResourceError(why);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ResourceError("not a regular file");
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const std::string why = Reason();
            ::close(fd);
            throw ResourceError("cannot read: " + why);
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

void CheckReplaceable(const std::string& path)
{
    const std::string target = ResolvedPath(path);
    const struct stat st = RegularFileStatus(target);
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0)
        throw ResourceError("file is read-only");
}

void ReplaceWholeFile(const std::string& path, std::span<const std::uint8_t> bytes)
{
    CheckReplaceable(path);
    const std::string target = ResolvedPath(path);
    const struct stat st = RegularFileStatus(target);

    const std::size_t slash = target.rfind('/');
    TemporaryFile temp(target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".rsrc-XXXXXX");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(temp.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ResourceError("cannot write " + temp.path() + ": " + Reason());
        }
        done += static_cast<std::size_t>(n);
    }
    // Only root may hand a file to another owner; anyone else keeps the
    // file as their own, as a rebuild would.  The owner goes first because
    // a change of owner clears the set-user-ID and set-group-ID bits.
    if (::fchown(temp.fd(), st.st_uid, st.st_gid) != 0 && errno != EPERM)
        throw ResourceError("cannot set the owner of " + temp.path() + ": " + Reason());
    if (::fchmod(temp.fd(), st.st_mode & 07777) != 0)
        throw ResourceError("cannot set the mode of " + temp.path() + ": " + Reason());
    if (::fsync(temp.fd()) != 0)
        throw ResourceError("cannot write " + temp.path() + ": " + Reason());
    temp.Close();
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        throw ResourceError("cannot replace the file: " + Reason());
    temp.Release();
}

void StampFile(const std::string& path, const ResourceBlock& block)
{
    CheckReplaceable(path);
    const std::vector<std::uint8_t> old = ReadWholeFile(path);
    const std::vector<std::uint8_t> stamped = WithBlock(old, block);
    if (stamped != old)
        ReplaceWholeFile(path, stamped);
}

}  // namespace curves::rsrc
