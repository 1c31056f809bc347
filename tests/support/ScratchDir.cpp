/*
 * Makes a uniquely named temporary folder that lives as long as its object, and offers two helpers
 * for looking into folders.
 */
#include "ScratchDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace curves::test {

ScratchDir::ScratchDir()
{
    // mkdtemp overwrites the six X's in place, so the string must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "curves-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order.
    std::sort(names.begin(), names.end());
    return names;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool TakesUnnamedFiles(const std::filesystem::path& folder)
{
    // The probe file has no name, so closing it removes it.
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

}  // namespace curves::test
