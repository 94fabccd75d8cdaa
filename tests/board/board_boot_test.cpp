// Boot: the timer list, reset state, the EEPROM and NAND change list taken
// at boot, what a second boot keeps, and the interpreter's board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "board/board_memory.h"
#include "board_fixture.h"
#include "recompiler/recomp_native_backend.h"
#include "tests/support/untouched_pages.h"

namespace {

// One erase block is 64 pages of 2112 bytes, 64 * 2112 = 135168, so page n starts at byte n * 2112
// and belongs to block n / 64.
constexpr uint32_t BLOCK_BYTES = 135168;

// The ids come out in list order, so comparing them with a fixed vector checks the order of the
// timers as well as which ones exist.
std::vector<int32_t> timer_ids(const board_state& b)
{
    std::vector<int32_t> ids;
    for (const sim_timer* t : b.timers)
        ids.push_back(t->id);
    return ids;
}

TEST(BoardBoot, TimerListAndResetState)
{
    // make_test_board has already booted the board once, so the first pass checks that boot and
    // the second pass checks the one at the end of the loop body.
    auto board = make_test_board(pattern_program(), false);
    const std::vector<int32_t> expected = {10, 11, 100, 101, 102, 103, 104, 105, 106, 107, 108, 12, 13, 14, 15, 200};
    for (int boot = 0; boot < 2; ++boot) {
        SCOPED_TRACE(boot);
        EXPECT_EQ(timer_ids(*board), expected);
        EXPECT_EQ(board->cpu.state->pc, 0xA0000000u);
        EXPECT_EQ(board->cpu.state->r[15], 0x0CFFFF00u);  // the ROM long at 4
        // The two timer pointers are tied to places in the list: index 1 is id 11 and index 11 is
        // id 12 in the expected order.
        EXPECT_EQ(board->exec.sleep_timer, board->timers[1]);
        EXPECT_EQ(board->rtc.tick_timer, board->timers[11]);
        board_boot(board.get(), nullptr, 0, nullptr, 0);
    }
}

// An EEPROM image counts when it is exactly 512 bytes long. One byte less or more is ignored as a
// whole and leaves the erased state, 0xFF throughout, with no partial copy.
TEST(BoardBoot, EepromImageTakenOnlyWhole)
{
    struct eeprom_case {
        size_t length;  // 0: none given
        bool taken;
    };
    // The first element names its type so that the plain braced ones after it can convert to it.
    for (const eeprom_case& c : {eeprom_case{0, false}, {511, false}, {513, false}, {512, true}}) {
        SCOPED_TRACE(c.length);
        auto board = make_test_board(pattern_program(), false);
        std::vector<uint8_t> image(c.length);
        // The fill wraps at 256, so byte 300 holds 44. It differs from 0xFF nearly everywhere,
        // which lets the export tell a taken image from an erased one.
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i);
        // For length 0 the pointer is null too, which is how a caller says that there is no saved
        // EEPROM.
        board_boot(board.get(), c.length ? image.data() : nullptr, c.length, nullptr, 0);
        std::vector<uint8_t> out;
        rtc9701_export_eeprom(board->rtc, out);
        ASSERT_EQ(out.size(), 512u);
        for (size_t i = 0; i < 512; ++i)
            ASSERT_EQ(out[i], c.taken ? uint8_t(i) : 0xFF) << i;
    }
}

// A NAND change list: u32 count, then (u32 block, block bytes) entries.
struct nand_list {
    // The count goes in first and entry() does not adjust it, so a case can announce more or fewer
    // entries than it appends.
    std::vector<uint8_t> bytes;
    explicit nand_list(uint32_t count) { put(count); }
    // Appends the value low byte first, whatever the host's byte order: put(1024) adds 00 04 00
    // 00.
    void put(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    // Adds a block number and then length copies of fill. A length under BLOCK_BYTES makes an
    // entry that is cut short, and the returned reference lets calls be chained.
    nand_list& entry(uint32_t block, uint8_t fill, size_t length = BLOCK_BYTES)
    {
        put(block);
        bytes.insert(bytes.end(), length, fill);
        return *this;
    }
};

// One board goes through the whole table, so each boot must also undo the case before it: blocks 3
// and 7 from the first case have to be erased and clean again in the second.
TEST(BoardBoot, NandChangeList)
{
    struct list_case {
        const char* name;
        std::vector<uint8_t> list;
        std::vector<std::pair<uint32_t, uint8_t>> restored;  // block, fill; all others stay erased and clean
    };
    // clang-format off
    const list_case cases[] = {
        {"two whole entries", nand_list(2).entry(3, 0x11).entry(7, 0x22).bytes, {{3, 0x11}, {7, 0x22}}},
        {"count 2 with one entry and 2 bytes", [] { auto l = nand_list(2).entry(5, 0x33); l.bytes.push_back(1); l.bytes.push_back(2); return l.bytes; }(),
         {{5, 0x33}}},
        {"index 1024 ends the list", nand_list(3).entry(1, 0x44).entry(1024, 0x55).entry(2, 0x66).bytes, {{1, 0x44}}},
        {"an entry cut short is dropped", nand_list(2).entry(4, 0x77).entry(6, 0x88, 1000).bytes, {{4, 0x77}}},
        {"count 0 changes nothing", nand_list(0).entry(4, 0x77).bytes, {}},
        {"shorter than 4 bytes changes nothing", {1, 0, 0}, {}},
        {"the count bounds the entries", nand_list(1).entry(8, 0x99).entry(9, 0xAA).bytes, {{8, 0x99}}},
    };
    // clang-format on
    auto board = make_test_board(pattern_program(), false);
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.name);
        board_boot(board.get(), nullptr, 0, c.list.data(), c.list.size());
        const nand_device& nand = board->nand;
        ASSERT_EQ(nand.dirty_blocks.size(), 1024u);
        // Every block is looked at, not just the listed ones, so a restore into a wrong block
        // fails as well. The first and last byte stand for the block's whole fill.
        for (uint32_t block = 0; block < 1024; ++block) {
            uint8_t fill = 0xFF;
            bool dirty = false;
            // A block that is not in the restored list keeps the defaults above, 0xFF and not
            // dirty.
            for (auto [b, f] : c.restored)
                if (b == block) {
                    fill = f;
                    dirty = true;
                }
            ASSERT_EQ(nand.dirty_blocks[block], dirty) << block;
            const uint8_t* p = nand.image.data() + size_t(block) * BLOCK_BYTES;
            ASSERT_EQ(p[0], fill) << block;
            ASSERT_EQ(p[BLOCK_BYTES - 1], fill) << block;
        }
        // What boot restores, the change list gives back.
        std::vector<uint8_t> again;
        board_nand_changes(*board, again);
        // The export is a 4-byte count plus a block number and a full block for each dirty one:
        // two entries give 4 + 2 * 135172 = 270348 bytes, and none gives just the 4-byte count.
        EXPECT_EQ(again.size(), 4 + c.restored.size() * (4 + BLOCK_BYTES));
    }
}

// The game erases one block and programs a page of another through the
// flash's lanes (data 0, command 1, address 2); a boot then reads the ROM
// set's image again, and the set's image itself never changed.
TEST(BoardBoot, BootAfterNandWritesStartsFromTheSetsImage)
{
    auto board = make_test_board(pattern_program(), false);
    board_state& b = *board;
    // Four blocks of patterned data make both later writes visible: block 1 starts with 0x08 and
    // page 130 with 0x98, so neither byte already holds the value the test writes.
    std::vector<uint8_t> rom(4 * BLOCK_BYTES);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = uint8_t(i * 11 + (i >> 9));
    // Changing the set's image does not reach the running device by itself; the boot on the next
    // line loads it.
    b.roms.nand = nand_make_image(b.nand, rom.data(), rom.size());
    board_boot(&b, nullptr, 0, nullptr, 0);
    // Sends the bytes one by one to a single lane, in the order given, since the flash takes its
    // address as a sequence of bytes.
    const auto lane = [&](uint32_t which, std::initializer_list<uint8_t> bytes) {
        for (uint8_t byte : bytes)
            board_nand_write(&b, which, byte);
    };
    // An erase is command 0x60, a two-byte row with the low byte first, then the confirm 0xD0. Row
    // 64 is the first page of block 64 / 64 = 1.
    lane(1, {0x60});
    lane(2, {64, 0});  // block 1
    lane(1, {0xD0});
    // A page program is command 0x80, two column bytes, two row bytes, the data, then the confirm
    // 0x10. Row 130 is 2 * 64 + 2.
    lane(1, {0x80});
    lane(2, {0, 0, 130, 0});  // page 2 of block 2
    lane(0, {0x00, 0x00, 0x00});
    lane(1, {0x10});
    // These checks prove that the erase and the program took effect. Without them the comparison
    // after the boot could pass on a device that had ignored the writes.
    ASSERT_EQ(b.nand.dirty_blocks[1] + b.nand.dirty_blocks[2], 2);
    ASSERT_EQ(b.nand.image[BLOCK_BYTES], 0xFF);
    ASSERT_EQ(b.nand.image[130 * 2112], 0x00);

    board_boot(&b, nullptr, 0, nullptr, 0);
    // The form with two end iterators compares the lengths too. The next check covers just the
    // four blocks built from rom, the front part of the image.
    EXPECT_TRUE(std::equal(b.nand.image.begin(), b.nand.image.end(), b.roms.nand.begin(), b.roms.nand.end()));
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), b.roms.nand.begin()));
    EXPECT_EQ(std::count(b.nand.dirty_blocks.begin(), b.nand.dirty_blocks.end(), 1), 0);
}

TEST(BoardBoot, SecondBootKeepsImagesAndSettingsClearsMemory)
{
    auto board = make_test_board(pattern_program(), false);
    board_state& b = *board;
    const std::vector<uint64_t> program = b.roms.program;
    // The address is kept, not the contents: the boot must clear main RAM in place, because other
    // parts such as the blitter hold pointers into it.
    const uint64_t* ram = b.ram;
    b.input = 0x1234;
    b.dip = 7;
    // The accesses name no board and reach the one just booted. The first goes to main RAM and the
    // second to cache RAM, which are cleared separately.
    board_write32(nullptr, 0x0C000040, 0xDEADBEEF);
    board_write32(nullptr, 0xF0000040, 0xDEADBEEF);
    b.frame[100] = 0x123456;
    b.frame_count = 9;
    b.rewind_base_valid = 1;
    board_boot(&b, nullptr, 0, nullptr, 0);
    EXPECT_EQ(b.roms.program, program);
    EXPECT_EQ(b.ram, ram);
    EXPECT_EQ(b.input, 0x1234u);
    EXPECT_EQ(b.dip, 7);
    EXPECT_EQ(board_read32(nullptr, 0x0C000040), 0u);
    EXPECT_EQ(board_read32(nullptr, 0xF0000040), 0u);
    // The picture is 320 * 240 = 76800 pixels and keeps that size while its contents go back to 0.
    EXPECT_EQ(b.frame.size(), 76800u);
    EXPECT_EQ(b.frame[100], 0u);
    EXPECT_EQ(b.frame_count, 0u);
    EXPECT_EQ(b.rewind_base_valid, 0);  // boot replaced video memory
    EXPECT_EQ(b.blitter.main_ram, reinterpret_cast<const uint16_t*>(b.ram));
}

// What a state load writes whole is in memory from the boot on, and again
// after a later boot: video memory, main RAM and the load backup's copy of
// it, so that the session's first load takes no memory new to the system.
// Cache RAM, which the game uses a little of, stays as it was touched.
TEST(BoardBoot, WhatAStateLoadWritesWholeIsInMemoryFromTheBoot)
{
    // Without the system's help the pages come in as they are touched, and the test would have
    // nothing to measure.
    if (!system_populates_pages())
        GTEST_SKIP() << "the system cannot be asked to bring pages in";
    auto board = make_test_board(pattern_program(), false);
    board_state& b = *board;
    // Memory is judged in pieces of 2 MB. The arrays of 8-byte words are asked in elements, so the
    // same piece is part / 8 = 262144 words there.
    const size_t part = size_t(2) << 20;
    // An empty answer counts as failure, because all_of is true for an empty range and would let a
    // missing array pass.
    const auto all_in = [](const std::vector<uint8_t>& units) {
        return !units.empty() && std::all_of(units.begin(), units.end(), [](uint8_t u) { return u == 1; });
    };
    for (int boot = 1; boot <= 2; ++boot) {
        SCOPED_TRACE(boot);
        EXPECT_TRUE(all_in(b.blitter.vram->memory.touched_units(part)));
        EXPECT_TRUE(all_in(b.ram_words.touched_units(part / 8)));
        // The backup must have its full size before its pages are asked about, or a short one
        // could look complete.
        ASSERT_EQ(b.state_backup.ram.size(), BOARD_RAM_WORDS);
        EXPECT_TRUE(all_in(b.state_backup.ram.touched_units(part / 8)));
        // The opposite result is wanted here, in units of 512 words or 4096 bytes. It also shows
        // that the measurement can tell untouched memory from touched.
        EXPECT_FALSE(all_in(b.cache_words.touched_units(4096 / 8)));
        board_boot(&b, nullptr, 0, nullptr, 0);
    }
}

TEST(BoardBoot, InterpreterBoardHasNoRecompiler)
{
    auto board = make_test_board(pattern_program(), false);
    // With the recompiler off these three pointers stay null together.
    EXPECT_EQ(board->recompiler, nullptr);
    EXPECT_EQ(board->cpu.lookup_hook, nullptr);
    EXPECT_EQ(board->code_map, nullptr);
}

TEST(BoardBoot, RecompilerKeptAcrossBoots)
{
    // Without the assembled program there is no code to translate, so the test is skipped and not
    // failed.
    if (synthetic_program().empty())
        GTEST_SKIP() << "no synthetic program (SH cross tools missing)";
    auto board = make_test_board(synthetic_program(), true);
    board_state& b = *board;
    // This stops the test before rec is dereferenced below, and prints the board's own status text
    // as the reason.
    ASSERT_TRUE(b.recompiler_ready) << b.recompiler_status;
    sh3_recompiler* rec = b.recompiler;
    EXPECT_EQ(b.cpu.lookup_hook, recomp_native_lookup);
    EXPECT_EQ(b.cpu.lookup_context, rec);
    EXPECT_EQ(b.code_map, rec->codemap.data());
    board_boot(&b, nullptr, 0, nullptr, 0);
    // A later boot must keep the same recompiler object, since the lookup context and the code map
    // pointer both lead into it.
    EXPECT_EQ(b.recompiler, rec);
    EXPECT_TRUE(b.recompiler_ready);
    EXPECT_EQ(b.code_map, rec->codemap.data());
}

}  // namespace
