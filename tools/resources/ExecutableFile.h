// An executable on disk with its resource block: finding the block,
// replacing it, and writing the result back without ever leaving a
// half-written file behind.
//
// A stamped file is the ELF image, zero bytes up to the next multiple of
// 4096, then the block, which runs to the end of the file.  Anything else
// after the image is foreign data, which this code refuses to touch.
#pragma once

#include "ResourceBlock.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace curves::rsrc {

inline constexpr std::uint64_t kBlockAlignment = 4096;

// The first multiple of 4096 at or after the image end.
std::uint64_t BlockOffsetFor(std::uint64_t imageEnd);

struct LocatedBlock {
    std::uint64_t imageEnd = 0;
    // Set when the file carries a block, which then runs to the file's end.
    std::optional<std::uint64_t> offset;
    std::uint64_t size = 0;
    ResourceBlock block;
};

// Finds the block in a file's bytes.  A file that ends with its image has
// none.  Throws ResourceError for a file that is not a complete ELF image,
// and for anything after the image that is not zero padding followed by a
// valid block at the aligned offset.
LocatedBlock LocateBlock(std::span<const std::uint8_t> file);

// The file's image followed by padding and `block`, replacing any block it
// has.  Throws like LocateBlock, so foreign data after the image is never
// dropped.
std::vector<std::uint8_t> WithBlock(std::span<const std::uint8_t> file, const ResourceBlock& block);

// The whole of a regular file.  Throws ResourceError naming the reason.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// Gives the regular file at `path` the content `bytes`.  The bytes go to a
// temporary file in the same directory, which then replaces the original by
// rename, so a failure at any point leaves the original as it was.  The
// original's permission bits (and, where allowed, owner) are kept; a symbolic
// link is followed and the file it names is replaced.  A file without any
// write permission bit is refused even for root.
void ReplaceWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Checks up front what ReplaceWholeFile would refuse: a missing path, one
// that is not a regular file, or a read-only file.
void CheckReplaceable(const std::string& path);

// Writes `block` into the executable at `path` in place of any block it
// carries.  Leaves the file untouched when it already holds exactly that
// block, and on any error.
void StampFile(const std::string& path, const ResourceBlock& block);

}  // namespace curves::rsrc
