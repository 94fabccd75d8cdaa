// The command-list walk shared by the start's copy and cost pass, the dirty
// pre-pass and execution, so that all three see the same commands and stop
// at the same place:
//   opcode 0x2 upload  16 bytes + 2 x width x height of pixel words
//   opcode 0xC clip    4 bytes
//   opcode 0x1 draw    20 bytes
//   anything else      end of the list
// A list without an end stops after 4,194,304 commands or, checked before
// each command, once 2^26 words have been walked, as though an end word
// came there: the word budget bounds a list of huge uploads too.
#pragma once

#include <cstdint>

inline constexpr uint32_t EP1C12_MAX_COMMANDS = 4194304;
inline constexpr uint64_t EP1C12_MAX_LIST_WORDS = uint64_t(1) << 26;
inline constexpr uint32_t EP1C12_LIST_ADDRESS_MASK = 0x1FFFFFFF;

enum class blit_command { upload, clip, draw };

struct blit_upload_geometry {
    uint32_t x, y, width, height;
};

// Upload header words 4-7.
template <typename Read>
blit_upload_geometry blit_read_upload(Read& read, uint32_t address)
{
    return {read(address + 8) & 0x1FFFu, read(address + 10) & 0xFFFu, (read(address + 12) & 0x1FFFu) + 1u,
            (read(address + 14) & 0xFFFu) + 1u};
}

// Walks from start (masked to 29 bits). read(address) -> u16 reads one word;
// visit(command, address) handles one command and may read more of it. The
// walk itself reads word 0 of each command and an upload's size words.
template <typename Read, typename Visit>
void blit_walk_list(uint32_t start, Read&& read, Visit&& visit)
{
    uint32_t address = start & EP1C12_LIST_ADDRESS_MASK;
    uint64_t words = 0;
    for (uint32_t commands = 0; commands < EP1C12_MAX_COMMANDS && words < EP1C12_MAX_LIST_WORDS; ++commands) {
        const uint32_t opcode = read(address) & 0xF000u;
        if (opcode == 0x2000) {
            const blit_upload_geometry g = blit_read_upload(read, address);
            visit(blit_command::upload, address);
            const uint32_t pixels = g.width * g.height;
            address += 16 + 2 * pixels;
            words += 8 + uint64_t(pixels);
        } else if (opcode == 0xC000) {
            visit(blit_command::clip, address);
            address += 4;
            words += 2;
        } else if (opcode == 0x1000) {
            visit(blit_command::draw, address);
            address += 20;
            words += 10;
        } else {
            return;
        }
    }
}
