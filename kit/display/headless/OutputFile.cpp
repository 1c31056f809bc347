/*
 * Carries bytes to a path in steps that can each fail. Open picks permissions and a folder and
 * creates a temporary file there, Write fills it through stdio, and Commit flushes it, closes it
 * and moves or copies it to the target. The methods share temporary_: while it holds a name, that
 * file is still to be removed, which Discard does on failure or destruction. Calls go Open, Write
 * as often as needed, then Commit once, since Commit gives up the stream.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Copies the whole of `from` into `to`; false with errno set.
bool CopyAll(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the input and counts as success; a negative result leaves errno for
        // the caller.
        if (got <= 0)
            return got == 0;
        // A pipe or a device may take fewer bytes than offered, so the rest is offered again from
        // where it stopped.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(to, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
    }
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
}

std::string OutputFile::Failure(const char* what, int error_number) const
{
    return "cannot write " + (path_.empty() ? std::string("standard output") : path_) + ": " +
           (what != nullptr ? what : std::strerror(error_number));
}

bool OutputFile::Open(const std::string& path, std::string* error)
{
    path_ = path;
    if (path.empty()) {
        stream_ = stdout;
        return true;
    }
    // lstat looks at a link itself, so a link takes neither branch below: it keeps the default
    // mode and its own folder.
    struct stat target;
    // mkostemp creates files with mode 0600, so the usual mode is worked out here: with umask 022,
    // 0666 becomes 0644.
    mode_t mode = 0666 & ~CurrentUmask();
    std::string folder = Folder(path);
    if (lstat(path.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode)) {
            *error = Failure(nullptr, EISDIR);
            return false;
        }
        if (S_ISREG(target.st_mode)) {
            mode = target.st_mode & 07777;
        } else if (!S_ISLNK(target.st_mode)) {
            into_special_ = true;
            const char* tmp = std::getenv("TMPDIR");
            folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        }
    } else if (errno != ENOENT) {
        *error = Failure(nullptr, errno);
        return false;
    }
    // For "out/a.png" the pattern is "out/.a.png.XXXXXX". Sharing the target's folder matters
    // because rename cannot cross file systems.
    std::string name = folder + "/." + (into_special_ ? std::string("curves-output") : Name(path)) + ".XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = Failure(nullptr, errno);
        return false;
    }
    // mkostemp has put the real name into the pattern. It is recorded only now, so that Discard
    // never unlinks a name this object did not create.
    temporary_ = name;
    if (fchmod(fd, mode) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
        *error = Failure(nullptr, errno);
        // Without a stream nobody else owns the descriptor; after a successful fdopen, fclose
        // closes it.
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
    // Cleared first, because fclose ends the stream even when it fails and the destructor must not
    // close it again.
    stream_ = nullptr;
    errno = 0;
    // The order counts: fflush hands stdio's buffer to the kernel, and only then can fsync put it
    // on disk, all before the rename makes it visible.
    const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream) && fsync(fileno(stream)) == 0;
    const int flush_error = errno;
    // fclose stands first in the condition so that it runs even after a failed flush; the saved
    // errno keeps the earlier cause.
    if (std::fclose(stream) != 0 || !flushed) {
        *error = Failure(nullptr, flushed ? errno : flush_error);
        Discard();
        return false;
    }
    if (into_special_) {
        const int from = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
        // O_NOCTTY keeps a terminal from becoming the controlling one. Opening a named pipe waits
        // here until it has a reader.
        const int to = open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        const bool copied = from >= 0 && to >= 0 && CopyAll(from, to);
        const int copy_error = errno;
        if (from >= 0)
            close(from);
        // Some devices report a failed write only at close. That error counts only if the copy
        // went well, so it never hides an earlier one.
        if (to >= 0 && close(to) != 0 && copied) {
            *error = Failure(nullptr, errno);
            Discard();
            return false;
        }
        Discard();
        if (!copied) {
            *error = Failure(nullptr, copy_error);
            return false;
        }
        return true;
    }
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        *error = Failure(nullptr, errno);
        Discard();
        return false;
    }
    // The file now lives under the target's name, so there is nothing left to unlink.
    temporary_.clear();
    return true;
}

bool WriteText(const std::string& path, const std::string& text, std::string* error)
{
    OutputFile file;
    if (!file.Open(path, error))
        return false;
    // A file that refused the text is discarded when `file` goes.
    if (!file.Write(text.data(), text.size())) {
        *error = "cannot write " + (path.empty() ? std::string("standard output") : path) + ": " + std::strerror(errno);
        return false;
    }
    return file.Commit(error);
}

}  // namespace kit
