/*
 * Finds the offset at which an ELF image ends by taking the furthest byte that its headers account
 * for. ElfImageEnd checks the identification bytes, picks the field layout for the file's class,
 * and then walks the program and section header tables. Every range goes through Reader::Cover,
 * which both rejects ranges outside the file and raises the running end. The order matters: a
 * header or table has to be covered before its fields are loaded, because the loads themselves
 * check nothing.
 */
#include "ElfImage.h"

#include <algorithm>
#include <string>

namespace curves::rsrc {

namespace {

constexpr std::uint8_t kClass32 = 1;
constexpr std::uint8_t kClass64 = 2;
constexpr std::uint8_t kLittleEndian = 1;
constexpr std::uint32_t kSectionNull = 0;
constexpr std::uint32_t kSectionNoBits = 8;
constexpr std::uint32_t kSegmentNull = 0;
constexpr std::uint16_t kManyProgramHeaders = 0xFFFF;

// Field offsets differ between the two classes; sizes of the 32-bit class
// are widened on load.
struct Layout {
    std::size_t headerSize;
    std::size_t phOff, shOff, ehSize, phEntSize, phNum, shEntSize, shNum;
    std::size_t phdrSize, pType, pOffset, pFileSize;
    std::size_t shdrSize, shType, shOffset, shSize, shInfo;
    bool wide;
};

// Values follow the order of Layout's members, so a member added or moved there must be added or
// moved in both tables.
constexpr Layout kElf32{52, 28, 32, 40, 42, 44, 46, 48, 32, 0, 4, 16, 40, 4, 16, 20, 28, false};
constexpr Layout kElf64{64, 32, 40, 52, 54, 56, 58, 60, 56, 0, 8, 32, 64, 4, 24, 32, 44, true};

class Reader {
public:
    Reader(const ByteSource& file, const Layout& layout) : file_(file), layout_(layout) {}

    // Addresses, offsets and sizes take four bytes in the 32-bit class and eight in the 64-bit
    // one; both come back as 64 bits.
    std::uint64_t Word(std::uint64_t at) const { return layout_.wide ? Load(at, 8) : Load(at, 4); }
    std::uint32_t U32(std::uint64_t at) const { return static_cast<std::uint32_t>(Load(at, 4)); }
    std::uint16_t U16(std::uint64_t at) const { return static_cast<std::uint16_t>(Load(at, 2)); }

    // Raises `end` to cover [offset, offset + length), which must lie in the file.
    void Cover(std::uint64_t offset, std::uint64_t length, const std::string& what)
    {
        // Comparing with size - offset avoids a sum that could wrap. With 100 bytes, offset 90 and
        // length 20, 20 exceeds the 10 left and the call throws. Once the check passes, offset +
        // length is at most the file size.
        const std::uint64_t size = file_.Size();
        if (offset > size || length > size - offset)
            throw ResourceError("truncated ELF file: " + what + " ends past the end of the file (" +
                                std::to_string(size) + " bytes)");
        end = std::max(end, offset + length);
    }

    std::uint64_t end = 0;

private:
    // A little-endian field of `size` bytes at `at`, which a Cover has checked.
    std::uint64_t Load(std::uint64_t at, std::size_t size) const
    {
        std::uint8_t bytes[8];
        file_.Read(at, std::span(bytes, size));
        std::uint64_t v = 0;
        // Goes from the last byte to the first, so the most significant one is shifted furthest.
        for (std::size_t i = size; i-- > 0;)
            v = v << 8 | bytes[i];
        return v;
    }

    const ByteSource& file_;
    const Layout& layout_;
};

// A table of `count` entries of `entrySize` bytes at `offset`, which must lie in the file.
void CoverTable(Reader& r, std::uint64_t offset, std::uint64_t count, std::uint64_t entrySize, const char* what)
{
    // count * entrySize cannot overflow: count is at most 2^32 and entrySize 2^16.
    r.Cover(offset, count * entrySize, what);
}

}  // namespace

// The temporary source lives until the call returns, which is as long as it is needed.
std::uint64_t ElfImageEnd(std::span<const std::uint8_t> file) { return ElfImageEnd(SpanSource(file)); }

std::uint64_t ElfImageEnd(const ByteSource& source)
{
    // Only the identification bytes are read here, as they mean the same in both classes and
    // decide which layout applies. The size is tested before the contents, so a shorter file is
    // reported as not ELF.
    std::uint8_t file[16] = {};
    if (source.Size() >= sizeof file)
        source.Read(0, file);
    if (source.Size() < sizeof file || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F')
        throw ResourceError("not an ELF file");
    if (file[4] != kClass32 && file[4] != kClass64)
        throw ResourceError("ELF file of unknown class " + std::to_string(file[4]));
    if (file[5] != kLittleEndian)
        throw ResourceError(file[5] == 2 ? "big-endian ELF files are not supported"
                                         : "ELF file of unknown byte order " + std::to_string(file[5]));
    if (file[6] != 1)
        throw ResourceError("ELF file of unknown version " + std::to_string(file[6]));

    const Layout& l = file[4] == kClass64 ? kElf64 : kElf32;
    // Must precede the first use of the reader, which loads header fields without checking bounds.
    if (source.Size() < l.headerSize)
        throw ResourceError("truncated ELF file: the ELF header ends past the end of the file (" +
                            std::to_string(source.Size()) + " bytes)");
    Reader r(source, l);
    // The header may declare itself longer than the standard size; a smaller declared value is
    // raised to that size.
    r.Cover(0, std::max<std::uint64_t>(l.headerSize, r.U16(l.ehSize)), "the ELF header");

    const std::uint64_t phOff = r.Word(l.phOff);
    const std::uint64_t shOff = r.Word(l.shOff);
    const std::uint16_t phEntSize = r.U16(l.phEntSize);
    const std::uint16_t shEntSize = r.U16(l.shEntSize);
    std::uint64_t phNum = r.U16(l.phNum);
    std::uint64_t shNum = r.U16(l.shNum);

    // With more than 0xFFFE segments or 0xFEFF sections, the counts live in
    // section 0: its sh_info holds the segment count, its sh_size the
    // section count.
    if (shOff != 0 && (shNum == 0 || phNum == kManyProgramHeaders)) {
        if (shEntSize < l.shdrSize)
            throw ResourceError("ELF section header size " + std::to_string(shEntSize) + " is too small");
        // Entry 0 is covered by itself because the full table's length is not known until its
        // fields are read.
        CoverTable(r, shOff, 1, shEntSize, "section header 0");
        if (shNum == 0) {
            shNum = r.Word(shOff + l.shSize);
            // Keeps the count within 32 bits, so that multiplying it by a 16-bit entry size cannot
            // overflow in CoverTable.
            if (shNum > 0xFFFFFFFFu)
                throw ResourceError("ELF file claims " + std::to_string(shNum) + " sections");
        }
        if (phNum == kManyProgramHeaders)
            phNum = r.U32(shOff + l.shInfo);
    }

    if (phNum > 0) {
        // Entries may be larger than the known layout, since the walk steps by the declared size,
        // but not smaller, or field loads would run past an entry.
        if (phEntSize < l.phdrSize)
            throw ResourceError("ELF program header size " + std::to_string(phEntSize) + " is too small");
        CoverTable(r, phOff, phNum, phEntSize, "the program header table");
        for (std::uint64_t i = 0; i < phNum; ++i) {
            const std::uint64_t at = phOff + i * phEntSize;
            if (r.U32(at + l.pType) == kSegmentNull)
                continue;
            r.Cover(r.Word(at + l.pOffset), r.Word(at + l.pFileSize), "segment " + std::to_string(i));
        }
    }
    if (shNum > 0 && shOff != 0) {
        if (shEntSize < l.shdrSize)
            throw ResourceError("ELF section header size " + std::to_string(shEntSize) + " is too small");
        CoverTable(r, shOff, shNum, shEntSize, "the section header table");
        for (std::uint64_t i = 0; i < shNum; ++i) {
            const std::uint64_t at = shOff + i * shEntSize;
            const std::uint32_t type = r.U32(at + l.shType);
            // A NOBITS section's size describes memory, not file bytes; counting it could push the
            // end past the file and make a sound image look truncated.
            if (type == kSectionNull || type == kSectionNoBits)
                continue;
            r.Cover(r.Word(at + l.shOffset), r.Word(at + l.shSize), "section " + std::to_string(i));
        }
    }
    return r.end;
}

}  // namespace curves::rsrc
