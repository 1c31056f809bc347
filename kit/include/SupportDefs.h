// Basic types and status codes of the kit.
#pragma once

#include <cstdint>

// The kit's library is built with hidden visibility, and the names of its
// API carry this mark: its shared library exports them alone, and its
// static archive keeps only them global, so no name of the kit's insides
// meets a name of the program's.
#define CURVES_API __attribute__((visibility("default")))

typedef std::int8_t int8;
typedef std::uint8_t uint8;
typedef std::int16_t int16;
typedef std::uint16_t uint16;
typedef std::int32_t int32;
typedef std::uint32_t uint32;
typedef std::int64_t int64;
typedef std::uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;

enum : status_t {
    B_OK = 0,
    B_ERROR = -1,
    B_NO_MEMORY = -2147483646,  // a resource could not be had
    B_BAD_VALUE,                // an argument was refused
    B_WOULD_BLOCK,              // a message queue is full
    B_NAME_NOT_FOUND,           // no field of that name
    B_BAD_TYPE,                 // a field of another type
    B_BAD_PORT_ID,              // the looper has quit
};

// A four-character code, such as a message's `what` or a field's type: the
// characters' bytes from the highest to the lowest, the value GCC gives the
// multi-character literal of the same characters (four_char_code("ROUN") ==
// 0x524F554E).  Unlike the literal it draws no -Wmultichar warning, in a
// header or anywhere else.
constexpr uint32 four_char_code(const char (&code)[5])
{
    return uint32(uint8(code[0])) << 24 | uint32(uint8(code[1])) << 16 | uint32(uint8(code[2])) << 8 |
           uint32(uint8(code[3]));
}
