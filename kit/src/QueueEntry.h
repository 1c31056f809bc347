// One message as a looper's port keeps it: its code, where its fields are,
// and its kind.
#pragma once

#include <SupportDefs.h>

#include <bit>
#include <cstdint>

namespace kit {

// One 8-byte value, written by one store and read back by one load: a
// message written in two halves could not be forwarded to the load that
// takes it.  A program's message with only a code is its code with all else
// zero, the one case the looper's inline paths handle.
struct QueueEntry {
    // Input is a system message that counts against the input bound; a pace
    // entry marks where a change of pace takes its turn, the change itself
    // waiting beside the queue.
    enum class Kind : uint8_t { kProgram, kSystem, kInput, kMergingInput, kPace };

    uint32 what = 0;
    uint32 slot : 24 = 0;  // 1 + index into the pool of fields, or 0 for none
    Kind kind : 8 = Kind::kProgram;

    bool IsSystem() const { return kind != Kind::kProgram; }
    bool IsInput() const { return kind == Kind::kInput || kind == Kind::kMergingInput; }
    bool Plain() const { return (std::bit_cast<uint64_t>(*this) >> 32) == 0; }
    // A program's message with only a code, made as one 8-byte value so
    // that it is written by one store.
    static QueueEntry Plain(uint32 what) { return std::bit_cast<QueueEntry>(uint64_t{what}); }
};
static_assert(sizeof(QueueEntry) == 8);

}  // namespace kit
