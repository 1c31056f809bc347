/*
 * Takes the smallest of several byte counts: one for the whole system from /proc/meminfo, and one
 * for each memory control group found for this process. /proc/self/cgroup gives the group's path
 * and /proc/self/mountinfo gives where hierarchies are mounted; joining the two yields a
 * directory, from which GroupHeadroom() climbs to the mount point. A source that is absent or
 * unreadable gives nullopt and drops out of the minimum instead of counting as zero. Nothing is
 * cached, so each call reads the files afresh.
 */
#include "Memory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

namespace {

std::optional<uint64_t> Number(std::string_view text)
{
    uint64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text that doesn't start with a digit, such as "max", and a value too large for 64 bits both
    // give nullopt; anything after the digits is ignored.
    if (failure != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// The first word of a file as a number; nullopt for "max" or no file.
std::optional<uint64_t> FileNumber(const std::string& path)
{
    std::ifstream in(path);
    std::string word;
    if (!(in >> word))
        return std::nullopt;
    return Number(word);
}

// The value after `key` in a file of "KEY VALUE" lines (meminfo, memory.stat).
std::optional<uint64_t> KeyedNumber(const std::string& path, std::string_view key)
{
    std::ifstream in(path);
    std::string name, value;
    while (in >> name >> value) {
        if (name == key)
            return Number(value);
        // Skips the rest of the line, such as the "kB" of meminfo, which would otherwise be read
        // as the next name and shift every later pair.
        in.ignore(1 << 20, '\n');
    }
    return std::nullopt;
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// A mounted hierarchy of control groups that holds the memory controller.
struct Hierarchy {
    bool v2;
    std::string root;   // the group mounted there
    std::string point;  // where it is mounted
};

std::vector<Hierarchy> MemoryHierarchies()
{
    std::vector<Hierarchy> found;
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        // ID PARENT DEVICE ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER
        const std::vector<std::string> words = Words(line);
        // The number of tags before the dash varies, so the fields after it are found from the
        // dash. With no dash the distance to the end is 0, and the line is skipped.
        const auto dash = std::find(words.begin(), words.end(), "-");
        if (words.size() < 5 || words.end() - dash < 4)
            continue;
        const std::string& type = dash[1];
        const std::vector<std::string> super = Split(dash[3], ',');
        if (type == "cgroup2" || (type == "cgroup" && std::count(super.begin(), super.end(), "memory") > 0))
            found.push_back({type == "cgroup2", words[3], words[4]});
    }
    return found;
}

// What the group at `dir` and each group above it, up to `top`, leave.
std::optional<uint64_t> GroupHeadroom(std::string dir, const std::string& top, bool v2)
{
    std::optional<uint64_t> least;
    for (;;) {
        const auto limit = FileNumber(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
        const auto used = FileNumber(dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes"));
        // A group without a numeric limit adds nothing, but the climb goes on, as a group above it
        // may have one.
        if (limit && used) {
            const uint64_t cache =
                KeyedNumber(dir + "/memory.stat", v2 ? "inactive_file" : "total_inactive_file").value_or(0);
            // Both subtractions stop at 0, since unsigned values would wrap to a huge headroom.
            // With a limit of 1000, 700 used and 200 of cache, 500 is working and 500 is left.
            const uint64_t working = *used > cache ? *used - cache : 0;
            const uint64_t left = *limit > working ? *limit - working : 0;
            least = std::min(least.value_or(left), left);
        }
        const size_t slash = dir.rfind('/');
        // The group at `top` is read too before the climb ends: from /m/a/b with top /m, it reads
        // /m/a/b, /m/a and /m.
        if (dir.size() <= top.size() || slash == std::string::npos || slash < top.size())
            return least;
        dir.resize(slash);
    }
}

}  // namespace

std::optional<uint64_t> MemoryThatCanBeHad()
{
    std::optional<uint64_t> least;
    const auto keep = [&least](std::optional<uint64_t> bytes) {
        if (bytes)
            least = std::min(least.value_or(*bytes), *bytes);
    };
    // meminfo counts in units of 1024 bytes. Missing swap counts as 0.
    if (const auto available = KeyedNumber("/proc/meminfo", "MemAvailable:"))
        keep((*available + KeyedNumber("/proc/meminfo", "SwapFree:").value_or(0)) * 1024);

    const std::vector<Hierarchy> hierarchies = MemoryHierarchies();
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        // ID:CONTROLLERS:PATH, with ID 0 and no controllers for cgroup v2.
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::vector<std::string> controllers = Split(line.substr(first + 1, second - first - 1), ',');
        // Split() gives no parts for empty text, so "0::/a" has no controllers and is v2, while
        // "4:memory:/a" is v1.
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        if (!v2 && std::count(controllers.begin(), controllers.end(), "memory") == 0)
            continue;
        const std::string path = line.substr(second + 1);
        for (const Hierarchy& hierarchy : hierarchies) {
            if (hierarchy.v2 != v2 || path.compare(0, hierarchy.root.size(), hierarchy.root) != 0)
                continue;
            // A mount may show only a subtree: with root /x mounted at /m, the path /x/y becomes
            // /m/y.
            const std::string inside = hierarchy.root == "/" ? path : path.substr(hierarchy.root.size());
            keep(GroupHeadroom(hierarchy.point + (inside == "/" ? "" : inside), hierarchy.point, v2));
        }
    }
    return least;
}

}  // namespace kit
