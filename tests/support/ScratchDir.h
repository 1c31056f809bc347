// A folder of a test's own under the system's temporary folder, removed with
// everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace curves::test {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The names of what `folder` holds, sorted: a test that a command left no
// other file behind compares them.
std::vector<std::string> Names(const std::filesystem::path& folder);

// Whether `folder`'s file system makes files without a name (O_TMPFILE),
// as the outputs' new files are made where it can: there even SIGKILL
// leaves nothing of a file not yet whole.
bool TakesUnnamedFiles(const std::filesystem::path& folder);

}  // namespace curves::test
