// Fuzzes the reading of whole executables: where the ELF image ends and
// whether a resource block follows it.
//
// Beyond not crashing: a fault is a ResourceError with one line of text; a
// block that is found lies at the first 4096-byte boundary after the image
// and runs to the end; and giving a readable file a new block keeps its
// image and makes that block the one found.
#include "ElfImage.h"
#include "ExecutableFile.h"
#include "ResourceBlock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace curves::rsrc;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    LocatedBlock found;
    try {
        found = LocateBlock(file);
    } catch (const ResourceError& e) {
        const std::string what = e.what();
        Require(!what.empty() && what.find('\n') == std::string::npos);
        return 0;
    }
    Require(found.imageEnd <= size);
    Require(found.imageEnd == ElfImageEnd(file));
    if (found.offset) {
        Require(*found.offset == BlockOffsetFor(found.imageEnd));
        Require(*found.offset + found.size == size);
        Require(found.block.Serialize() == std::vector<std::uint8_t>(data + *found.offset, data + size));
    } else {
        Require(found.imageEnd == size);
    }

    const ResourceBlock block = TypeBlock("application/x-vnd.Be-elfexecutable");
    const std::vector<std::uint8_t> stamped = WithBlock(file, block);
    Require(std::equal(data, data + found.imageEnd, stamped.begin()));
    const LocatedBlock again = LocateBlock(stamped);
    Require(again.imageEnd == found.imageEnd);
    Require(again.offset && *again.offset == BlockOffsetFor(found.imageEnd));
    Require(again.block == block);
    return 0;
}
