// The board the persistence targets and their seeds load into: booted from
// ROM images in memory (a program that idles, the synthetic sound ROM, an
// erased NAND image), made once per process. The program writes the
// edition's idle loop into RAM and runs it, so that each frame costs the
// instrumented interpreter a few thousand instructions, not 1.7 million.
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
        // (the stack long at 4)     bra main; nop; .long 0x0CFFFF00
        // main:                      mov.l idle_loop, r1; mov.l idle_word, r3
        // (idle_pc: mov.l @r3, r0)   mov.w op_read, r0; mov.w r0, @r1
        // (bra idle_pc)              mov.w op_bra, r0; mov.w r0, @(2, r1)
        // (nop)                      mov #9, r0; mov.w r0, @(4, r1)
        //                            jmp @r1; nop
        // op_read, op_bra:           .word 0x6032, 0xAFFD
        // idle_loop, idle_word:      .long 0x0C1D1346, 0x0C002310
        const std::vector<uint8_t> loop = {0xA0, 0x02, 0x00, 0x09, 0x0C, 0xFF, 0xFF, 0x00, 0xD1, 0x05,
                                           0xD3, 0x06, 0x90, 0x06, 0x21, 0x01, 0x90, 0x05, 0x81, 0x11,
                                           0xE0, 0x09, 0x81, 0x12, 0x41, 0x2B, 0x00, 0x09, 0x60, 0x32,
                                           0xAF, 0xFD, 0x0C, 0x1D, 0x13, 0x46, 0x0C, 0x00, 0x23, 0x10};
        board_state* b = make_test_board(loop, false).release();
        fuzz_run_frames(*b, 3);
        return b;
    }();
    return *board;
}
