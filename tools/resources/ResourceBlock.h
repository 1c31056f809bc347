// The resource block that the build appends to each executable, and its
// binary form.  docs/resources.md describes the layout byte by byte.
//
// A block is an ordered list of resources, each a 32-bit type code, a name
// and a run of data bytes.  A (type, name) pair occurs at most once.
#pragma once

#include "ResourceError.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace curves::rsrc {

// 'MIMS': data is a NUL-terminated MIME type string.
inline constexpr std::uint32_t kMimeStringType = 0x4D494D53;
// The resource that records a file's type.
inline constexpr const char* kTypeResourceName = "BEOS:TYPE";

struct Resource {
    std::uint32_t type = 0;
    std::string name;
    std::vector<std::uint8_t> data;

    bool operator==(const Resource&) const = default;
};

class ResourceBlock {
public:
    // Layout constants; see docs/resources.md.
    static constexpr std::uint32_t kMagic = 0x42535243;             // "CRSB"
    static constexpr std::uint64_t kEndMagic = 0x444E452D42535243;  // "CRSB-END"
    static constexpr std::uint16_t kVersion = 1;
    static constexpr std::size_t kHeaderSize = 16;
    static constexpr std::size_t kEntryHeaderSize = 12;
    static constexpr std::size_t kTrailerSize = 16;
    static constexpr std::size_t kMaxNameLength = 255;

    std::vector<Resource> resources;

    // The block's bytes.  Throws ResourceError for a resource that cannot be
    // written: a bad name, a repeated (type, name) pair, or a block past 4 GiB.
    std::vector<std::uint8_t> Serialize() const;

    // Reads a block that spans exactly `bytes`.  Any input is safe: a damaged
    // or foreign block throws ResourceError naming the first fault found.
    static ResourceBlock Parse(std::span<const std::uint8_t> bytes);

    // The first checks of Parse, on the header alone: `header` holds the
    // first 16 bytes of a block of `size` bytes (or all of them, when there
    // are fewer than 32).  Throws the ResourceError that Parse would.
    static void CheckHeader(std::span<const std::uint8_t> header, std::uint64_t size);

    // The resource with that type and name, or null.
    const Resource* Find(std::uint32_t type, const std::string& name) const;

    bool operator==(const ResourceBlock&) const = default;
};

// A block holding only the file-type resource: MIME plus a terminating NUL.
ResourceBlock TypeBlock(const std::string& mime);

// "MIMS" for a code of four printable characters, else "0x4d494d53".
std::string TypeCodeText(std::uint32_t type);

}  // namespace curves::rsrc
