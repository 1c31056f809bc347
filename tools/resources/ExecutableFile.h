// An executable on disk with its resource block: finding the block,
// replacing it, and writing the result back without ever leaving a
// half-written file behind.
//
// A stamped file is the ELF image, zero bytes up to the next multiple of
// 4096, then the block, which runs to the end of the file.  Anything else
// after the image is foreign data, which this code refuses to touch.
//
// A file on disk is never read whole: its headers and its tail are read,
// and the image is copied in bounded pieces, so memory stays bounded
// whatever the file's size.
#pragma once

#include "ByteSource.h"
#include "ResourceBlock.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace curves::rsrc {

inline constexpr std::uint64_t kBlockAlignment = 4096;

// The largest block read.  The blocks this tool writes take under 600
// bytes; the limit keeps what a damaged or hostile tail can make the tool
// hold in memory small.
inline constexpr std::uint64_t kMaxBlockSize = 16 << 20;

// The first multiple of 4096 at or after the image end.
std::uint64_t BlockOffsetFor(std::uint64_t imageEnd);

struct LocatedBlock {
    std::uint64_t imageEnd = 0;
    // Set when the file carries a block, which then runs to the file's end.
    std::optional<std::uint64_t> offset;
    std::uint64_t size = 0;
    ResourceBlock block;
};

// Finds the block in a file.  A file that ends with its image has none.
// Throws ResourceError for a file that is not a complete ELF image, and for
// anything after the image that is not zero padding followed by a valid
// block (of at most kMaxBlockSize bytes) at the aligned offset.
LocatedBlock LocateBlock(const ByteSource& file);
LocatedBlock LocateBlock(std::span<const std::uint8_t> file);

// The file's image followed by padding and `block`, replacing any block it
// has: the bytes StampFile gives a file.  Throws like LocateBlock, so
// foreign data after the image is never dropped.
std::vector<std::uint8_t> WithBlock(std::span<const std::uint8_t> file, const ResourceBlock& block);

// Finds the block of the regular file at `path`.
LocatedBlock LocateBlockInFile(const std::string& path);

// Checks up front what StampFile would refuse: a missing path, one that is
// not a regular file, or a read-only file (one without any write permission
// bit is refused even for root).
void CheckReplaceable(const std::string& path);

// Gives the executable at `path` the bytes WithBlock describes.  Leaves the
// file untouched when it already holds exactly that block, and on any error.
//
// The new content goes to a temporary file in the same folder (see
// TemporaryFile.h), which gets the original's holes, owner (where allowed),
// permission bits and extended attributes, is flushed, and then replaces the
// original by rename.  A symbolic link is followed and the file it names is
// replaced.
void StampFile(const std::string& path, const ResourceBlock& block);

}  // namespace curves::rsrc
