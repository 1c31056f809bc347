// CRC-32 as zlib, PNG and Ethernet compute it: reflected polynomial
// 0xEDB88320, initial value and final XOR 0xFFFFFFFF.  crc32("123456789")
// is 0xCBF43926.
#pragma once

#include <cstdint>
#include <span>

namespace curves::rsrc {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

}  // namespace curves::rsrc
