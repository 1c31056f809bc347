// Where an ELF file's own image ends, as its headers describe it.  Anything
// past that offset (a resource block, for one) is not part of the image:
// the loader never maps it and the image stays valid without it.
#pragma once

#include "ByteSource.h"
#include "ResourceError.h"

#include <cstdint>
#include <span>

namespace curves::rsrc {

// The end of the ELF image in `file`: the furthest of the ELF header, the
// program header table, the section header table, every segment's file
// bytes and every section's file bytes (SHT_NOBITS sections have none).
// Accepts 32- and 64-bit little-endian ELF.  Throws ResourceError for a
// file that is not ELF, for big-endian ELF, for malformed headers and for
// an image that extends past the end of `file` (a truncated file).
std::uint64_t ElfImageEnd(std::span<const std::uint8_t> file);

// The same for a file read through `file`, which reads only the headers.
std::uint64_t ElfImageEnd(const ByteSource& file);

}  // namespace curves::rsrc
