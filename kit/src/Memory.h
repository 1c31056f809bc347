// What the system says about the memory this process may still have.
#pragma once

#include <cstdint>
#include <optional>

namespace kit {

// The bytes this process can still be given without the system running
// out: the memory available without swapping plus the free swap
// (/proc/meminfo), and no more than any of its memory control groups
// leaves (cgroup v2 memory.max, v1 memory.limit_in_bytes, each less what the
// group uses, its inactive file cache not counted), up to the root of each
// hierarchy.  An estimate, as the kernel's own is; nullopt where the system
// tells nothing (in a browser).  Reads a few small files; any thread may
// call it.
std::optional<uint64_t> MemoryThatCanBeHad();

}  // namespace kit
