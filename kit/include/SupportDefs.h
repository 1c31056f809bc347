// Basic types and status codes of the kit.
#pragma once

#include <cstdint>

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
