#include "OutputFile.h"

#include <ProcessUtilities.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kit {

namespace {

// The process's umask, read without changing it (umask(2) would, for every
// thread at once).
mode_t CurrentUmask()
{
    // The line reads like "Umask:", a tab and "0022": strtoul skips the blank after the
    // six-character label and reads the rest as octal.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    // Reached when /proc is not mounted or has no such line; 022 is the customary default.
    return 022;
}

// "out/a.png" gives "out", "a.png" gives "." and "/a.png" gives "/".
std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Name(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of a new file's name beside the target NAME: "." NAME ".",
// with NAME cut short where the six random characters would make the whole
// longer than a name may be, so that every name that can be written can
// have its new file.
constexpr size_t kTemporaryExtra = 8;  // the dots and the random characters

std::string TemporaryPrefix(const std::string& path)
{
    return Folder(path) + "/." + Name(path).substr(0, NAME_MAX - kTemporaryExtra) + ".";
}

// The standard output or error of the process (1 or 2) when `file`, as
// stat(2) found it, is the file that descriptor writes to; -1 otherwise.
int StandardStreamOf(const struct stat& file)
{
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream;
        if (fstat(fd, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino)
            return fd;
    }
    return -1;
}

// Six characters for a new file's name, from getrandom(2), or from the
// clock and a counter where it fails.
std::string RandomSuffix()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != ssize_t(sizeof bits))
        bits = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9e3779b97f4a7c15u +
               counter.fetch_add(1);
    std::string suffix;
    for (int n = 0; n < 6; ++n) {
        suffix += kLetters[bits % 62];
        bits /= 62;
    }
    return suffix;
}

}  // namespace

OutputFile::~OutputFile()
{
    // Commit sets stream_ to null, so this closes only a stream that was never committed. Standard
    // output belongs to the process and stays open.
    if (stream_ != nullptr && stream_ != stdout)
        std::fclose(stream_);
    Discard();
}

void OutputFile::Discard()
{
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
    guard_.Disarm();
}

int OutputFile::AtNewName(const std::string& prefix, const std::function<int(const std::string&)>& make)
{
    // The name is armed before the file exists, so that no signal finds
    // the file unguarded; only our own new files have such names.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + RandomSuffix();
        guard_.Arm(name);
        const int result = make(name);
        if (result >= 0) {
            temporary_ = name;
            return result;
        }
        const int failure = errno;
        guard_.Disarm();
        if (failure != EEXIST) {
            errno = failure;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

int OutputFile::CreateTemporary(const std::string& prefix, mode_t mode)
{
    const int fd = AtNewName(prefix, [](const std::string& name) {
        return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    });
    if (fd >= 0 && fchmod(fd, mode) != 0) {
        const int failure = errno;
        close(fd);
        Discard();
        errno = failure;
        return -1;
    }
    return fd;
}

int OutputFile::CreateUnnamed(const std::string& path, mode_t mode)
{
    if (access("/proc/self/fd", X_OK) != 0)
        return -1;
    const int fd = open(Folder(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (fchmod(fd, mode) != 0) {
        close(fd);
        return -1;
    }
    unnamed_ = true;
    return fd;
}

bool OutputFile::NameUnnamed(int fd)
{
    // A file made with O_TMPFILE is linked by its /proc name; linkat with
    // AT_EMPTY_PATH would need a capability.
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    return AtNewName(TemporaryPrefix(path_), [&link](const std::string& name) {
               return linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
           }) >= 0;
}

std::string OutputFile::Failure(const char* what, int error_number) const
{
    return "cannot write " + (path_.empty() ? std::string("standard output") : Printable(path_)) + ": " +
           (what != nullptr ? what : std::strerror(error_number));
}

bool OutputFile::Open(const std::string& path, std::string* error)
{
    path_ = path;
    if (path.empty()) {
        stream_ = stdout;
        return true;
    }
    struct stat target;
    mode_t mode = 0666 & ~CurrentUmask();
    int stream = -1;  // the standard stream the target leads to
    if (lstat(path.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode)) {
            *error = Failure(nullptr, EISDIR);
            return false;
        }
        if (S_ISREG(target.st_mode)) {
            mode = target.st_mode & 07777;
        } else if (!S_ISLNK(target.st_mode)) {
            into_special_ = true;
        } else if (struct stat led; stat(path.c_str(), &led) == 0) {
            // A link that leads to standard output or error (/dev/stdout,
            // /dev/fd/1, /proc/self/fd/1), a device or a pipe stays: the data
            // goes where it leads.  A link to a regular file, or to nothing,
            // is replaced.
            stream = StandardStreamOf(led);
            into_special_ = stream >= 0 || !S_ISREG(led.st_mode);
        }
    } else if (errno != ENOENT) {
        *error = Failure(nullptr, errno);
        return false;
    }
    int fd;
    if (stream >= 0) {
        // The descriptor itself, at the place it has reached: opened again,
        // a file would be written from its start.
        fd = fcntl(stream, F_DUPFD_CLOEXEC, 0);
    } else if (into_special_) {
        do
            fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        while (fd < 0 && errno == EINTR);
    } else {
        // Named only once it is whole, where the file system can.
        fd = CreateUnnamed(path, mode);
        if (fd < 0)
            fd = CreateTemporary(TemporaryPrefix(path), mode);
    }
    if (fd < 0) {
        *error = Failure(nullptr, errno);
        return false;
    }
    if ((stream_ = fdopen(fd, "wb")) == nullptr) {
        *error = Failure(nullptr, errno);
        close(fd);
        Discard();
        return false;
    }
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size)
{
    return size == 0 || std::fwrite(data, 1, size, stream_) == size;
}

bool OutputFile::Commit(std::string* error)
{
    if (stream_ == stdout) {
        stream_ = nullptr;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            *error = Failure(nullptr, errno);
            std::clearerr(stdout);
            return false;
        }
        return true;
    }
    FILE* stream = stream_;
    stream_ = nullptr;
    errno = 0;
    // A device or a pipe has nothing to put on disk, and some refuse fsync.
    const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream) &&
                         (into_special_ || fsync(fileno(stream)) == 0) && (!unnamed_ || NameUnnamed(fileno(stream)));
    const int flush_error = errno;
    if (std::fclose(stream) != 0 || !flushed) {
        *error = Failure(nullptr, flushed ? errno : flush_error);
        Discard();
        return false;
    }
    if (into_special_)
        return true;
    bool placed = another_ ? RenameIfFree(temporary_, path_) : rename(temporary_.c_str(), path_.c_str()) == 0;
    // A name taken meanwhile: the next one, a thousand at most.
    for (int tries = 1; !placed && another_ && errno == EEXIST && tries < 1000; ++tries) {
        path_ = another_();
        placed = RenameIfFree(temporary_, path_);
    }
    if (!placed) {
        *error = Failure(nullptr, errno);
        Discard();
        return false;
    }
    temporary_.clear();
    guard_.Disarm();
    return true;
}

bool RenameIfFree(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A file system that cannot be asked (some FUSE and network ones): a
    // look first, which another program could still race.
    struct stat there;
    if (lstat(to.c_str(), &there) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

bool WriteText(const std::string& path, const std::string& text, std::string* error)
{
    OutputFile file;
    if (!file.Open(path, error))
        return false;
    // A file that refused the text is discarded when `file` goes.
    if (!file.Write(text.data(), text.size())) {
        *error = "cannot write " + (path.empty() ? std::string("standard output") : Printable(path)) + ": " +
                 std::strerror(errno);
        return false;
    }
    return file.Commit(error);
}

}  // namespace kit
