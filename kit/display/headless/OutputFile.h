// A file the headless display writes (a snapshot, a digest, an info): it
// appears whole or not at all.
//
// For a regular file, the data goes to a new file beside the target, which
// is flushed to disk and renamed over the target once complete; until then,
// and whenever anything fails, the target stays exactly as it was and the
// new file is removed, also when a signal ends the process
// (RemoveOnSignal).  A symbolic link to a regular file, or to nothing, is
// replaced, not followed, as rename(2) does.  A target that is a device or
// a pipe cannot be replaced, nor a link to one or to the process's standard
// output or error (/dev/stdout, /dev/fd/1): the data is written straight
// into what it leads to as it comes, with no new file anywhere (opening a
// pipe waits for its reader), and the link stays.  An empty path stands for
// standard output, which gets the data as it comes.
#pragma once

#include "RemoveOnSignal.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace kit {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the new file for `path`.  False with the reason in `error`.
    bool Open(const std::string& path, std::string* error);
    // The stream to write to, open after Open().
    FILE* Stream() const { return stream_; }
    // Writes all of `size` bytes; false when the stream refused them.
    bool Write(const void* data, std::size_t size);
    // Flushes everything and puts it in place.  False with the reason in
    // `error`, and then the target is as it was.
    bool Commit(std::string* error);
    // Makes Commit() put the file of a regular target where no file is:
    // where another has taken the target's name meanwhile (another
    // program's, or a save of the same name still being written when the
    // name was chosen), `another` names the next one to try, in the same
    // folder, and Path() says where it went.
    void NeverReplace(std::function<std::string()> another) { another_ = std::move(another); }
    // The target, where Commit() put it.
    const std::string& Path() const { return path_; }

private:
    // Runs `make` for a name `prefix` + six random characters, guarded
    // before anything exists there, until `make` gives a result of 0 or more
    // or fails with other than EEXIST; its result, or -1 with errno set.
    int AtNewName(const std::string& prefix, const std::function<int(const std::string&)>& make);
    // Creates the new file `prefix` + six random characters with `mode`;
    // a descriptor, or -1 with errno set.
    int CreateTemporary(const std::string& prefix, mode_t mode);
    // Creates the new file for `path` without a name, in the target's
    // folder, with `mode`: nothing is left of it if the process dies
    // before Commit() names it.  -1 where the folder's file system or the
    // process cannot (no O_TMPFILE, no /proc to name it through).
    int CreateUnnamed(const std::string& path, mode_t mode);
    // Gives the unnamed new file, open as `fd`, a name beside the target.
    bool NameUnnamed(int fd);
    // Removes the new file, if any.
    void Discard();
    std::string Failure(const char* what, int error_number) const;

    std::string path_;           // the target; empty for standard output
    std::string temporary_;      // the new file's name, while it has one
    bool unnamed_ = false;       // the new file has no name until Commit()
    RemoveOnSignal guard_;       // armed while temporary_ may exist
    bool into_special_ = false;  // the target is a device, a pipe or a standard stream, written into
    FILE* stream_ = nullptr;
    std::function<std::string()> another_;  // NeverReplace()'s
};

// Renames `from` to `to` unless something is at `to` already: false with
// errno EEXIST then, as with any other failure's errno.
bool RenameIfFree(const std::string& from, const std::string& to);

// Writes `text` to `path` (empty: standard output) as an OutputFile.
bool WriteText(const std::string& path, const std::string& text, std::string* error);

}  // namespace kit
