// Fuzzes the reader of resource blocks.
//
// A block carries a checksum, so random bytes rarely get past it.  When the
// input's first byte is odd, the rest is first made to look whole: its
// magic numbers, sizes and checksum are set to what the reader expects, so
// that the fuzzer explores the entries.  Beyond not crashing: a fault is a
// ResourceError with one line of text, and a block that is read back is
// exactly what writing it gives, byte for byte.
#include "Bytes.h"
#include "Crc32.h"
#include "ResourceBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using curves::rsrc::ResourceBlock;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void MakeWhole(std::vector<std::uint8_t>& b)
{
    b.resize(b.size() & ~std::size_t{3});
    const std::size_t size = b.size();
    if (size < ResourceBlock::kHeaderSize + ResourceBlock::kTrailerSize)
        return;
    using curves::rsrc::Store32;
    Store32(b, 0, ResourceBlock::kMagic);
    Store32(b, 4, ResourceBlock::kVersion | (ResourceBlock::kHeaderSize << 16));
    Store32(b, 12, static_cast<std::uint32_t>(size));
    const std::size_t trailer = size - ResourceBlock::kTrailerSize;
    Store32(b, trailer + 4, static_cast<std::uint32_t>(size));
    Store32(b, trailer + 8, static_cast<std::uint32_t>(ResourceBlock::kEndMagic));
    Store32(b, trailer + 12, static_cast<std::uint32_t>(ResourceBlock::kEndMagic >> 32));
    Store32(b, trailer, curves::rsrc::Crc32(std::span<const std::uint8_t>(b).first(trailer)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1)
        MakeWhole(bytes);
    ResourceBlock block;
    try {
        block = ResourceBlock::Parse(bytes);
    } catch (const curves::rsrc::ResourceError& e) {
        const std::string what = e.what();
        Require(!what.empty() && what.find('\n') == std::string::npos);
        return 0;
    }
    Require(block.Serialize() == bytes);
    Require(ResourceBlock::Parse(block.Serialize()) == block);
    return 0;
}
