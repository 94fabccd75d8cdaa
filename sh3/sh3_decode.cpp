/*
 * Asks sh3_handler_of for the handler of every opcode; constinit makes the build fail if that
 * cannot be done at compile time.
 */
#include "sh3/sh3_decode.h"

#include "sh3/sh3_decode_map.h"

namespace {

constexpr std::array<uint8_t, 65536> build_decode_table()
{
    std::array<uint8_t, 65536> table{};
    // The counter is wider than an opcode because a 16-bit one would wrap to 0 and never reach
    // 65536.
    for (uint32_t op = 0; op < 65536; op++)
        table[op] = static_cast<uint8_t>(sh3_handler_of(static_cast<uint16_t>(op)));
    return table;
}

}  // namespace

constinit const std::array<uint8_t, 65536> sh3_decode_table = build_decode_table();
