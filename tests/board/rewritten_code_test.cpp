// The board program that keeps rewriting its RAM code (sh/code_patch_program.s),
// once per rewrite period: the interpreter and the recompiler agree frame by
// frame and save the same state, the rewritten routines return what their
// latest immediates say, and on the recompiler the program settles: nothing
// is compiled any more and nearly all of its cycles run natively.
#include <gtest/gtest.h>

#include <string>

#include "board/board_frame.h"
#include "board/board_memory.h"
#include "board/save_state.h"
#include "board_fixture.h"

namespace {

constexpr int FRAMES = 400;

struct sums {
    uint32_t mov = 0, trap = 0, unchanged = 0;
    bool operator==(const sums&) const = default;
};

// What the program's frames 0 to FRAMES - 1 add up, rewriting its MOV #imm
// and TRAPA #imm every `period` frames (0: never).
sums expected_sums(uint32_t period)
{
    sums s;
    uint32_t mov_imm = 0, trapa_imm = 64;
    for (uint32_t n = 0; n < FRAMES; ++n) {
        if (period && n % period == 0) {
            mov_imm = n & 127;
            trapa_imm = 64 + (n & 63);
        }
        s.mov += mov_imm + 1;
        s.trap += trapa_imm << 2;
        s.unchanged += 136 * n;
    }
    return s;
}

struct patch_run {
    std::vector<uint64_t> hashes;
    sums results;
    state_stream state;            // saved after the last frame
    double native_share_late = 0;  // of the cycles in the second half of the frames
    uint32_t units_late = 0;       // units generated in the second half
};

patch_run run_program(const std::vector<uint8_t>& program, bool recompiler)
{
    patch_run out;
    auto board = make_test_board(program, recompiler);
    board_state& b = *board;
    EXPECT_EQ(b.recompiler_ready, recompiler) << b.recompiler_status;
    if (recompiler)
        b.recompiler->async_compile = 0;  // each unit installs after the next frame: the run repeats exactly
    uint64_t native0 = 0, interp0 = 0;
    uint32_t units0 = 0;
    for (int n = 1; n <= FRAMES; ++n) {
        if (n == FRAMES / 2 && recompiler) {
            native0 = b.cpu.native_cycles;
            interp0 = b.cpu.interp_cycles;
            units0 = b.recompiler->generated_count;
        }
        board_run_frame(&b);
        out.hashes.push_back(board_frame_hash(b));
    }
    out.results = {board_read32(nullptr, 0x0C004004), board_read32(nullptr, 0x0C004008),
                   board_read32(nullptr, 0x0C00400C)};
    EXPECT_TRUE(state_save(b, out.state));
    if (recompiler) {
        const uint64_t native = b.cpu.native_cycles - native0, interp = b.cpu.interp_cycles - interp0;
        out.native_share_late = native + interp ? double(native) / double(native + interp) : 0;
        out.units_late = b.recompiler->generated_count - units0;
    }
    return out;
}

TEST(RewrittenCode, BothCpusAgreeAndNativeCodeSettles)
{
    for (uint32_t period : {1u, 16u, 0u}) {
        SCOPED_TRACE(testing::Message() << "rewritten every " << period << " frames");
        const std::vector<uint8_t> program = board_test_program("code_patch_" + std::to_string(period));
        if (program.empty())
            GTEST_SKIP() << "no SH programs (SH cross tools missing)";
        const patch_run interpreted = run_program(program, false);
        const patch_run native = run_program(program, true);
        const sums expected = expected_sums(period);
        EXPECT_EQ(interpreted.results, expected);
        EXPECT_EQ(native.results, expected);
        ASSERT_EQ(interpreted.hashes.size(), native.hashes.size());
        for (size_t i = 0; i < interpreted.hashes.size(); ++i)
            ASSERT_EQ(interpreted.hashes[i], native.hashes[i]) << "frame " << i + 1;
        EXPECT_TRUE(interpreted.state == native.state);
        EXPECT_GE(native.native_share_late, 0.9);
        EXPECT_EQ(native.units_late, 0u);
    }
}

}  // namespace
