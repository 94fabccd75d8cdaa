// The board the persistence targets and their seeds load into: booted from
// ROM images in memory (a program that loops at its reset address, the
// synthetic sound ROM, an erased NAND image), made once per process.
#pragma once

#include <cstdint>
#include <vector>

#include "board/board_frame.h"
#include "board/board_state.h"
#include "tests/board/board_fixture.h"

inline void fuzz_run_frames(board_state& b, int frames)
{
    for (int i = 0; i < frames; ++i)
        board_run_frame(&b);
}

inline board_state& fuzz_board()
{
    static board_state* board = [] {
        // bra . with a nop in its slot, the stack long at 4.
        const std::vector<uint8_t> loop = {0xAF, 0xFE, 0x00, 0x09, 0x0C, 0xFF, 0xFF, 0x00};
        board_state* b = make_test_board(loop, false).release();
        fuzz_run_frames(*b, 3);
        return b;
    }();
    return *board;
}
