// Random access to the bytes of a file, whether they are in memory or on
// disk.  The ELF headers and the resource block are read through it, so a
// file on disk is never read whole: only the bytes its headers and its tail
// name.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace curves::rsrc {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t Size() const = 0;

    // Fills `out` with the bytes from `offset` on.  The caller has checked
    // that they lie inside Size(); a source that cannot deliver them (a read
    // error, a file that shrank) throws ResourceError.
    virtual void Read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// The bytes of a buffer the caller keeps alive.
class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t Size() const override { return bytes_.size(); }
    void Read(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        if (!out.empty())
            std::memcpy(out.data(), bytes_.data() + offset, out.size());
    }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace curves::rsrc
