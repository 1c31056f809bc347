/*
 * Finds, adds and replaces the resource block that follows an executable's ELF image. LocateBlock
 * splits a file into image, zero padding and block, and throws when the tail is anything else.
 * WithBlock and StampFile both start from that result, keep the image bytes and put the new block
 * at the next aligned offset, one in memory and the other on disk. StampFile builds the new file
 * in a temporary and commits it as its last step.
 */
#include "ExecutableFile.h"

#include "ElfImage.h"
#include "FileCopy.h"
#include "FileSource.h"
#include "TemporaryFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace curves::rsrc {

namespace {

std::string Reason() { return std::strerror(errno); }

std::string ResolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        throw ResourceError(Reason());
    return resolved;
}

void WriteAt(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset, const std::string& name)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A call may write only part of the data. If 60 of 100 bytes go out, the next round writes
        // the other 40 at offset + 60.
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ResourceError("cannot write " + name + ": " + Reason());
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::uint64_t BlockOffsetFor(std::uint64_t imageEnd)
{
    // Rounds up to a multiple of the alignment and leaves exact multiples alone: were the
    // alignment 16, 33 would give 48 and 32 would stay 32.
    return (imageEnd + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
}

LocatedBlock LocateBlock(const ByteSource& file)
{
    LocatedBlock found;
    found.imageEnd = ElfImageEnd(file);
    const std::uint64_t size = file.Size();
    // No tail means no block, which is a normal result and not an error.
    if (found.imageEnd == size)
        return found;

    const std::uint64_t offset = BlockOffsetFor(found.imageEnd);
    const std::string what = std::to_string(size - found.imageEnd) + " bytes after the ELF image (which ends at " +
                             std::to_string(found.imageEnd) + ")";
    // The tail ends within the padding or right after it, leaving no byte for a block. This test
    // also keeps the padding read below inside the file.
    if (offset >= size)
        throw ResourceError(what + " are not a resource block");
    std::vector<std::uint8_t> padding(static_cast<std::size_t>(offset - found.imageEnd));
    file.Read(found.imageEnd, padding);
    if (std::any_of(padding.begin(), padding.end(), [](std::uint8_t b) { return b != 0; }))
        throw ResourceError(what + " are not a resource block: no zero padding up to offset " + std::to_string(offset));
    try {
        // A block too large to read is judged by its header alone: a
        // foreign tail of any size is then refused as cheaply as a short one.
        const std::uint64_t available = size - offset;
        if (available > kMaxBlockSize) {
            std::uint8_t header[ResourceBlock::kHeaderSize];
            file.Read(offset, header);
            ResourceBlock::CheckHeader(header, available);
            throw ResourceError("it is " + std::to_string(available) + " bytes, more than the " +
                                std::to_string(kMaxBlockSize >> 20) + " MiB this tool reads");
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(available));
        file.Read(offset, bytes);
        found.block = ResourceBlock::Parse(bytes);
    } catch (const ResourceError& e) {
        throw ResourceError(what + " are not a valid resource block at offset " + std::to_string(offset) + ": " +
                            e.what());
    }
    // Set only once the block has parsed, so callers can tell a found block from none by the
    // offset.
    found.offset = offset;
    found.size = size - offset;
    return found;
}

LocatedBlock LocateBlock(std::span<const std::uint8_t> file) { return LocateBlock(SpanSource(file)); }

std::vector<std::uint8_t> WithBlock(std::span<const std::uint8_t> file, const ResourceBlock& block)
{
    // Throws on a foreign tail, so such bytes are not silently dropped.
    const LocatedBlock found = LocateBlock(file);
    const std::vector<std::uint8_t> bytes = block.Serialize();
    // Copies the image alone; an old block and its padding are left behind, so repeated stamping
    // does not pile up blocks.
    std::vector<std::uint8_t> out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(found.imageEnd));
    out.resize(BlockOffsetFor(found.imageEnd), 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

LocatedBlock LocateBlockInFile(const std::string& path) { return LocateBlock(FileSource(path)); }

void CheckReplaceable(const std::string& path)
{
    const std::string target = ResolvedPath(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        throw ResourceError(Reason());
    if (!S_ISREG(st.st_mode))
        throw ResourceError("not a regular file");
    // Both tests are needed: access succeeds for root even when no write bit is set, while the
    // mode bits do not tell whether this user may write.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0)
        throw ResourceError("file is read-only");
}

void StampFile(const std::string& path, const ResourceBlock& block)
{
    CheckReplaceable(path);
    // Symbolic links are resolved first, so the temporary is made for the real file and not for a
    // link to it.
    const std::string target = ResolvedPath(path);
    const FileSource source(target);
    const LocatedBlock found = LocateBlock(source);
    // An identical block leaves the file untouched. Without the offset test, a file with no block
    // would be compared by a block that was never read.
    if (found.offset && found.block == block)
        return;

    const std::vector<std::uint8_t> bytes = block.Serialize();
    const std::uint64_t offset = BlockOffsetFor(found.imageEnd);
    TemporaryFile temp(target);
    CopyKeepingHoles(source.fd(), temp.fd(), found.imageEnd, temp.path());
    // The padding is left a hole, which reads as zeros.
    if (::ftruncate(temp.fd(), static_cast<off_t>(offset)) != 0)
        throw ResourceError("cannot write " + temp.path() + ": " + Reason());
    WriteAt(temp.fd(), bytes, offset, temp.path());
    // Comes after the last write, because on Linux writing to a file can clear its set-user-ID bit
    // and its capabilities.
    CopyOwnerModeAndAttributes(source.fd(), source.status(), temp.fd(), temp.path());
    // Data is flushed before the commit, so a write error that shows up late still stops the
    // replacement.
    if (::fsync(temp.fd()) != 0)
        throw ResourceError("cannot write " + temp.path() + ": " + Reason());
    temp.Commit();
}

}  // namespace curves::rsrc
