// The board's address map and I/O ports: one table of accesses, each with
// what it must read or leave behind.
#include <gtest/gtest.h>

#include <functional>

#include "board/board_memory.h"
#include "board_fixture.h"
#include "core/bus_word.h"

namespace {

// The two port kinds are reads through the separate port functions; the others go through the
// normal address map.
enum class op { read8, read16, read32, read64, write8, write16, write32, write64, port64, port8 };

// Makes one access of the given kind on the current board, which the functions find without being
// passed one. Reads ignore v, and writes cut it to their width and return 0.
uint64_t access(op kind, uint32_t a, uint64_t v)
{
    switch (kind) {
    case op::read8: return board_read8(nullptr, a);
    case op::read16: return board_read16(nullptr, a);
    case op::read32: return board_read32(nullptr, a);
    case op::read64: return board_read64(nullptr, a);
    case op::write8: board_write8(nullptr, a, uint8_t(v)); return 0;
    case op::write16: board_write16(nullptr, a, uint16_t(v)); return 0;
    case op::write32: board_write32(nullptr, a, uint32_t(v)); return 0;
    case op::write64: board_write64(nullptr, a, v); return 0;
    case op::port64: return board_port_read64(nullptr, a);
    // A port is 8 bytes wide with its value in the last one. For port D at 0x98, byte address 0x9F
    // therefore sees the value and 0x98 itself sees 0.
    case op::port8: return board_port_read8(nullptr, a);
    }
    return 0;
}

struct map_case {
    // The name goes into the failure trace and is the way to tell which row of the table failed.
    const char* name;
    // Runs after the boot and before the access, to put the board in the state the case needs.
    std::function<void(board_state&)> before;  // may be empty
    op kind;
    uint32_t address;
    // For a read this is compared only when check is empty; a read with a check leaves it unused.
    // Input ports show a pressed button as a 0 bit, so input 0x11 on port D reads as 0xFF - 0x11 =
    // 0xEE.
    uint64_t value;                           // written, or expected from a read
    std::function<void(board_state&)> check;  // may be empty
};

// A NAND page program (command 0x80, column 0, row `page`, one byte, 0x10).
void nand_program(uint32_t page)
{
    // The byte address picks the flash's lane: 0 is data, 1 is command and 2 is address.
    board_write8(nullptr, 0x10000001, 0x80);
    // Column and row are two bytes each, low byte first, so page 0x81 goes out as 0, 0, 0x81, 0.
    for (uint8_t byte : {uint8_t(0), uint8_t(0), uint8_t(page), uint8_t(page >> 8)})
        board_write8(nullptr, 0x10000002, byte);
    // The confirm command is left to the case itself, because that write is the access under test;
    // up to here nothing has been programmed or counted.
    board_write8(nullptr, 0x10000000, 0x5A);
}

// Each byte is 0x11 times its offset, and offset 0 sits in the top bits, so a read of byte 3 must
// give 0x33.
const uint64_t RAM_WORD0 = 0x0011223344556677ull;

// clang-format off
const map_case map_cases[] = {
    {"byte read of RAM takes bits 32-39 for byte 3", [](board_state& b) { b.ram[0] = RAM_WORD0; }, op::read8,
     0x0C000003, 0x33, {}},
    {"halfword write changes only its bits", [](board_state& b) { b.ram[0] = RAM_WORD0; }, op::write16, 0x0C000006,
     0xABCD, [](board_state& b) { EXPECT_EQ(b.ram[0], 0x001122334455ABCDull); }},
    {"P1 alias of RAM", [](board_state& b) { b.ram[1] = 0x8877665544332211ull; }, op::read32, 0x0C00000C,
     0x44332211, {}},
    {"64-bit RAM write", {}, op::write64, 0x0C000010, 0x0102030405060708ull,
     [](board_state& b) { EXPECT_EQ(b.ram[2], 0x0102030405060708ull); }},
    {"ROM long at 8", {}, op::read32, 0x00000008, 0, [](board_state&) {
         // The expected long is put together high byte first from the pattern: bytes 0x38, 0x3F,
         // 0x46 and 0x4D give 0x383F464D.
         const std::vector<uint8_t> p = pattern_program();
         EXPECT_EQ(board_read32(nullptr, 8), uint32_t(p[8]) << 24 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 8 | p[11]);
     }},
    {"ROM ignores writes", {}, op::write32, 0x00100000, 0xDEADBEEF,
     [](board_state& b) { EXPECT_EQ(b.roms.program[0x100000 >> 3], bus_words(pattern_program())[0x100000 >> 3]); }},
    {"unmapped read gives 0", {}, op::read32, 0x14000000, 0, {}},
    {"unmapped write changes nothing", {}, op::write32, 0x14000000, 0xDEADBEEF,
     [](board_state&) { EXPECT_EQ(board_read32(nullptr, 0x14000000), 0u); }},
    {"cache RAM keeps a long", {}, op::write32, 0xF0000014, 0xCAFEF00D, [](board_state& b) {
         // Offset 0x14 is byte 4 of word 2, so the long fills that word's low half and leaves the
         // high half 0.
         EXPECT_EQ(b.cache_ram[2], 0x00000000CAFEF00Dull);
         EXPECT_EQ(board_read32(nullptr, 0xF0000014), 0xCAFEF00Du);
     }},
    {"lower on-chip IPRC by halfword", {}, op::write16, 0x04000016, 0x0800,
     [](board_state& b) { EXPECT_EQ(b.cpu.iprc, 0x0800u); }},
    {"lower on-chip 64-bit read joins two words",
     [](board_state&) {
         // The lower address must end up in the high half of the 64-bit result.
         board_write32(nullptr, 0x04000020, 0x12345678);
         board_write32(nullptr, 0x04000024, 0x9ABCDEF0);
     },
     op::read64, 0x04000020, 0x123456789ABCDEF0ull, {}},
    {"NAND lanes: data, command, address in lane order", {}, op::write32, 0x10000000, 0x00900000,
     [](board_state&) {
         // The write put command 0x90 in lane 1 and address 0 in lane 2. Had the address gone
         // first, the command would have found no address and no ID would follow.
         EXPECT_EQ(board_read8(nullptr, 0x10000000), 0xEC);  // ID byte 0 after command 0x90, address 0
         // This read must not use up an ID byte, since the next one still gets byte 1.
         EXPECT_EQ(board_read32(nullptr, 0x10000004), 0xFFFFFFFFu);
         EXPECT_EQ(board_read16(nullptr, 0x10000000), 0xF1FF);  // ID byte 1 in lane 0, lane 1 reads 0xFF
     }},
    {"NAND program confirm marks its block and counts", [](board_state&) { nand_program(0x40); }, op::write8,
     0x10000001, 0x10, [](board_state& b) {
         // Page 0x40 is 64, the first page of block 1, and its data starts at 64 * 2112.
         EXPECT_EQ(b.nand.dirty_blocks[1], 1);
         // The command, address and data bytes sent beforehand are not counted; the single count
         // comes from the confirm.
         EXPECT_EQ(b.nvram_writes, 1u);
         EXPECT_EQ(b.nand.image[0x40 * 2112], 0x5A);
     }},
    {"NAND random-input program confirm 0x15 counts too",
     [](board_state&) {
         // Page 0x81 is 129, which is 2 * 64 + 1, so the block marked is 2.
         nand_program(0x81);
         board_write8(nullptr, 0x10000001, 0x85);  // random data input within the page
     },
     op::write8, 0x10000001, 0x15, [](board_state& b) {
         EXPECT_EQ(b.nand.dirty_blocks[2], 1);
         EXPECT_EQ(b.nvram_writes, 1u);
     }},
    {"NAND erase confirm marks its block and counts",
     [](board_state&) {
         board_write8(nullptr, 0x10000001, 0x60);
         // The row is 0xC0 = 192, and 192 / 64 is block 3.
         board_write8(nullptr, 0x10000002, 0xC0);
         board_write8(nullptr, 0x10000002, 0x00);
     },
     op::write8, 0x10000001, 0xD0, [](board_state& b) {
         EXPECT_EQ(b.nand.dirty_blocks[3], 1);
         EXPECT_EQ(b.nvram_writes, 1u);
     }},
    {"NAND 0xD0 outside an erase marks nothing", {}, op::write8, 0x10000001, 0xD0, [](board_state& b) {
         // The same confirm byte without a preceding 0x60 has nothing to confirm, so neither the
         // counter nor any block's mark may change.
         EXPECT_EQ(b.nvram_writes, 0u);
         for (uint8_t d : b.nand.dirty_blocks)
             ASSERT_EQ(d, 0);
     }},
    {"clock data-out in lane 1 of a halfword read", {}, op::read16, 0x10C00000, 0x00FE, [](board_state& b) {
         // The clock's data-out is bit 0 of the low byte and the other seven bits read 1, so the
         // halfword is 0x00FE or 0x00FF.
         EXPECT_EQ(board_read16(nullptr, 0x10C00000), 0x00FE | rtc9701_data_out(&b.rtc));
     }},
    {"clock byte read of lane 0 gives 0", {}, op::read8, 0x10C00000, 0, {}},
    {"clock select write counts even without a change", {}, op::write8, 0x10C00001, 0x04, [](board_state& b) {
         // Bit 2 of the written byte selects the clock, and the device holds selected as 0.
         EXPECT_EQ(b.rtc_select, 0);
         EXPECT_EQ(b.rtc.select, 0);
         EXPECT_EQ(b.nvram_writes, 1u);
         // The identical byte is written again and the counter still goes up: it counts writes to
         // the clock, not changes of its pins.
         board_write8(nullptr, 0x10C00001, 0x04);
         EXPECT_EQ(b.nvram_writes, 2u);
         EXPECT_EQ(b.rtc_latch, 0x04u);
     }},
    {"clock pins: data-in before the clock edge", [](board_state&) { board_write8(nullptr, 0x10C00001, 0x04); },
     op::write8, 0x10C00001, 0x07, [](board_state& b) { EXPECT_EQ(b.rtc.command, 1u); }},
    {"clock pins: select after the clock edge",
     [](board_state&) {
         // Selected first and then deselected, so the clock starts this case with no bits taken
         // in.
         board_write8(nullptr, 0x10C00001, 0x04);
         board_write8(nullptr, 0x10C00001, 0x00);  // the device deselected
     },
     op::write8, 0x10C00001, 0x06, [](board_state& b) {
         // 0x06 raises select and the clock pin in one write. If select were applied first, the
         // edge would shift in a bit and bit_count would be 1.
         EXPECT_EQ(b.rtc.select, 0);
         EXPECT_EQ(b.rtc.bit_count, 0u);  // the edge came while still deselected
     }},
    {"sound chip lanes: index then data", {}, op::write16, 0x10400000, 0x0130,
     [](board_state& b) { EXPECT_EQ(b.sound.master_volume, 0x30); }},
    {"sound chip reads 0", {}, op::read16, 0x10400000, 0, {}},
    {"blitter register write", {}, op::write32, 0x18000014, 0x55, [](board_state& b) { EXPECT_EQ(b.blitter.scroll_x, 0x55); }},
    {"blitter reads all ones at 0x24", {}, op::read32, 0x18000024, 0xFFFFFFFF, {}},
    {"blitter DIP register reads the board's byte", [](board_state& b) { b.dip = 0x5A; }, op::read32, 0x18000050,
     0x5A, {}},
    {"port D: up and button A pressed", [](board_state& b) { b.input = 0x11; }, op::port64, 0x98, 0xEE, {}},
    {"port C idle", {}, op::port64, 0x90, 0xFF, {}},
    {"port C: service, test, coins, starts",
     [](board_state& b) { b.input = 0x100000 | 0x200000 | 0x10000 | 0x20000 | 0x40000 | 0x80000; }, op::port64, 0x90,
     0xC0, {}},
    {"port C: coin 2 alone", [](board_state& b) { b.input = 0x20000; }, op::port64, 0x90, 0xF7, {}},
    {"port D idle", {}, op::port64, 0x98, 0xFF, {}},
    {"port E: NAND ready", {}, op::port64, 0xA0, 0xFF, {}},
    {"port F idle", {}, op::port64, 0xA8, 0xFF, {}},
    {"port F: test switch", [](board_state& b) { b.input = 0x400000; }, op::port64, 0xA8, 0xFD, {}},
    {"port J: FPGA configuration", {}, op::port64, 0xC0, 0xFF, {}},
    {"port L: player 2", [](board_state& b) { b.input = 0x0300; }, op::port64, 0xD0, 0xFC, {}},
    {"port L idle", {}, op::port64, 0xD0, 0xFF, {}},
    {"other ports read 0", {}, op::port64, 0x80, 0, {}},
    {"narrow port read covering byte 7", {}, op::port8, 0x9F, 0xFF, {}},
    {"narrow port read of byte 0 sees nothing", {}, op::port8, 0x98, 0, {}},
};
// clang-format on

TEST(BoardMemoryMap, CaseTable)
{
    for (const map_case& c : map_cases) {
        SCOPED_TRACE(c.name);
        // A board of its own for each row keeps the writes and counters of one case out of the
        // next.
        auto board = make_test_board(pattern_program(), false);
        if (c.before)
            c.before(*board);
        const uint64_t got = access(c.kind, c.address, c.value);
        // For writes, access() returns 0, which says nothing about the case, so the returned value
        // is compared for reads only.
        const bool is_read =
            c.kind != op::write8 && c.kind != op::write16 && c.kind != op::write32 && c.kind != op::write64;
        if (is_read && !c.check) {
            EXPECT_EQ(got, c.value);
        }
        if (c.check)
            c.check(*board);
    }
}

// The idle loop's read of its word sleeps the CPU for exactly 10 us, only
// from the loop's address or the halfword after it.
TEST(BoardMemoryMap, IdleSkip)
{
    struct idle_case {
        // Relative to the idle loop's address: 0 and 2 sleep, while 4 and 0xFFFFFFFE, which wraps
        // to -2, lie just outside on either side.
        uint32_t pc_offset;
        op kind;
        // The idle word is the 8 bytes from 0x0C002310, so a byte read at its end, 0x0C002317,
        // counts and a read at 0x0C002318 does not.
        uint32_t address;
        bool sleeps;
    };
    // clang-format off
    const idle_case cases[] = {
        {0, op::read32, 0x0C002310, true},  {2, op::read32, 0x0C002310, true}, {2, op::read8, 0x0C002317, true},
        {4, op::read32, 0x0C002310, false}, {0, op::read32, 0x0C002318, false}, {0xFFFFFFFE, op::read32, 0x0C002310, false},
    };
    // clang-format on
    for (const idle_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pc +" << int32_t(c.pc_offset) << " address " << std::hex << c.address);
        auto board = make_test_board(pattern_program(), false);
        board->cpu.state->pc = 0x80000000 | (board->idle_pc + c.pc_offset);  // P1: the pc is masked for the test
        // Taken before the access, so that the sleep can be measured from the moment of the read.
        const sim_time before = scheduler_now(board->scheduler);
        access(c.kind, c.address, 0);
        sim_timer* sleep = board->exec.sleep_timer;
        if (!c.sleeps) {
            // Without a sleep both signs must be missing: the suspend bit is clear and the timer
            // is not armed.
            EXPECT_FALSE(board->exec.next_suspend & SUSPEND_TRIGGER);
            EXPECT_TRUE(time_is_never(sleep->expire));
            continue;
        }
        EXPECT_TRUE(board->exec.next_suspend & SUSPEND_TRIGGER);
        // 10000000000000 attoseconds are 10^13 / 10^18 s, which is 10 us.
        EXPECT_EQ(time_sub(sleep->expire, before), (sim_time{0, 10000000000000LL}));
    }
}

// A RAM write over translated code calls the recompiler for the access's
// aligned span, whether or not the data changes; a write beside the code
// does not.
TEST(BoardMemoryMap, CodeWriteTest)
{
    struct write_case {
        op kind;
        // Values near the top of the range wrap to negative offsets: 0xFFFFFFFC is -4, the long
        // that ends right before the code.
        uint32_t offset;  // from the code's first halfword
        // Looked at for byte writes alone; the wider writes put back what they have just read.
        bool same_data;
        bool invalidates;
    };
    const write_case cases[] = {
        {op::write8, 1, false, true},           {op::write8, 1, true, true},
        {op::write16, 0, true, true},           {op::write32, 2, true, true},
        {op::write64, 6, true, true},           {op::write8, 0xFFFFFFFF, true, false},
        {op::write16, 0xFFFFFFFE, true, false}, {op::write32, 0xFFFFFFFC, true, false},
        {op::write64, 0xFFFFFFF8, true, false},
    };
    // With this alignment, a long written at offset 2 covers the span from 0 and a 64-bit write at
    // offset 6 does too, so both reach the first instruction.
    constexpr uint32_t code = 0x0C000100;  // 8-aligned: the code starts each span
    for (const write_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width case " << int(c.kind) << " offset " << int32_t(c.offset));
        auto board = make_test_board(pattern_program(), false);
        board_state& b = *board;
        // rts; mov #1, r0
        board_write16(nullptr, code, 0x000B);
        // The second halfword is the delay slot of the rts and belongs to the same piece of code.
        // Both must be in RAM before the translation reads them.
        board_write16(nullptr, code + 2, 0xE001);
        sh3_recompiler rec;
        // The recompiler works on the board's own ROM and RAM, so it has to be attached before it
        // can translate.
        rec.attach_memory({b.roms.program.data(), BOARD_ROM_SIZE, b.ram, BOARD_RAM_BASE, BOARD_RAM_SIZE, 0});
        std::string error;
        // 0x8C000100 is the P1 address of the code at 0x0C000100; the writes below use the
        // physical address.
        ASSERT_TRUE(rec.translate_list({0x8C000100}, error)) << error;
        ASSERT_EQ(rec.installed_modules, 1u);
        // The board was made without a recompiler, so it is connected by hand. This is done after
        // the code was written and translated, so the only write it can notice is the one under
        // test.
        b.recompiler = &rec;
        b.code_map = rec.codemap.data();
        const uint32_t a = code + c.offset;
        switch (c.kind) {
        // The code's byte 1 is 0x0B, so 0x99 is a real change; the other branch writes the old
        // value back.
        case op::write8: board_write8(nullptr, a, c.same_data ? board_read8(nullptr, a) : 0x99); break;
        case op::write16: board_write16(nullptr, a, board_read16(nullptr, a)); break;
        case op::write32: board_write32(nullptr, a, board_read32(nullptr, a)); break;
        default: board_write64(nullptr, a, board_read64(nullptr, a)); break;
        }
        EXPECT_EQ(rec.modules[0].valid == 0, c.invalidates);
        // rec is destroyed before the board at the end of the pass, so the board must let go of
        // both pointers first or it would be left with dangling ones.
        b.recompiler = nullptr;
        b.code_map = nullptr;
    }
}

}  // namespace
