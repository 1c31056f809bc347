// The temporary file that a replacement is written to, beside the file it
// replaces, and that is removed unless it is renamed over that file.
//
// It is removed on every way out the program controls: an error (the
// destructor) and SIGHUP, SIGINT or SIGTERM (a handler that removes it and
// ends the process by the same signal, as if it had not been caught).  A
// signal the process ignored when the file was made stays ignored.  Only
// SIGKILL, a crash or a power cut can leave it behind.
#pragma once

#include <string>

namespace curves::rsrc {

class TemporaryFile {
public:
    // Creates `.NAME.rsrc-XXXXXX` in the folder of `target`, an absolute
    // path.  One temporary file exists at a time in a process: the signal
    // handler knows a single path.  Throws ResourceError.
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // Closes the file and renames it over the target.  After a failure the
    // file is still there, to be removed by the destructor.
    void Commit();

private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
};

}  // namespace curves::rsrc
