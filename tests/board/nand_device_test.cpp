/*
 * Drives a NAND flash device through its command, address and data calls and checks the bytes it
 * returns, its image, its state and its saved record. One patterned image is built for the suite
 * and shared by the tests, and SetUp loads a device from it before each test, so changes made in
 * one test do not reach the next. Page reads and programs go in a fixed order: an opening command,
 * the address bytes, any data, then a confirm command. The record tests read a saved state into a
 * second device loaded with the same image, because a record carries only the dirty blocks.
 */
#include "board/nand_device.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/state_digest.h"

namespace {

// A page is 2,048 data bytes and 64 spare bytes, so column 0x800 is the first spare byte.
constexpr uint32_t PAGE = 2112;
constexpr uint32_t BLOCK = PAGE * 64;
// 1,024 blocks of 135,168 bytes, which is 65,536 pages; page numbers therefore fit in two address
// bytes.
constexpr uint64_t IMAGE = 0x8400000;

// A device loaded with a patterned image, so that every byte says where it
// came from.
class Nand : public ::testing::Test {
protected:
    // Built once for the suite, since filling 138,412,032 bytes before every test would be slow.
    static void SetUpTestSuite()
    {
        rom.resize(IMAGE);
        // The multiple of 7 alone would repeat every 256 bytes; the shifted term makes bytes 2,048
        // apart differ by one. Byte 2112, the start of page 1, is 14784 + 1 = 14785, cut to 0xC1.
        for (uint64_t i = 0; i < IMAGE; i++)
            rom[i] = uint8_t(i * 7 + (i >> 11));
    }
    // The swap gives the memory back at once, where clear() would keep the capacity.
    static void TearDownTestSuite() { std::vector<uint8_t>().swap(rom); }

    void SetUp() override { load(nand, rom); }

    // Takes the device as an argument so that a test can set up a second one beside the fixture's.
    // Configure comes first, then the image, then the reset, so each test starts from the reset
    // state.
    static void load(nand_device& dev, const std::vector<uint8_t>& data)
    {
        nand_configure(&dev);
        nand_load_image(&dev, data.data(), data.size());
        nand_reset(&dev);
    }

    uint8_t rom_at(uint32_t page, uint32_t column) const { return rom[uint64_t(page) * PAGE + column]; }
    // Reads the device's live image, while rom_at reads the untouched pattern; a test compares the
    // two to show that a byte was left alone.
    uint8_t image_at(uint32_t page, uint32_t column) const { return nand.image[uint64_t(page) * PAGE + column]; }

    void address(std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            nand_address(&nand, b);
    }

    // Read command with a full column/row address and its confirm.
    void open_page(uint32_t page, uint32_t column)
    {
        nand_command(&nand, 0x00);
        // Column first, then page, each low byte first: page 1234 (0x04D2) at column 0 is sent as
        // 00 00 D2 04.
        address({uint8_t(column), uint8_t(column >> 8), uint8_t(page), uint8_t(page >> 8)});
        nand_command(&nand, 0x30);
    }

    static std::vector<uint8_t> rom;
    nand_device nand;
};

std::vector<uint8_t> Nand::rom;

TEST_F(Nand, LoadPadsShortImagesAndCutsLongOnes)
{
    EXPECT_EQ(nand.image.size(), IMAGE);
    EXPECT_EQ(nand.dirty_blocks, std::vector<uint8_t>(1024, 0));
    EXPECT_EQ(nand.page_buffer, std::vector<uint8_t>(PAGE, 0));

    // Three bytes fill the start of the image and the rest reads 0xFF, the value an erased byte
    // has.
    nand_device small;
    load(small, {1, 2, 3});
    EXPECT_EQ(small.image.size(), IMAGE);
    EXPECT_EQ(small.image[2], 3);
    EXPECT_EQ(small.image[3], 0xFF);
    EXPECT_EQ(small.image[IMAGE - 1], 0xFF);

    std::vector<uint8_t> longer(IMAGE + 100, 0x5A);
    // Marks the last byte that fits, so the check shows that the 100 extra bytes are cut from the
    // end and not from the start.
    longer[IMAGE - 1] = 0x11;
    nand_device big;
    load(big, longer);
    EXPECT_EQ(big.image.size(), IMAGE);
    EXPECT_EQ(big.image[IMAGE - 1], 0x11);
}

TEST_F(Nand, StatusAndIdReads)
{
    // The status does not advance like data does: a second read gives the same byte.
    nand_command(&nand, 0x70);
    EXPECT_EQ(nand_read_data(&nand), 0xC0);
    EXPECT_EQ(nand_read_data(&nand), 0xC0);
    EXPECT_FALSE(nand_is_busy(&nand));

    nand_command(&nand, 0x90);
    nand_address(&nand, 0x00);
    const uint8_t expected[5] = {0xEC, 0xF1, 0x00, 0x15, 0x00};
    for (uint8_t e : expected)
        EXPECT_EQ(nand_read_data(&nand), e);

    // The address byte picks where in the five ID bytes reading starts, so address 3 gives the
    // fourth and then the fifth.
    nand_command(&nand, 0x90);
    nand_address(&nand, 0x03);
    EXPECT_EQ(nand_read_data(&nand), 0x15);
    EXPECT_EQ(nand_read_data(&nand), 0x00);
}

// Every command from every state: the state it leaves the device in.
TEST_F(Nand, CommandStateTable)
{
    // The commands that bring the device into a state. The random input and output states need
    // two, because 0x85 and 0x05 are accepted only after a program or read has begun.
    struct entry_path {
        uint8_t state;
        std::vector<uint8_t> commands;
    };
    // clang-format off
    const std::vector<entry_path> states = {
        {NAND_IDLE, {0xFF}},      {NAND_READ, {0x00}},   {NAND_PROGRAM, {0x80}},
        {NAND_ERASE, {0x60}},     {NAND_STATUS, {0x70}}, {NAND_ID, {0x90}},
        {NAND_RANDOM_INPUT, {0x80, 0x85}}, {NAND_RANDOM_OUTPUT, {0x00, 0x05}},
    };
    // clang-format on
    // Commands accepted only in some states; all others in any state.
    struct rule {
        uint8_t command;
        std::vector<uint8_t> accepted_in;  // empty: any state
        uint8_t result;                    // 0xEE: the state stays
    };
    const std::vector<rule> rules = {
        {0x00, {}, NAND_READ},
        {0x05, {NAND_READ, NAND_RANDOM_OUTPUT}, NAND_RANDOM_OUTPUT},
        {0x10, {NAND_PROGRAM, NAND_RANDOM_INPUT}, NAND_IDLE},
        {0x15, {NAND_PROGRAM, NAND_RANDOM_INPUT}, NAND_IDLE},
        {0x30, {}, NAND_IDLE},  // no address bytes were sent
        {0x60, {}, NAND_ERASE},
        {0x70, {}, NAND_STATUS},
        {0x80, {}, NAND_PROGRAM},
        {0x85, {NAND_PROGRAM, NAND_RANDOM_INPUT}, NAND_RANDOM_INPUT},
        {0x90, {}, NAND_ID},
        {0xD0, {NAND_ERASE}, NAND_IDLE},
        {0xE0, {NAND_RANDOM_OUTPUT}, 0xEE},
        {0xFF, {}, NAND_IDLE},
        {0x01, {}, NAND_IDLE},
        {0x50, {}, NAND_IDLE},
        {0x65, {}, NAND_IDLE},
        {0x31, {}, NAND_IDLE},
    };
    for (const rule& r : rules) {
        for (const entry_path& s : states) {
            // Each path begins with a command that is accepted in any state, so it works from
            // whatever state the previous round left and no reset is needed in between.
            for (uint8_t c : s.commands)
                nand_command(&nand, c);
            ASSERT_EQ(nand.state, s.state);
            nand_command(&nand, r.command);
            const bool accepted =
                r.accepted_in.empty()
                || std::find(r.accepted_in.begin(), r.accepted_in.end(), s.state) != r.accepted_in.end();
            // A command that is not accepted drops the device to idle. For example, 0xD0 in
            // NAND_READ gives NAND_IDLE, while 0xE0 in NAND_RANDOM_OUTPUT leaves the state as it
            // was.
            const uint8_t expected = !accepted ? uint8_t(NAND_IDLE) : r.result == 0xEE ? s.state : r.result;
            EXPECT_EQ(nand.state, expected)
                << "command 0x" << std::hex << int(r.command) << " in state " << std::dec << int(s.state);
        }
    }
}

TEST_F(Nand, ReadReturnsPageAndSpareThenFF)
{
    open_page(1234, 0);
    EXPECT_EQ(nand.state, NAND_READ);
    for (uint32_t c = 0; c < PAGE; c++)
        ASSERT_EQ(nand_read_data(&nand), rom_at(1234, c)) << c;
    // Reading past the last column gives 0xFF and does not run on into page 1235.
    EXPECT_EQ(nand_read_data(&nand), 0xFF);
    EXPECT_EQ(nand_read_data(&nand), 0xFF);

    // Starting inside the spare area of the last page.
    open_page(65535, 2100);
    // Twelve bytes are left from column 2100 to 2111. This being the last page, a read that ran on
    // would leave the image.
    for (uint32_t c = 2100; c < PAGE; c++)
        EXPECT_EQ(nand_read_data(&nand), rom_at(65535, c));
    EXPECT_EQ(nand_read_data(&nand), 0xFF);

    // A column beyond the page reads 0xFF.
    open_page(3, 0xFFFF);
    EXPECT_EQ(nand_read_data(&nand), 0xFF);
}

TEST_F(Nand, ReadConfirmWithShortAddressGoesIdle)
{
    nand_command(&nand, 0x00);
    // Three address bytes where the confirm needs four: the high page byte is not sent, so no page
    // is opened and data reads give 0.
    address({0x00, 0x00, 0x05});
    nand_command(&nand, 0x30);
    EXPECT_EQ(nand.state, NAND_IDLE);
    EXPECT_EQ(nand_read_data(&nand), 0);
    EXPECT_EQ(nand_read_data(&nand), 0);
}

TEST_F(Nand, RandomDataOutputMovesTheColumn)
{
    open_page(77, 0);
    // Moves the column to 1 first, so the later reads show that 0x05 sets a new column rather than
    // adding to the old one.
    nand_read_data(&nand);
    nand_command(&nand, 0x05);
    // Only the two column bytes are sent; the page stays the one that was opened.
    address({0x00, 0x08});  // column 0x800: spare byte 0
    nand_command(&nand, 0xE0);
    EXPECT_EQ(nand_read_data(&nand), rom_at(77, 0x800));
    EXPECT_EQ(nand_read_data(&nand), rom_at(77, 0x801));
}

TEST_F(Nand, ProgramOnlyClearsBits)
{
    // Programming ANDs the written byte into the image: 0xF0 & 0x0F is 0x00. The byte is set
    // directly so that both halves of it matter.
    nand.image[5 * PAGE] = 0xF0;
    nand_command(&nand, 0x80);
    address({0x00, 0x00, 0x05, 0x00});
    nand_write_data(&nand, 0x0F);
    nand_command(&nand, 0x10);
    EXPECT_EQ(image_at(5, 0), 0x00);
    // The columns that were not written keep their contents, since their buffer bytes are 0xFF and
    // an AND with 0xFF changes nothing. The pages on either side are checked as well.
    for (uint32_t c = 1; c < PAGE; c++)
        ASSERT_EQ(image_at(5, c), rom_at(5, c)) << c;
    EXPECT_EQ(image_at(4, PAGE - 1), rom_at(4, PAGE - 1));
    EXPECT_EQ(image_at(6, 0), rom_at(6, 0));
    EXPECT_EQ(nand.state, NAND_IDLE);
    nand_command(&nand, 0x70);
    EXPECT_EQ(nand_read_data(&nand), 0xC0);

    // Programming 0xFF over a cleared bit does not set it again.
    nand_command(&nand, 0x80);
    address({0x00, 0x00, 0x05, 0x00});
    nand_write_data(&nand, 0xFF);
    nand_command(&nand, 0x10);
    EXPECT_EQ(image_at(5, 0), 0x00);
}

TEST_F(Nand, RandomDataInputWritesAtTheNewColumn)
{
    nand_command(&nand, 0x80);
    address({0x00, 0x00, 0x09, 0x00});
    nand_write_data(&nand, 0x00);
    nand_command(&nand, 0x85);
    // Column 0x0801, low byte first. The page given after 0x80 still holds, so both bytes are
    // programmed into page 9 by the one confirm.
    address({0x01, 0x08});  // spare byte 1
    nand_write_data(&nand, 0x00);
    nand_command(&nand, 0x15);
    EXPECT_EQ(image_at(9, 0), 0x00);
    EXPECT_EQ(image_at(9, 1), rom_at(9, 1));
    EXPECT_EQ(image_at(9, 0x801), 0x00);
    EXPECT_EQ(image_at(9, 0x802), rom_at(9, 0x802));
}

TEST_F(Nand, DataWritesWrapAtThePageAndStopAfterAPage)
{
    // Start at the last spare byte: the next byte wraps to column 0; bytes
    // beyond one page's worth are dropped.
    nand_command(&nand, 0x80);
    // Column 0x083F is 2111, the last of the page.
    address({0x3F, 0x08, 0x02, 0x00});
    nand_write_data(&nand, 0xA1);
    nand_write_data(&nand, 0xB2);
    // Two bytes are already in, so this brings the total to exactly 2,112 and the column back
    // round to 2111. One more accepted byte would overwrite the 0xA1 there.
    for (uint32_t i = 2; i < PAGE; i++)
        nand_write_data(&nand, 0xFF);
    nand_write_data(&nand, 0x00);  // write_count is past the page: dropped
    EXPECT_EQ(nand.page_buffer[PAGE - 1], 0xA1);
    EXPECT_EQ(nand.page_buffer[0], 0xB2);
    EXPECT_EQ(nand.page_buffer[1], 0xFF);
}

TEST_F(Nand, DataWriteAtAColumnPastThePageIsDropped)
{
    const std::vector<uint8_t> before(nand.image.begin() + 2 * PAGE, nand.image.begin() + 3 * PAGE);
    nand_command(&nand, 0x80);
    address({0xB8, 0x0B, 0x02, 0x00});  // column 3000
    for (int i = 0; i < 100; i++)
        nand_write_data(&nand, 0x00);
    // Command 0x80 fills the buffer with 0xFF, so an untouched buffer is all 0xFF and programming
    // it leaves the page as it was.
    EXPECT_EQ(nand.page_buffer, std::vector<uint8_t>(PAGE, 0xFF));
    nand_command(&nand, 0x10);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), nand.image.begin() + 2 * PAGE));
}

TEST_F(Nand, EraseFillsTheWholeBlock)
{
    nand_command(&nand, 0x60);
    // An erase address is just the two page bytes. Page 0x46 is 70, and 70 / 64 gives block 1; the
    // place within the block is ignored, so pages 64 to 127 are erased.
    address({0x46, 0x00});
    nand_command(&nand, 0xD0);
    EXPECT_EQ(nand.state, NAND_IDLE);
    for (uint32_t p = 64; p < 128; p++)
        for (uint32_t c = 0; c < PAGE; c++)
            ASSERT_EQ(image_at(p, c), 0xFF) << p << "/" << c;
    // The last byte before the block and the first after it show that the erase keeps to its
    // bounds.
    EXPECT_EQ(image_at(63, PAGE - 1), rom_at(63, PAGE - 1));
    EXPECT_EQ(image_at(128, 0), rom_at(128, 0));
    nand_command(&nand, 0x70);
    EXPECT_EQ(nand_read_data(&nand), 0xC0);
    EXPECT_FALSE(nand_is_busy(&nand));
    // The device itself leaves dirty tracking to the board's command lane.
    EXPECT_EQ(nand.dirty_blocks, std::vector<uint8_t>(1024, 0));
}

TEST_F(Nand, CacheProgramCarriesStatusIntoTheNext)
{
    nand.status = 0xC1;  // a failed bit as a restored state might hold
    nand_command(&nand, 0x80);
    nand_command(&nand, 0x15);
    EXPECT_EQ(nand.cache_status, 0x00);
    // With cache_status at 1, the next 0x15 leaves 0xC1 in status and keeps cache_status. The 0x10
    // that follows clears cache_status but still leaves 0xC1, and it takes a reset command to
    // bring status back to 0xC0.
    nand.cache_status = 0x01;
    nand_command(&nand, 0x80);
    nand_command(&nand, 0x15);
    EXPECT_EQ(nand.status, 0xC1);
    EXPECT_EQ(nand.cache_status, 0x01);
    nand_command(&nand, 0x80);
    nand_command(&nand, 0x10);
    EXPECT_EQ(nand.status, 0xC1);
    EXPECT_EQ(nand.cache_status, 0x00);
    nand_command(&nand, 0xFF);
    EXPECT_EQ(nand.status, 0xC0);
}

// A device with blocks 3 and 1023 changed and its fields mid-operation.
void make_dirty_device(nand_device& dev)
{
    // The image and the dirty flags are set directly, because the device does not mark blocks
    // itself. One byte near the start of a block and the very last byte of the image cover both
    // ends of a saved block.
    dev.image[3 * BLOCK + 10] = 0x42;
    dev.image[1023ull * BLOCK + BLOCK - 1] = 0x24;
    dev.dirty_blocks[3] = 1;
    dev.dirty_blocks[1023] = 1;
    nand_command(&dev, 0x80);
    // Three of the four address bytes: column 0x0010 and the low page byte 0x34. The device is
    // thus saved in the middle of an operation, with 0x99 in the buffer at column 0x10.
    nand_address(&dev, 0x10);
    nand_address(&dev, 0x00);
    nand_address(&dev, 0x34);
    nand_write_data(&dev, 0x99);
}

TEST_F(Nand, StateRecordSizeAndRoundTrip)
{
    make_dirty_device(nand);
    state_stream saved;
    nand_state_write(&nand, saved);
    // 2,137 bytes are the fields, the 2,112-byte page buffer and a four-byte count at 2133. Each
    // dirty block adds a four-byte index and its 135,168 bytes, so the first block's data begins
    // at 2141.
    ASSERT_EQ(saved.size(), 2137u + 2u * 135172u);
    EXPECT_EQ(saved[2133], 2);  // count
    EXPECT_EQ(saved[2137], 3);  // first block index
    EXPECT_EQ(saved[2141 + 10], 0x42);

    nand_device restored;
    // The image must be loaded before the record is read, since the blocks that are not dirty are
    // not in the record.
    load(restored, rom);
    state_reader r = state_reader_over(saved.data(), saved.size());
    nand_state_read(&restored, r);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.pos, saved.size());
    EXPECT_EQ(restored.dirty_blocks, nand.dirty_blocks);
    EXPECT_TRUE(std::equal(restored.image.begin(), restored.image.end(), nand.image.begin(), nand.image.end()));
    state_stream again;
    nand_state_write(&restored, again);
    EXPECT_EQ(again, saved);

    // The operation in flight goes on where it was.
    nand_write_data(&restored, 0x98);
    // The column was saved too: 0x99 went to 0x10, so the next byte goes to 0x11.
    EXPECT_EQ(restored.page_buffer[0x11], 0x98);
}

// The record of a fixed device with dirty blocks mid-program, recorded when
// the layout was fixed.
TEST_F(Nand, StateRecordMatchesTheRecordedBytes)
{
    make_dirty_device(nand);
    // Values other than zero, so that these two fields count in the digest.
    nand.cache_status = 0x03;
    nand.alt_read = 1;
    // A fixed digest catches a layout change that writer and reader share, which a round trip
    // alone would pass.
    const state_digest recorded{2137 + 2 * 135172, 0xc1ce74318403e0dbull};
    state_stream saved;
    nand_state_write(&nand, saved);
    EXPECT_EQ(digest_of(saved), recorded);

    nand_device restored;
    load(restored, rom);
    state_reader r = state_reader_over(saved.data(), saved.size());
    nand_state_read(&restored, r);
    ASSERT_FALSE(r.failed);
    state_stream again;
    nand_state_write(&restored, again);
    EXPECT_EQ(digest_of(again), recorded);
}

TEST_F(Nand, StateRecordWithoutDirtyBlocks)
{
    state_stream saved;
    nand_state_write(&nand, saved);
    EXPECT_EQ(saved.size(), 2137u);
    nand_device restored;
    load(restored, rom);
    state_reader r = state_reader_over(saved.data(), saved.size());
    nand_state_read(&restored, r);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(restored.dirty_blocks, std::vector<uint8_t>(1024, 0));
}

// A device configured but not yet given its image still saves a whole page
// buffer (zeros), so that its record reads back.
TEST_F(Nand, StateRecordBeforeTheImageIsLoadedReadsBack)
{
    nand_device bare;
    nand_configure(&bare);
    nand_reset(&bare);
    state_stream saved;
    nand_state_write(&bare, saved);
    // The full size shows that the page buffer takes its 2,112 bytes in the record even without an
    // image; a shorter one would shift the fields after it for the reader.
    EXPECT_EQ(saved.size(), 2137u);
    state_reader r = state_reader_over(saved.data(), saved.size());
    nand_state_read(&nand, r);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.pos, saved.size());
    EXPECT_EQ(nand.page_buffer, std::vector<uint8_t>(PAGE, 0));
}

TEST_F(Nand, DamagedStateRecordsFail)
{
    make_dirty_device(nand);
    state_stream saved;
    nand_state_write(&nand, saved);

    // The pokes are applied after the cut, so their offsets must lie within the kept length.
    struct damaged {
        const char* what;
        size_t length;  // cut to this length
        std::vector<std::pair<size_t, uint8_t>> pokes;
    };
    // The offsets follow the record layout: the count at 2133 to 2136, the first index at 2137 to
    // 2140, block data from 2141. Poking 0x00 and 0x04 turns index 3 into 0x0400, which is 1024
    // and one past the last block. A count of 3 with two entries makes the reader run out of
    // bytes.
    const std::vector<damaged> cases = {
        {"cut in the fixed fields", 10, {}},
        {"cut in the page buffer", 1000, {}},
        {"cut in the count", 2135, {}},
        {"cut in a block index", 2139, {}},
        {"cut inside a block", 2141 + 5000, {}},
        {"cut inside the last block", saved.size() - 1, {}},
        {"block index 1024", saved.size(), {{2137, 0x00}, {2138, 0x04}}},
        {"page 65536", saved.size(), {{4, 0x01}}},  // page bytes 2-5: 0x00010034
        {"count above the entries", saved.size(), {{2133, 3}}},
    };
    for (const damaged& d : cases) {
        state_stream bad(saved.begin(), saved.begin() + int64_t(d.length));
        for (auto [at, value] : d.pokes)
            bad[at] = value;
        nand_device restored;
        load(restored, rom);
        state_reader r = state_reader_over(bad.data(), bad.size());
        nand_state_read(&restored, r);
        EXPECT_TRUE(r.failed) << d.what;
    }
}

TEST_F(Nand, BlockCutShortIsZeroFilledAndMarked)
{
    make_dirty_device(nand);
    state_stream saved;
    nand_state_write(&nand, saved);
    // Keeps the index of block 3 and 100 of its bytes; the count still says 2.
    saved.resize(2141 + 100);
    nand_device restored;
    load(restored, rom);
    state_reader r = state_reader_over(saved.data(), saved.size());
    nand_state_read(&restored, r);
    EXPECT_TRUE(r.failed);
    // The block whose index was read is marked dirty although its data was short, while block
    // 1023, whose entry is gone, is not.
    EXPECT_EQ(restored.dirty_blocks[3], 1);
    EXPECT_EQ(restored.dirty_blocks[1023], 0);
    // Even the 100 bytes that are present are not used: the pattern has 0xC6 at the start of block
    // 3, and the image holds 0 there.
    EXPECT_EQ(restored.image[3 * BLOCK], 0);
    EXPECT_EQ(restored.image[3 * BLOCK + BLOCK - 1], 0);
}

// Random lane traffic and random state records: the sanitizers watch for
// any access outside the image, the buffer or the ID.
TEST_F(Nand, RandomTrafficStaysInBounds)
{
    // A fixed seed, so that a failing run can be repeated.
    std::mt19937 rng(1234);
    const uint8_t commands[] = {0x00, 0x05, 0x10, 0x15, 0x30, 0x60, 0x70, 0x80,
                                0x85, 0x90, 0xD0, 0xE0, 0xFF, 0x01, 0x50, 0x65};
    for (int i = 0; i < 200000; i++) {
        // One random number serves several choices from separate bits: the lowest two pick the
        // call, bits 8 to 15 the byte, bit 16 whether the command comes from the list, and bits 20
        // to 23 which one.
        const uint32_t v = rng();
        const uint8_t byte = uint8_t(v >> 8);
        switch (v % 4) {
        case 0: nand_command(&nand, (v >> 16) % 2 ? commands[(v >> 20) % 16] : byte); break;
        case 1: nand_address(&nand, byte); break;
        case 2: nand_write_data(&nand, byte); break;
        default: nand_read_data(&nand); break;
        }
    }
    for (int i = 0; i < 200; i++) {
        state_stream junk(2137 + rng() % 300000);
        for (auto& b : junk)
            b = uint8_t(rng());
        // Keeps the count between 0 and 3, so that the reader gets to the block entries with a
        // count that is not absurd. The rest of the record stays random.
        junk[2133] = uint8_t(rng() % 4);
        junk[2134] = junk[2135] = junk[2136] = 0;
        state_reader r = state_reader_over(junk.data(), junk.size());
        nand_state_read(&nand, r);
        // Whether the read failed is not asked: the device has to bear traffic from whatever
        // fields the record left in it.
        for (int k = 0; k < 1000; k++) {
            nand_address(&nand, uint8_t(rng()));
            nand_write_data(&nand, uint8_t(rng()));
            nand_read_data(&nand);
            nand_command(&nand, commands[rng() % 16]);
        }
    }
}

}  // namespace
