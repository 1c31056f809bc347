#include "FileCopy.h"

#include "ResourceError.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace curves::rsrc {

namespace {

constexpr std::size_t kBuffer = 1 << 20;
// Each call of copy_file_range moves at most this much, so a copy of many
// gigabytes is many short calls rather than one long one.
constexpr std::uint64_t kKernelPiece = 64 << 20;

[[noreturn]] void Fail(const std::string& what, int error) { throw ResourceError(what + ": " + std::strerror(error)); }

// Copies [offset, end) through a buffer.
void CopyByBuffer(int from, int to, std::uint64_t offset, std::uint64_t end, const std::string& name)
{
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kBuffer, end - offset)));
    while (offset < end) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - offset));
        const ssize_t got = ::pread(from, buffer.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail("cannot read", errno);
        if (got == 0)
            throw ResourceError("the file shrank while it was copied");
        std::size_t put = 0;
        while (put < static_cast<std::size_t>(got)) {
            const ssize_t n = ::pwrite(to, buffer.data() + put, static_cast<std::size_t>(got) - put,
                                       static_cast<off_t>(offset + put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                Fail("cannot write " + name, errno);
            put += static_cast<std::size_t>(n);
        }
        offset += static_cast<std::uint64_t>(got);
    }
}

// Copies [offset, end), by the kernel where it can.
void CopyData(int from, int to, std::uint64_t offset, std::uint64_t end, const std::string& name)
{
    while (offset < end) {
        loff_t in = static_cast<loff_t>(offset), out = static_cast<loff_t>(offset);
        const ssize_t n = ::copy_file_range(from, &in, to, &out,
                                            static_cast<std::size_t>(std::min(kKernelPiece, end - offset)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Not supported between these files (or none copied, which some
            // file systems answer instead): the buffer copies the rest and
            // tells a real end of file from that.
            if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
                return CopyByBuffer(from, to, offset, end, name);
            Fail("cannot write " + name, errno);
        }
        offset += static_cast<std::uint64_t>(n);
    }
}

// The names of the extended attributes of `fd`, each NUL-terminated.
std::vector<char> AttributeNames(int fd)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == ENOSYS))
            return {};
        if (size < 0)
            Fail("cannot list the extended attributes", errno);
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            if (!names.empty() && names.back() != '\0')
                names.push_back('\0');
            return names;
        }
        if (errno != ERANGE)  // ERANGE: one was added meanwhile; ask again.
            Fail("cannot list the extended attributes", errno);
    }
}

// Copies one attribute, unless it vanished meanwhile.
void CopyAttribute(int from, int to, const char* name)
{
    std::vector<std::uint8_t> value;
    for (;;) {
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0 && errno == ENODATA)
            return;
        if (size < 0)
            Fail(std::string("cannot read the extended attribute ") + name, errno);
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno == ENODATA)
            return;
        if (errno != ERANGE)
            Fail(std::string("cannot read the extended attribute ") + name, errno);
    }
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0)
        Fail(std::string("cannot keep the extended attribute ") + name, errno);
}

}  // namespace

void CopyKeepingHoles(int from, int to, std::uint64_t length, const std::string& name)
{
    std::uint64_t at = 0;
    while (at < length) {
        off_t data = ::lseek(from, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            return;  // Nothing but a hole from here on.
        off_t hole = data < 0 ? -1 : ::lseek(from, data, SEEK_HOLE);
        if (data < 0 || hole < 0) {
            // No word on holes from this file system: all of it is data.
            data = static_cast<off_t>(at);
            hole = static_cast<off_t>(length);
        }
        const std::uint64_t begin = static_cast<std::uint64_t>(data);
        if (begin >= length)
            return;
        const std::uint64_t end = std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), length);
        CopyData(from, to, begin, end, name);
        at = end;
    }
}

void CopyOwnerModeAndAttributes(int from, const struct stat& status, int to, const std::string& name)
{
    // The owner goes first, since a change of owner clears the set-user-ID
    // and set-group-ID bits; anyone but root keeps the file as their own, as
    // a rebuild would.
    if (::fchown(to, status.st_uid, status.st_gid) != 0 && errno != EPERM)
        Fail("cannot set the owner of " + name, errno);
    if (::fchmod(to, status.st_mode & 07777) != 0)
        Fail("cannot set the mode of " + name, errno);
    const std::vector<char> names = AttributeNames(from);
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1)
        CopyAttribute(from, to, names.data() + at);
}

}  // namespace curves::rsrc
