/*
 * Converts a list of resources to the bytes of a block and back. Serialize makes two passes: the
 * first checks the resources and adds up the size, the second writes header, entries and trailer.
 * Parse works from the outside in, taking header, trailer and checksum before it walks the
 * entries. Both directions apply the same name check, the same rounding to 4 and the same refusal
 * of a repeated pair, so a change to one of these rules affects writing and reading together.
 */
#include "ResourceBlock.h"

#include "Bytes.h"
#include "Crc32.h"

#include <set>
#include <utility>

namespace curves::rsrc {

namespace {

// Adding 3 passes the next multiple of 4 unless n is one already: 5 gives 8, and 8 stays 8.
std::uint64_t AlignUp4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// Names are printable ASCII without spaces, so that a listing can show them
// unquoted and unambiguously.
std::string NameFault(std::span<const std::uint8_t> name)
{
    // The text returned completes "resource N has ..."; an empty string means the name is good.
    if (name.empty())
        return "an empty name";
    if (name.size() > ResourceBlock::kMaxNameLength)
        return "a name of " + std::to_string(name.size()) + " bytes (at most " +
               std::to_string(ResourceBlock::kMaxNameLength) + ")";
    for (std::uint8_t c : name)
        if (c < 0x21 || c > 0x7E)
            return "a name with a byte that is not printable ASCII";
    return {};
}

// A view, not a copy: it holds only while `s` lives unchanged.
std::span<const std::uint8_t> Bytes(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string Ordinal(std::size_t index) { return "resource " + std::to_string(index + 1); }

}  // namespace

std::vector<std::uint8_t> ResourceBlock::Serialize() const
{
    std::set<std::pair<std::uint32_t, std::string>> seen;
    std::uint64_t size = kHeaderSize + kTrailerSize;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        if (std::string fault = NameFault(Bytes(r.name)); !fault.empty())
            throw ResourceError(Ordinal(i) + " has " + fault);
        if (!seen.emplace(r.type, r.name).second)
            throw ResourceError(Ordinal(i) + " repeats " + TypeCodeText(r.type) + " " + r.name);
        // Name and data are padded together, not each alone: a 9-byte name with 25 bytes of data
        // takes 12 + 36 = 48 bytes.
        size += kEntryHeaderSize + AlignUp4(std::uint64_t{r.name.size()} + r.data.size());
        // Tested in every round, this also bounds each length and the count, so the casts to 32
        // bits below lose nothing.
        if (size > 0xFFFFFFFFu)
            throw ResourceError("the resources do not fit in a block of 4 GiB");
    }

    std::vector<std::uint8_t> out;
    out.reserve(size);
    Append32(out, kMagic);
    Append16(out, kVersion);
    Append16(out, kHeaderSize);
    Append32(out, static_cast<std::uint32_t>(resources.size()));
    Append32(out, static_cast<std::uint32_t>(size));
    for (const Resource& r : resources) {
        Append32(out, r.type);
        Append32(out, static_cast<std::uint32_t>(r.name.size()));
        Append32(out, static_cast<std::uint32_t>(r.data.size()));
        out.insert(out.end(), r.name.begin(), r.name.end());
        out.insert(out.end(), r.data.begin(), r.data.end());
        // Both header sizes are multiples of 4, so aligning the whole output adds the same padding
        // that AlignUp4 counted.
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    // The checksum covers all bytes so far, header and padding included, and so must be taken
    // before the trailer is begun.
    Append32(out, Crc32(out));
    Append32(out, static_cast<std::uint32_t>(size));
    Append64(out, kEndMagic);
    return out;
}

void ResourceBlock::CheckHeader(std::span<const std::uint8_t> header, std::uint64_t size)
{
    // This comes first because the loads below reach up to byte 15, which a shorter block may not
    // have.
    if (size < kHeaderSize + kTrailerSize)
        throw ResourceError("resource block too short: " + std::to_string(size) + " bytes, at least " +
                            std::to_string(kHeaderSize + kTrailerSize) + " needed");
    if (Load32(header, 0) != kMagic)
        throw ResourceError("resource block has no CRSB magic");
    if (Load16(header, 4) != kVersion)
        throw ResourceError("resource block has version " + std::to_string(Load16(header, 4)) +
                            ", only version 1 is known");
    if (Load16(header, 6) != kHeaderSize)
        throw ResourceError("resource block header size is " + std::to_string(Load16(header, 6)) + ", expected 16");
    const std::uint32_t declared = Load32(header, 12);
    if (declared != size)
        throw ResourceError("resource block says it is " + std::to_string(declared) + " bytes but " +
                            std::to_string(size) + " bytes are there");
}

ResourceBlock ResourceBlock::Parse(std::span<const std::uint8_t> bytes)
{
    const std::size_t size = bytes.size();
    CheckHeader(bytes, size);
    const std::uint32_t count = Load32(bytes, 8);
    const std::uint32_t declared = Load32(bytes, 12);
    if (size % 4 != 0)
        throw ResourceError("resource block size " + std::to_string(size) + " is not a multiple of 4");

    // Cannot wrap: CheckHeader has refused anything under 32 bytes.
    const std::size_t trailer = size - kTrailerSize;
    if (Load64(bytes, trailer + 8) != kEndMagic)
        throw ResourceError("resource block has no CRSB-END trailer");
    if (Load32(bytes, trailer + 4) != declared)
        throw ResourceError("resource block trailer size " + std::to_string(Load32(bytes, trailer + 4)) +
                            " differs from the header's " + std::to_string(declared));
    const std::uint32_t crc = Crc32(bytes.first(trailer));
    if (Load32(bytes, trailer) != crc)
        throw ResourceError("resource block checksum mismatch (damaged block)");

    // Each entry takes at least 16 bytes, so the loop ends within size / 16
    // steps whatever the count says; nothing is reserved up front.
    ResourceBlock block;
    std::set<std::pair<std::uint32_t, std::string>> seen;
    std::size_t at = kHeaderSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        // `at` starts at 16 and moves only by amounts checked against the room left, so it never
        // passes `trailer` and the subtraction cannot wrap.
        if (trailer - at < kEntryHeaderSize)
            throw ResourceError(Ordinal(i) + " of " + std::to_string(count) + " runs past the end of the block");
        Resource r;
        r.type = Load32(bytes, at);
        // Held in 64 bits so the sum cannot wrap: two lengths of 0xFFFFFFFF round up to
        // 0x200000000 and are refused below.
        const std::uint64_t nameLength = Load32(bytes, at + 4);
        const std::uint64_t dataLength = Load32(bytes, at + 8);
        at += kEntryHeaderSize;
        const std::uint64_t padded = AlignUp4(nameLength + dataLength);
        if (padded > trailer - at)
            throw ResourceError(Ordinal(i) + " of " + std::to_string(count) + " runs past the end of the block");
        const auto name = bytes.subspan(at, nameLength);
        if (std::string fault = NameFault(name); !fault.empty())
            throw ResourceError(Ordinal(i) + " has " + fault);
        r.name.assign(name.begin(), name.end());
        const auto data = bytes.subspan(at + nameLength, dataLength);
        r.data.assign(data.begin(), data.end());
        for (std::size_t p = at + nameLength + dataLength; p < at + padded; ++p)
            if (bytes[p] != 0)
                throw ResourceError(Ordinal(i) + " has non-zero padding");
        at += padded;
        if (!seen.emplace(r.type, r.name).second)
            throw ResourceError(Ordinal(i) + " repeats " + TypeCodeText(r.type) + " " + r.name);
        block.resources.push_back(std::move(r));
    }
    // A count that is too low ends the loop early and shows here; one that is too high fails
    // inside the loop.
    if (at != trailer)
        throw ResourceError("resource block has " + std::to_string(trailer - at) + " bytes after its last resource");
    return block;
}

// The pointer leads into `resources`, so adding or removing entries can invalidate it.
const Resource* ResourceBlock::Find(std::uint32_t type, const std::string& name) const
{
    for (const Resource& r : resources)
        if (r.type == type && r.name == name)
            return &r;
    return nullptr;
}

ResourceBlock TypeBlock(const std::string& mime)
{
    Resource r;
    r.type = kMimeStringType;
    r.name = kTypeResourceName;
    r.data.assign(mime.begin(), mime.end());
    // The NUL counts as data, so the stored length is one more than that of `mime`.
    r.data.push_back(0);
    ResourceBlock block;
    block.resources.push_back(std::move(r));
    return block;
}

std::string TypeCodeText(std::uint32_t type)
{
    std::string text;
    // Highest byte first, so 0x4D494D53 reads "MIMS".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(type >> shift);
        // Bytes from 0x80 up fail either way: as negative values where char is signed, as large
        // ones where it is not.
        if (c < 0x21 || c > 0x7E) {
            static const char digits[] = "0123456789abcdef";
            // Assigning drops the characters gathered so far: 0x4D494D00 gives "0x4d494d00", not
            // "MIM" and a remainder.
            text = "0x";
            for (int nibble = 28; nibble >= 0; nibble -= 4)
                text += digits[(type >> nibble) & 0xF];
            return text;
        }
        text += c;
    }
    return text;
}

}  // namespace curves::rsrc
