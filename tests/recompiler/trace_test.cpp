/*
 * Checks which start addresses the recompiler's trace turns into instruction records and which it
 * marks as untranslatable. The tests put opcodes into the ROM and RAM images of a test_recompiler,
 * trace a batch of addresses, and compare the returned records with lists worked out by hand.
 * Marks and installed modules stay in the recompiler between calls, so the images are filled
 * before tracing, and some tests trace again on the same object to see what earlier work changed.
 */
#include <gtest/gtest.h>

#include <utility>

#include "tests/recompiler/recomp_fixture.h"

namespace {

std::vector<uint32_t> addresses_of(const std::vector<recomp_insn>& records)
{
    std::vector<uint32_t> out;
    for (const recomp_insn& r : records)
        out.push_back(r.addr);
    return out;
}

// Turns the marks back into addresses. miss_marks has one entry per halfword, ROM first and RAM
// straight after it: with 0x1000 bytes of ROM, entry 0x81 is address 0x102 and entry 0x800 is the
// first RAM halfword. Entries with a value other than 1 are left out, and the result is in
// ascending order.
std::vector<uint32_t> marked_untranslatable(const sh3_recompiler& rec)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < rec.miss_marks.size(); ++i) {
        if (rec.miss_marks[i] != 1)
            continue;
        const uint32_t offset = i * 2;
        out.push_back(offset < rec.rom_size ? offset : rec.ram_base + offset - rec.rom_size);
    }
    return out;
}

constexpr uint16_t OP_DIV0U = 0x0019, OP_ROTCL_R2 = 0x4224, OP_DIV1_R5_R1 = 0x3154;

// Branch targets here are the branch address + 4 + 2 * displacement: BT with 4 at 0x100 reaches
// 0x10C, BRA with -1 reaches its own slot at 0x102. A path that hits no opcode from the program
// ends at the RTE filling the images, which gets a record too.
TEST(Trace, PathsFollowTheControlFlowRules)
{
    struct trace_case {
        const char* name;
        std::vector<std::pair<uint32_t, uint16_t>> program;  // over a ROM and RAM of RTE
        std::vector<uint32_t> batch;
        // May be listed in the order the paths find them; the loop sorts a copy.
        std::vector<uint32_t> records;
        // Compared unsorted, so they must be listed with ROM before RAM and ascending. Only
        // addresses where a path was stopped are marked: the division case marks 0x102 and 0x104
        // but not 0x106.
        std::vector<uint32_t> marks;  // physical addresses marked untranslatable
    };
    // clang-format off
    const trace_case cases[] = {
        {"odd and on-chip addresses", {}, {0x101, 0xFFFFD000, 0x0C001001}, {}, {}},
        {"a plain run ends at RTE", {{0x100, OP_NOP}, {0x102, OP_NOP}}, {0x100}, {0x100, 0x102, 0x104}, {}},
        {"the last ROM halfword never starts an instruction",
         {{0xFF8, OP_NOP}, {0xFFA, OP_NOP}, {0xFFC, OP_NOP}, {0xFFE, OP_NOP}}, {0xFF8}, {0xFF8, 0xFFA, 0xFFC}, {}},
        {"the last RAM halfword never starts an instruction",
         {{0x0C000FFC, OP_NOP}, {0x0C000FFE, OP_NOP}}, {0x0C000FFC}, {0x0C000FFC}, {}},
        {"BT pushes its target and goes on", {{0x100, op_bt(4)}}, {0x100}, {0x100, 0x102, 0x10C}, {}},
        {"BSR traces its target and return, not its slot", {{0x100, op_bsr(8)}, {0x102, OP_NOP}},
         {0x100}, {0x100, 0x104, 0x114}, {}},
        {"BT/S traces its target and fall-through", {{0x100, op_bts(2)}, {0x102, OP_NOP}},
         {0x100}, {0x100, 0x104, 0x108}, {}},
        {"RTS ends the path with its slot", {{0x100, OP_RTS}, {0x102, OP_NOP}, {0x104, OP_NOP}}, {0x100}, {0x100}, {}},
        {"JSR pushes its return address", {{0x100, op_jsr(3)}, {0x102, OP_NOP}}, {0x100}, {0x100, 0x104}, {}},
        {"a slot reached as a target gets its own record", {{0x100, op_bra(-1)}, {0x102, OP_NOP}},
         {0x100}, {0x100, 0x102, 0x104}, {}},
        {"a branch in a delay slot marks the branch",
         {{0x100, OP_NOP}, {0x102, op_bra(4)}, {0x104, OP_RTS}}, {0x100}, {0x100}, {0x102}},
        {"SLEEP in a delay slot marks the branch", {{0x100, OP_RTS}, {0x102, OP_SLEEP}}, {0x100}, {}, {0x100}},
        {"mirrors are traced apart", {{0x0C000010, OP_NOP}}, {0x8C000010, 0x0C000010},
         {0x0C000010, 0x0C000012, 0x8C000010, 0x8C000012}, {}},
        {"a branch back into a slot, and a RAM start", {{0x100, op_jsr(1)}, {0x102, OP_NOP}, {0x104, op_bra(-3)}, {0x106, OP_NOP}},
         {0x100, 0xAC000000}, {0x100, 0x104, 0x102, 0xAC000000}, {}},
        {"an unrolled division is left to the interpreter",
         {{0x100, OP_DIV0U}, {0x102, OP_ROTCL_R2}, {0x104, OP_DIV1_R5_R1}, {0x106, OP_ROTCL_R2},
          {0x108, OP_DIV1_R5_R1}, {0x10A, OP_ROTCL_R2}}, {0x100, 0x104, 0x10A}, {0x100, 0x10A, 0x10C}, {0x102, 0x104}},
        {"a single DIV1 is translated", {{0x100, OP_ROTCL_R2}, {0x102, OP_DIV1_R5_R1}, {0x104, OP_NOP}},
         {0x100}, {0x100, 0x102, 0x104, 0x106}, {}},
    };
    // clang-format on
    for (const trace_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recompiler for each case, since marks left by one case would stop paths in the
        // next.
        test_recompiler t;
        for (auto [addr, op] : c.program)
            t.images.put(addr, op);
        std::vector<uint32_t> expected = c.records;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(addresses_of(t.rec.trace(c.batch)), expected);
        EXPECT_EQ(marked_untranslatable(t.rec), c.marks);
    }
}

TEST(Trace, CodeLeftToTheInterpreterIsKnownBeforeItIsTraced)
{
    test_recompiler t;
    const std::pair<uint32_t, uint16_t> program[] = {
        {0x100, OP_DIV0U},      {0x102, OP_ROTCL_R2},   {0x104, OP_DIV1_R5_R1},
        {0x106, OP_ROTCL_R2},   {0x108, OP_DIV1_R5_R1}, {0x10A, OP_ROTCL_R2},
        {0x200, OP_DIV1_R5_R1}, {0x300, op_bra(4)},     {0x302, op_bra(4)}};
    for (auto [addr, op] : program)
        t.images.put(addr, op);
    // The whole run of ROTCL/DIV1 pairs is recognised from the opcodes alone, from any address
    // inside it and before any trace.
    for (uint32_t a : {0x102u, 0x104u, 0x106u, 0x108u})
        EXPECT_TRUE(t.rec.left_to_interpreter(a)) << std::hex << a;
    // DIV0U before the run, the ROTCL after it with no DIV1 following, and a lone DIV1 stay
    // translatable. 0x300 is false only until a trace has marked it.
    for (uint32_t a : {0x100u, 0x10Au, 0x200u, 0x300u, 0xFFFFD000u})
        EXPECT_FALSE(t.rec.left_to_interpreter(a)) << std::hex << a;
    EXPECT_TRUE(t.rec.trace({0x300}).empty());  // a branch in a delay slot: marked
    EXPECT_TRUE(t.rec.left_to_interpreter(0x300));
}

TEST(Trace, RecordsCarryTheBranchClassAndTheSlotWord)
{
    test_recompiler t;
    t.images.put(0x100, op_bsr(-8));
    t.images.put(0x102, OP_NOP);
    t.images.put(0x104, op_bt(-3));
    const std::vector<recomp_insn> records = t.rec.trace({0x100});
    // BSR at 0x100 reaches 0x100 + 4 - 16 = 0xF4 and returns to 0x104, where BT reaches 0x104 + 4
    // - 6 = 0x102. The indexes used below rely on records coming back in address order.
    ASSERT_EQ(addresses_of(records), (std::vector<uint32_t>{0xF4, 0x100, 0x102, 0x104, 0x106}));
    const recomp_insn& bsr = records[1];
    EXPECT_EQ(bsr.opcode, op_bsr(-8));
    EXPECT_EQ(bsr.slot_opcode, OP_NOP);
    EXPECT_EQ(bsr.kind, RECOMP_KIND_DELAYED);
    EXPECT_EQ(bsr.call, 1);
    EXPECT_EQ(bsr.disp, -8);
    EXPECT_EQ(records[2].kind, RECOMP_KIND_PLAIN);  // the slot, reached as BT's target
    const recomp_insn& bt = records[3];
    EXPECT_EQ(bt.kind, RECOMP_KIND_COND);
    EXPECT_EQ(bt.slot_opcode, 0);
    EXPECT_EQ(bt.disp, -3);
    EXPECT_EQ(records[4].kind, RECOMP_KIND_END);
}

TEST(Trace, MarksAndInstalledCodeStopLaterTraces)
{
    test_recompiler t;
    t.images.put(0x200, op_bra(4));
    t.images.put(0x202, op_bra(4));
    // The first call marks 0x200; the second finds the mark and must not add another.
    EXPECT_TRUE(t.rec.trace({0x200}).empty());
    EXPECT_TRUE(t.rec.trace({0x200}).empty());
    EXPECT_EQ(marked_untranslatable(t.rec), std::vector<uint32_t>{0x200});

    t.images.put(0x0C000100, OP_NOP);
    t.translate({0x0C000100});
    ASSERT_EQ(t.rec.modules.size(), 1u);
    t.images.put(0x0C0000FE, OP_NOP);
    // The path stops before 0x0C000100, which now has installed code.
    EXPECT_EQ(addresses_of(t.rec.trace({0x0C0000FE})), std::vector<uint32_t>{0x0C0000FE});
    // Installed code is matched by its full address, so the mirror at 0x8C000100 is still traced,
    // up to the RTE after it.
    EXPECT_EQ(addresses_of(t.rec.trace({0x8C000100})), (std::vector<uint32_t>{0x8C000100, 0x8C000102}));
}

TEST(Trace, NoPathStartsAfter24000RecordsButARunningPathFinishes)
{
    // BSR at 0 with a return path of 24,000 NOPs: the return path is traced
    // first and runs past the limit; the call target and the earlier batch
    // address are then dropped.
    test_recompiler t(0x10000, 0x1000);
    t.images.put(0x0, op_bsr(0x5FFE));  // target 0xC000
    t.images.put(0x2, OP_NOP);
    const uint32_t path_end = 0x4 + 2 * 24000;
    for (uint32_t a = 0x4; a < path_end; a += 2)
        t.images.put(a, OP_NOP);
    const std::vector<recomp_insn> records = t.rec.trace({0xE000, 0x0});
    // One BSR, 24,000 NOPs and the RTE at path_end.
    EXPECT_EQ(records.size(), 24002u);
    EXPECT_EQ(records.back().addr, path_end);
    for (const recomp_insn& r : records)
        ASSERT_LT(r.addr, 0xC000u);
}

TEST(Trace, APathThroughZeroedMemoryStopsAtTheHardLimit)
{
    // RAM holds 65,536 halfwords of 0x0000, a word that does not end a path, so the limit has to
    // be what stops it.
    test_recompiler t(0x1000, 0x20000, 0x0000);
    const std::vector<recomp_insn> records = t.rec.trace({0x0C000000});
    ASSERT_EQ(records.size(), RECOMP_TRACE_HARD_LIMIT);
    EXPECT_EQ(records.back().addr, 0x0C000000u + 2 * (RECOMP_TRACE_HARD_LIMIT - 1));
}

}  // namespace
