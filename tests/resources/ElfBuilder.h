// Hand-built ELF files for the resource tests: only the headers that say
// where the image's bytes lie are filled in, everything else is zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace curves::rsrc::test {

struct Extent {
    std::uint32_t type;
    std::uint64_t offset;
    std::uint64_t size;
};

struct ElfShape {
    std::uint64_t phOff = 0;
    std::vector<Extent> segments;
    std::uint64_t shOff = 0;
    std::vector<Extent> sections;
    // Counts kept in section 0 rather than in the ELF header, as a file with
    // very many sections or segments has them.
    bool extendedSectionCount = false;
    bool extendedSegmentCount = false;
};

inline constexpr std::uint32_t kLoad = 1, kNullSegment = 0;
inline constexpr std::uint32_t kProgBits = 1, kNoBits = 8;

inline void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int size)
{
    for (int i = 0; i < size; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A file of `fileSize` zero bytes with the headers of `shape` written in.
// The sections listed come after section 0, which is SHT_NULL.
inline std::vector<std::uint8_t> BuildElf(bool wide, const ElfShape& shape, std::size_t fileSize)
{
    std::vector<std::uint8_t> b(fileSize, 0);
    const int w = wide ? 8 : 4;
    const std::size_t phEnt = wide ? 56 : 32, shEnt = wide ? 64 : 40;
    b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = wide ? 2 : 1, b[5] = 1, b[6] = 1;
    const std::size_t shNum = shape.sections.empty() ? 0 : shape.sections.size() + 1;
    Put(b, 16, 2, 2);                                                                        // e_type: ET_EXEC
    Put(b, wide ? 32 : 28, shape.phOff, w);                                                  // e_phoff
    Put(b, wide ? 40 : 32, shape.shOff, w);                                                  // e_shoff
    Put(b, wide ? 52 : 40, wide ? 64 : 52, 2);                                               // e_ehsize
    Put(b, wide ? 54 : 42, phEnt, 2);                                                        // e_phentsize
    Put(b, wide ? 56 : 44, shape.extendedSegmentCount ? 0xFFFF : shape.segments.size(), 2);  // e_phnum
    Put(b, wide ? 58 : 46, shEnt, 2);                                                        // e_shentsize
    Put(b, wide ? 60 : 48, shape.extendedSectionCount ? 0 : shNum, 2);                       // e_shnum
    for (std::size_t i = 0; i < shape.segments.size(); ++i) {
        const std::size_t at = shape.phOff + i * phEnt;
        Put(b, at, shape.segments[i].type, 4);
        Put(b, at + (wide ? 8 : 4), shape.segments[i].offset, w);
        Put(b, at + (wide ? 32 : 16), shape.segments[i].size, w);
    }
    if (shape.extendedSectionCount)
        Put(b, shape.shOff + (wide ? 32 : 20), shNum, w);
    if (shape.extendedSegmentCount)
        Put(b, shape.shOff + (wide ? 44 : 28), shape.segments.size(), 4);
    for (std::size_t i = 0; i < shape.sections.size(); ++i) {
        const std::size_t at = shape.shOff + (i + 1) * shEnt;
        Put(b, at + 4, shape.sections[i].type, 4);
        Put(b, at + (wide ? 24 : 16), shape.sections[i].offset, w);
        Put(b, at + (wide ? 32 : 20), shape.sections[i].size, w);
    }
    return b;
}

}  // namespace curves::rsrc::test
