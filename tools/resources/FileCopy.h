// Copying one open file into another, in bounded pieces: the bytes with
// their holes, and the owner, mode and extended attributes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace curves::rsrc {

// Copies the bytes [0, length) of `from` to the same offsets of `to`, which
// is empty; the caller then gives `to` its size.  Only the data of `from` is
// copied: a hole (a run that takes no disk space) stays a hole.  The kernel
// copies the data (copy_file_range) where it can, a buffer of 1 MiB where it
// cannot.  Throws ResourceError naming `name` (the path of `to`).
void CopyKeepingHoles(int from, int to, std::uint64_t length, const std::string& name);

// Gives `to` the owner and group of `status` where this process may (only
// root may give a file away), its permission bits, and every extended
// attribute of `from` that this process can see: user attributes, access
// lists, file capabilities (security.capability) and, for root, trusted
// attributes.  Call it after the last write to `to`, since a write clears
// file capabilities.  Throws ResourceError, naming the attribute, for one
// that cannot be kept.
void CopyOwnerModeAndAttributes(int from, const struct stat& status, int to, const std::string& name);

}  // namespace curves::rsrc
