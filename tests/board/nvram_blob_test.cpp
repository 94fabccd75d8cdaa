// The NVRAM slots on the synthetic set: the blob of a fresh board, what
// makes it dirty, the blobs a load takes or refuses, a reset, and NAND
// changes too large for the buffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_memory.h"
#include "board/game_adapters.h"
#include "board/nvram_blob.h"
#include "board_fixture.h"
#include "platform/log.h"
#include "tests/support/failing_allocation.h"
#include "tests/temp_folder.h"

namespace {

using bytes = std::vector<uint8_t>;

// 64 pages of 2,112 bytes, the size of a block's data in the blob.
constexpr size_t BLOCK = 135168;
// The size of the buffer that the tests hand to a save.
constexpr size_t MIB = 1048576;

// Appends the value low byte first, the order of the count and block indices in the blob.
void put32(bytes& p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p.push_back(uint8_t(v >> (8 * i)));
}

bytes eeprom_pattern()
{
    bytes e(512);
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = uint8_t(i * 7 + 1);
    return e;
}

// A blob: the magic, an EEPROM image, a count and entries of a block index
// and its fill byte, cut by `cut` bytes at the end.
bytes blob(uint32_t count, const std::vector<std::pair<uint32_t, uint8_t>>& entries, size_t cut = 0)
{
    bytes b = {'Q', 'E', 'M', 'N'};
    const bytes e = eeprom_pattern();
    b.insert(b.end(), e.begin(), e.end());
    // The count is written as given and not taken from the entries, so a test can claim more
    // blocks than follow.
    put32(b, count);
    for (const auto& [block, fill] : entries) {
        put32(b, block);
        b.insert(b.end(), BLOCK, fill);
    }
    b.erase(b.end() - long(cut), b.end());
    return b;
}

class NvramSlots : public temp_folder_test {
protected:
    void SetUp() override
    {
        // A skip leaves before anything is loaded or opened.
        if (synthetic_set_zip().empty())
            GTEST_SKIP() << "no synthetic program (SH cross tools missing)";
        temp_folder_test::SetUp();
        log_path = at("log.txt");
        log_open(log_path.c_str());
        adapter_interpreter = true;
        char msg[512] = "";
        ASSERT_TRUE(adapter_load_edition(0, synthetic_set_zip().c_str(), msg, sizeof msg)) << msg;
        buffer.assign(MIB, 0);
    }
    // googletest calls this even when SetUp skipped or failed, so the unload also runs with
    // nothing loaded. The log is closed before the base class cleans up.
    void TearDown() override
    {
        adapter_unload();
        adapter_interpreter = false;
        log_close();
        temp_folder_test::TearDown();
    }
    bytes save()
    {
        // A save also clears the dirty mark when all changes fit, so a test that looks at the mark
        // must do so before calling this. A save that returns 0 gives an empty vector.
        const size_t n = adapter_nvram_save(buffer.data(), buffer.size());
        return bytes(buffer.begin(), buffer.begin() + long(n));
    }
    void run(int frames)
    {
        std::vector<int16_t> samples(2 * 4096);
        int32_t count = 0;
        for (int i = 0; i < frames; ++i)
            adapter_run_frame(samples.data(), &count, nullptr, 0);
    }
    // An EEPROM word written bit by bit over the clock's pins, as the game
    // writes them: data in bit 0, clock bit 1, select (active low) bit 2.
    void write_eeprom_word(uint32_t address, uint32_t value)
    {
        constexpr uint32_t RTC_PINS = 0x10C00001;
        board_write8(nullptr, RTC_PINS, 0x00);  // deselected
        // Sends the highest bit first, with three writes for each bit: the data with the clock
        // low, the clock raised, the clock low again. A 1 goes out as 0x05, 0x07, 0x05 and a 0 as
        // 0x04, 0x06, 0x04.
        auto send = [&](uint32_t v, int bits) {
            for (int i = bits - 1; i >= 0; --i) {
                const uint8_t data = uint8_t(0x04 | ((v >> i) & 1));
                board_write8(nullptr, RTC_PINS, data);
                board_write8(nullptr, RTC_PINS, data | 0x02);
                board_write8(nullptr, RTC_PINS, data);
            }
        };
        // One write is 32 bits in this order: four of command, twelve of address, sixteen of
        // value.
        send(0b0010, 4);
        send(address, 12);
        send(value, 16);
    }
    // One page of a block programmed through the board's NAND lanes.
    void program_page_over_the_bus(uint32_t block)
    {
        // The first page of the block: block 6 gives page 384, or 0x0180, sent as 80 01 after two
        // zero column bytes.
        const uint32_t page = block << 6;
        // The second argument picks the lane: 1 takes commands, 2 address bytes and 0 data. Going
        // through the board is what marks the block dirty.
        board_nand_write(adapter_board, 1, 0x80);
        for (uint8_t a : {uint8_t(0), uint8_t(0), uint8_t(page), uint8_t(page >> 8)})
            board_nand_write(adapter_board, 2, a);
        board_nand_write(adapter_board, 0, 0x00);
        board_nand_write(adapter_board, 1, 0x10);
    }
    // A NAND block changed as the game's program command changes it.
    void program_block(uint32_t block, uint8_t fill)
    {
        nand_device& nand = adapter_board->nand;
        // Only the first page is filled, but the whole block is saved once its flag is set. The
        // flag has to be set by hand, because a direct store into the image does not pass the
        // board.
        std::fill_n(nand.image.begin() + long(block * BLOCK), 2112, fill);
        nand.dirty_blocks[block] = 1;
    }
    // Gives the indices in rising order, so the lists it is compared with must be sorted too.
    std::vector<uint32_t> dirty_blocks() const
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < adapter_board->nand.dirty_blocks.size(); ++i)
            if (adapter_board->nand.dirty_blocks[i])
                out.push_back(i);
        return out;
    }
    std::string log_text() const
    {
        std::ifstream in(log_path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string log_path;
    bytes buffer;
};

TEST_F(NvramSlots, FreshBlobAndWhatMakesItDirty)
{
    const bytes fresh = save();
    // Four bytes of magic, 512 of EEPROM and a four-byte count.
    ASSERT_EQ(fresh.size(), 520u);
    EXPECT_EQ(std::string(fresh.begin(), fresh.begin() + 4), "QEMN");
    for (size_t i = 4; i < 516; ++i)
        ASSERT_EQ(fresh[i], 0xFF) << i;
    // The OR is 0 only if all four count bytes are 0, so no block follows.
    EXPECT_EQ(fresh[516] | fresh[517] | fresh[518] | fresh[519], 0);
    EXPECT_FALSE(adapter_nvram_dirty());

    write_eeprom_word(0x010, 0x1234);
    EXPECT_TRUE(adapter_nvram_dirty());
    const bytes with_eeprom = save();
    // The address counts bytes: 0x010 is byte 16 of the EEPROM, which starts at offset 4 of the
    // blob. The word is stored low byte first.
    EXPECT_EQ(with_eeprom[4 + 16], 0x34);
    EXPECT_EQ(with_eeprom[4 + 17], 0x12);
    EXPECT_FALSE(adapter_nvram_dirty());

    program_page_over_the_bus(6);
    EXPECT_TRUE(adapter_nvram_dirty());
    const bytes with_nand = save();
    // One entry is a four-byte index and 135,168 bytes of data.
    ASSERT_EQ(with_nand.size(), 520u + 135172u);
    EXPECT_FALSE(adapter_nvram_dirty());

    // Loading the same bytes boots with them and is not dirty; a reset
    // keeps the blob.
    run(5);
    ASSERT_TRUE(adapter_nvram_load(with_nand.data(), with_nand.size()));
    // The frames run before the load make a zero here prove that the board was booted again.
    EXPECT_EQ(adapter_board->frame_count, 0u);
    EXPECT_FALSE(adapter_nvram_dirty());
    EXPECT_EQ(save(), with_nand);
    run(5);
    adapter_reset();
    EXPECT_EQ(save(), with_nand);
}

TEST_F(NvramSlots, BlobsTheLoadTakesOrRefuses)
{
    // After an accepted load, blocks lists the blocks taken from the blob. After a refusal it is
    // block 2, which the loop changes beforehand and which has to survive.
    struct load_case {
        const char* what;
        bytes blob;
        bool accepted;
        std::vector<uint32_t> blocks;
        int error = 0;  // errno of a refusal: EILSEQ for no NVRAM block at all
    };
    const bytes whole = blob(0, {});
    // clang-format off
    const load_case cases[] = {
        {"516 bytes: the EEPROM only", bytes(whole.begin(), whole.begin() + 516), true, {}},
        {"n = 3 with 2 whole entries", blob(3, {{4, 0x11}, {9, 0x22}}), true, {4, 9}},
        {"block 1,024 ends the list", blob(2, {{5, 0x33}, {1024, 0x44}}), true, {5}},
        {"a cut entry keeps the complete ones", blob(2, {{7, 0x55}, {8, 0x66}}, 1000), true, {7}},
        {"bad magic", [&] { bytes b = whole; b[3] = 'X'; return b; }(), false, {2}, EILSEQ},
        {"515 bytes", bytes(whole.begin(), whole.begin() + 515), false, {2}, EINVAL},
        {"3 bytes", bytes(whole.begin(), whole.begin() + 3), false, {2}, EILSEQ},
    };
    // clang-format on
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same place: a blob without blocks, then a change to block 2
        // and two frames, so a refused load can be told by that block and a frame count of 2.
        ASSERT_TRUE(adapter_nvram_load(whole.data(), whole.size()));
        program_block(2, 0x77);
        run(2);
        const bytes kept = adapter_nvram_image;
        // Cleared so that a value left by an earlier call cannot pass for the refusal's own.
        errno = 0;
        EXPECT_EQ(adapter_nvram_load(c.blob.data(), c.blob.size()), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(dirty_blocks(), c.blocks);
        if (!c.accepted) {
            EXPECT_EQ(adapter_board->frame_count, 2u);  // not booted again
            EXPECT_EQ(adapter_nvram_image, kept);
            continue;
        }
        // The blob is kept as it was given, including entries that were not taken.
        EXPECT_EQ(adapter_nvram_image, c.blob);
        bytes eeprom;
        rtc9701_export_eeprom(adapter_board->rtc, eeprom);
        EXPECT_EQ(eeprom, eeprom_pattern());
        // Compares byte 100 of each block with its place in the blob: 520 + 4 + 100 for the first
        // entry, and 135,172 further on for the second. With no blocks the loop does not run, so
        // blocks[0] is not read from an empty list.
        for (uint32_t block : c.blocks)
            EXPECT_EQ(adapter_board->nand.image[block * BLOCK + 100],
                      c.blob[520 + 4 + 100 + (block == c.blocks[0] ? 0 : 135172)]);
    }
}

// A load whose boot runs out of memory at any allocation keeps the board
// with the NVRAM it had, and the game goes on.
TEST_F(NvramSlots, LoadThatRunsOutOfMemoryKeepsTheGameAndItsNvram)
{
    write_eeprom_word(0x010, 0x1234);
    program_block(6, 0x42);
    const bytes before = save();
    const bytes wanted = blob(1, {{3, 0x5A}});
    int refused = 0;
    // Tries 0 to 16 one by one and then doubles to 32, 64 and so on, which passes the allocation
    // count of a whole boot in few rounds. The loop ends with the first round in which no
    // allocation was refused.
    for (int64_t nth = 0;; nth = nth < 16 ? nth + 1 : nth * 2) {
        SCOPED_TRACE(nth);
        bool loaded = false, fired = false;
        errno = 0;
        {
            // The inner scope ends the refusal before the checks below, which allocate memory
            // themselves.
            failing_allocation fail(nth);
            loaded = adapter_nvram_load(wanted.data(), wanted.size());
            fired = fail.fired();
        }
        if (!fired) {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(save(), wanted);
            break;
        }
        ASSERT_NE(adapter_board, nullptr);
        ASSERT_TRUE(adapter_loaded);
        // A load can succeed in spite of a refused allocation. The earlier blob is then loaded
        // back, so that the next round starts from the same contents.
        if (loaded) {
            ASSERT_TRUE(adapter_nvram_load(before.data(), before.size()));
            continue;
        }
        ++refused;
        EXPECT_EQ(errno, ENOMEM);
        EXPECT_EQ(save(), before);
        const uint64_t frames = adapter_board->frame_count;
        run(2);
        // The game still runs on after the refusal, from the frame it had reached.
        EXPECT_EQ(adapter_board->frame_count, frames + 2);
    }
    // Guards against a test that passes without a single refused load.
    EXPECT_GT(refused, 0);
    EXPECT_NE(log_text().find("NVRAM not loaded: out of memory"), std::string::npos);
}

// A save that runs out of memory for the blob says so (0 with ENOMEM), so
// that the frontend tells it and tries again; the next save gives the blob.
TEST_F(NvramSlots, SaveThatRunsOutOfMemorySaysSo)
{
    write_eeprom_word(0x010, 0x1234);
    program_block(6, 0x42);
    const bytes wanted = save();
    int refused = 0;
    for (int64_t nth = 0;; nth++) {
        SCOPED_TRACE(nth);
        size_t n = 0;
        bool fired = false;
        errno = 0;
        {
            // The expected blob was made before this point, so only the save runs while an
            // allocation is refused.
            failing_allocation fail(nth);
            n = adapter_nvram_save(buffer.data(), buffer.size());
            fired = fail.fired();
        }
        if (!fired) {
            EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + long(n)), wanted);
            break;
        }
        // A round whose allocation was refused may still return a blob; only a 0 counts as a
        // refusal, and the save after it has to give the full blob.
        if (n == 0) {
            ++refused;
            EXPECT_EQ(errno, ENOMEM);
            EXPECT_EQ(save(), wanted);
        }
    }
    EXPECT_GT(refused, 0);
}

TEST_F(NvramSlots, ChangesTooLargeForTheBufferKeepTheEeprom)
{
    write_eeprom_word(0x000, 0xBEEF);
    // Eight blocks need 520 + 8 * 135,172 = 1,081,896 bytes, more than the 1,048,576 of the
    // buffer. Seven would still fit, at 946,724.
    for (uint32_t block = 10; block < 18; ++block)
        program_block(block, uint8_t(block));
    const std::string line = "NAND flash changes too large for the NVRAM file (1081896 bytes); only the EEPROM is kept";
    // Done twice because the blocks stay unsaved: the mark remains dirty after each save, and each
    // save adds its own line to the log.
    for (int i = 1; i <= 2; ++i) {
        const bytes cut = save();
        ASSERT_EQ(cut.size(), 520u);
        EXPECT_EQ(cut[4], 0xEF);
        EXPECT_EQ(cut[516] | cut[517] | cut[518] | cut[519], 0);
        EXPECT_TRUE(adapter_nvram_dirty());
        const std::string log = log_text();
        int count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        EXPECT_EQ(count, i);
    }
}

TEST_F(NvramSlots, BuffersTooSmallAndNoBoard)
{
    const bytes kept = adapter_nvram_image;
    // One byte less than the smallest blob. Neither this nor the null buffer may change the kept
    // image.
    EXPECT_EQ(adapter_nvram_save(buffer.data(), 519), 0u);
    EXPECT_EQ(adapter_nvram_save(nullptr, MIB), 0u);
    EXPECT_EQ(adapter_nvram_image, kept);
    EXPECT_EQ(adapter_nvram_save(buffer.data(), 520), 520u);

    const bytes whole = blob(0, {});
    // With no board loaded, a save gives 0, nothing is dirty and a load is refused.
    adapter_unload();
    EXPECT_EQ(adapter_nvram_save(buffer.data(), buffer.size()), 0u);
    EXPECT_FALSE(adapter_nvram_dirty());
    EXPECT_FALSE(adapter_nvram_load(whole.data(), whole.size()));
}

}  // namespace
