#include "TemporaryFile.h"

#include "ResourceError.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace curves::rsrc {

TemporaryFile::TemporaryFile(const std::string& target) : target_(target)
{
    const std::size_t slash = target.rfind('/');
    path_ = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".rsrc-XXXXXX";
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw ResourceError("cannot create a temporary file " + path_ + ": " + std::strerror(errno));
}

TemporaryFile::~TemporaryFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(path_.c_str());
}

void TemporaryFile::Commit()
{
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        throw ResourceError("cannot write " + path_ + ": " + std::strerror(error));
    }
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        throw ResourceError(std::string("cannot replace the file: ") + std::strerror(error));
    }
    committed_ = true;
}

}  // namespace curves::rsrc
