// Rewind deltas on the board running the synthetic program: what a snapshot
// lists, a walk back over six snapshots against full copies, restores
// without step, and deltas that are refused without changing anything.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/board_frame.h"
#include "board/board_memory.h"
#include "board/rewind.h"
#include "board/save_state.h"
#include "board_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

// Counts pixels, not bytes: each pixel is a uint32_t, so the hash over the video memory base
// further down multiplies by 4.
constexpr size_t VRAM_PIXELS = size_t(EP1C12_VRAM_WIDTH) * EP1C12_VRAM_HEIGHT;

// Appends v with its low byte first, so 4,096 becomes 00 10 00 00. The sizes, counts and indexes
// in a delta are all read and written this way here.
void put32(bytes& p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p.push_back(uint8_t(v >> (8 * i)));
}
uint32_t get32(const bytes& p, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(p[at + size_t(i)]) << (8 * i);
    return v;
}

// Copies the malloc'd block into a vector and frees it. Taking a snapshot also changes the board's
// rewind data: the base moves up to the present and the marks of drawn tiles are cleared, so two
// calls in a row do not return the same lists.
bytes snapshot(board_state& b)
{
    size_t length = 0;
    uint8_t* block = rewind_make_delta(b, length);
    EXPECT_NE(block, nullptr);
    if (!block)
        return {};
    bytes out(block, block + length);
    std::free(block);
    return out;
}

// A delta starts with two 32-bit numbers, the unpacked size and the packed size, and the zlib
// stream follows from byte 8.
bytes unpack(const bytes& delta)
{
    bytes content(get32(delta, 0));
    uLongf size = uLongf(content.size());
    EXPECT_EQ(uncompress(content.data(), &size, delta.data() + 8, get32(delta, 4)), Z_OK);
    return content;
}

// The reverse of unpack, so that a test can edit the content and still hand over a block with
// correct sizes and a valid stream. compress2 lowers size from the worst case to what it wrote,
// and only that much is copied.
bytes pack(const bytes& content)
{
    uLongf size = compressBound(uLong(content.size()));
    bytes z(size);
    EXPECT_EQ(compress2(z.data(), &size, content.data(), uLong(content.size()), 1), Z_OK);
    bytes delta;
    put32(delta, uint32_t(content.size()));
    put32(delta, uint32_t(size));
    delta.insert(delta.end(), z.begin(), z.begin() + long(size));
    return delta;
}

// The state as it stands at the front of a delta's content; the page list and the tile list follow
// it. Its size is therefore the offset of the page count.
bytes partial_state(board_state& b)
{
    bytes out;
    EXPECT_TRUE(state_write(b, out, true));
    return out;
}

// Video memory as one hash per tile (a full copy of each of six times would
// take 768 MB).
std::vector<uint64_t> tile_hashes(const uint32_t* pixels)
{
    std::vector<uint64_t> h(EP1C12_TILE_COUNT, FNV_BASIS);
    for (size_t y = 0; y < size_t(EP1C12_VRAM_HEIGHT); ++y)
        for (size_t x = 0; x < size_t(EP1C12_VRAM_WIDTH); ++x) {
            // Tiles are 32 by 32 pixels, 256 to a row: pixel x = 40, y = 70 lies in column 1 of
            // row 2, which is tile 513.
            uint64_t& t = h[(y >> 5) * 256 + (x >> 5)];
            t = (t ^ pixels[y * EP1C12_VRAM_WIDTH + x]) * 0x100000001B3ull;
        }
    return h;
}

// Has the signature of state_compress, so a test can put it there to make packing fail.
bool failing_compress(const void*, size_t, uint8_t*, size_t, size_t*) { return false; }

class Rewind : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (synthetic_set_zip().empty())
            GTEST_SKIP() << "no synthetic program (SH cross tools missing)";
        board = load_synthetic_board(false);
        board->input = 0x00410111;
        frames(10);
    }
    // state_compress is global: left replaced, it would make the snapshots of later tests fail
    // too. The saved value was read when the fixture was constructed, before a test body could
    // change it.
    void TearDown() override { state_compress = saved_compress; }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            board_run_frame(board.get());
    }
    // RAM writes where the program keeps nothing, pixels anywhere (marked
    // as the blitter marks what it writes).
    void scribble(std::mt19937& rng)
    {
        // RAM is an array of 64-bit words, so a byte offset from 0x400000 to 0x7FFFFF is shifted
        // right by 3: offset 0x400010 is word 0x80002.
        board_state& b = *board;
        for (int i = 0; i < 40; ++i)
            b.ram[(0x400000 + rng() % 0x400000) >> 3] = uint64_t(rng()) << 32 | rng();
        for (int i = 0; i < 30; ++i) {
            const size_t at = rng() % VRAM_PIXELS;
            b.blitter.vram->pixels[at] = rng() | 1;
            // Both corners are the same pixel, so just its tile is marked. A snapshot finds tiles
            // by their marks and not by comparing pixels; an unmarked write would be absent from
            // the delta.
            const int32_t x = int32_t(at % EP1C12_VRAM_WIDTH), y = int32_t(at / EP1C12_VRAM_WIDTH);
            ep1c12_mark_dirty(b.blitter, x, y, x, y);
        }
    }
    std::unique_ptr<board_state> board;
    state_compress_fn saved_compress = state_compress;
};

// Pages and tiles are chosen differently: a RAM page is listed when its bytes differ from the
// base, a tile when it is marked as drawn, even if its pixels are the same.
TEST_F(Rewind, SnapshotsListChangedPagesAndDrawnTiles)
{
    board_state& b = *board;
    // With no valid base there is nothing to compare with, so the first snapshot lists nothing and
    // just sets the base. The second follows with no frame between, so it has no changes to list
    // either.
    b.rewind_base_valid = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "first after a reset" : "right after another");
        const size_t partial = partial_state(b).size();
        const bytes content = unpack(snapshot(b));
        // Two empty lists are still two counts of 4 bytes each.
        ASSERT_EQ(content.size(), partial + 8);
        EXPECT_EQ(get32(content, partial), 0u);
        EXPECT_EQ(get32(content, partial + 4), 0u);
        EXPECT_EQ(b.rewind_base_valid, 1);
    }

    // Page 100 rewritten with its own bytes, page 200 changed; tile 5 drawn
    // with the pixels it held.
    std::memmove(b.ram + 100 * 512, b.ram + 100 * 512, 4096);
    // A page is 512 words of 8 bytes, so this is word 102,407 of RAM, or byte 56 of page 200.
    const uint64_t old_word = b.ram[200 * 512 + 7];
    b.ram[200 * 512 + 7] ^= 0xFF;
    b.blitter.dirty_tiles[5] = 1;
    const size_t partial = partial_state(b).size();
    const bytes content = unpack(snapshot(b));
    // One page and one tile, each a 4-byte index and 4,096 bytes of data: 8,208 bytes after the
    // state, with the two counts.
    ASSERT_EQ(content.size(), partial + 8 + 2 * (4 + 4096));
    EXPECT_EQ(get32(content, partial), 1u);
    EXPECT_EQ(get32(content, partial + 4), 200u);
    uint64_t listed_word;
    std::memcpy(&listed_word, content.data() + partial + 8 + 7 * 8, 8);
    EXPECT_EQ(listed_word, old_word);  // the base's bytes from before
    EXPECT_EQ(get32(content, partial + 8 + 4096), 1u);
    EXPECT_EQ(get32(content, partial + 12 + 4096), 5u);
    EXPECT_EQ(b.blitter.dirty_tiles[5], 0);
    // The delta keeps the old word while the base takes the new one, ready for the next snapshot's
    // comparison.
    EXPECT_EQ(b.rewind_ram_base[200 * 512 + 7], b.ram[200 * 512 + 7]);
}

// Each delta holds the state of its own time and the bytes that its changed pages and tiles had at
// the snapshot before. A restore with step returns to the delta's time and then moves the base one
// snapshot back, so deltas must be applied newest first.
TEST_F(Rewind, WalkBackReturnsEachSnapshotsTime)
{
    board_state& b = *board;
    std::mt19937 rng(2024);
    struct moment {
        bytes delta, state, ram;
        std::vector<uint64_t> tiles;
    };
    std::vector<moment> s;
    b.rewind_base_valid = 0;
    for (int k = 1; k <= 6; ++k) {
        // Writes before and after the frames, so that both changes the program has run past and
        // changes it has not yet seen end up in the delta.
        scribble(rng);
        frames(2);
        scribble(rng);
        moment m;
        // The copies are taken before the snapshot with no frame between, so they describe exactly
        // the time the delta must return to.
        m.state = partial_state(b);
        m.ram.assign(reinterpret_cast<const uint8_t*>(b.ram), reinterpret_cast<const uint8_t*>(b.ram) + BOARD_RAM_SIZE);
        m.tiles = tile_hashes(b.blitter.vram->pixels);
        m.delta = snapshot(b);
        s.push_back(std::move(m));
    }
    auto expect_at = [&](const moment& m) {
        EXPECT_EQ(partial_state(b), m.state);
        EXPECT_EQ(std::memcmp(b.ram, m.ram.data(), BOARD_RAM_SIZE), 0);
        EXPECT_EQ(tile_hashes(b.blitter.vram->pixels), m.tiles);
    };

    // Restoring the newest twice without step: the same board, the same base.
    frames(3);
    // Without step the base must stay at the sixth snapshot's time, or the second restore of the
    // same delta would go wrong.
    const std::vector<uint64_t> ram_base = b.rewind_ram_base;
    const std::vector<uint64_t> vram_base = tile_hashes(b.rewind_vram_base.data());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(rewind_apply_delta(b, s[5].delta.data(), s[5].delta.size(), false));
        expect_at(s[5]);
        EXPECT_TRUE(b.rewind_ram_base == ram_base);
        EXPECT_EQ(tile_hashes(b.rewind_vram_base.data()), vram_base);
    }

    // S6 is s[5]. The walk ends at S2, because S1 was taken without a base and lists no earlier
    // bytes. The frame run before each restore gives it something to undo.
    for (int k = 6; k >= 2; --k) {
        SCOPED_TRACE(testing::Message() << "S" << k);
        frames(1);
        ASSERT_TRUE(rewind_apply_delta(b, s[size_t(k - 1)].delta.data(), s[size_t(k - 1)].delta.size(), true));
        expect_at(s[size_t(k - 1)]);
    }
    frames(3);  // and the board runs on from there
}

TEST_F(Rewind, RefusedDeltasChangeNothing)
{
    board_state& b = *board;
    b.rewind_base_valid = 0;
    snapshot(b);
    frames(2);
    const bytes good = snapshot(b);
    // Moves the board away from the time of the good delta, so that a refusal which had already
    // restored something would show.
    frames(2);
    const bytes partial = partial_state(b);
    // Builds content with at most one entry in each list, whatever the count says, then cuts bytes
    // off the end. A count of 2 thus promises an entry that is not there, and a cut of 4 + 100
    // removes the tile count and leaves 3,996 bytes of page data.
    auto with_lists = [&](uint32_t pages, uint32_t page, uint32_t tiles, uint32_t tile, size_t cut) {
        bytes content = partial;
        put32(content, pages);
        if (pages) {
            put32(content, page);
            content.resize(content.size() + 4096, 0x5A);
        }
        put32(content, tiles);
        if (tiles) {
            put32(content, tile);
            content.resize(content.size() + 4096, 0xA5);
        }
        content.erase(content.end() - long(cut), content.end());
        return pack(content);
    };
    struct refusal {
        const char* what;
        bytes delta;
    };
    // Makes the packed size one more than the bytes present. A block of 70,000 bytes would claim
    // 69,993, stored as 69 11 01 in hex; the top byte stays as it was.
    bytes past_end = good;
    past_end[4] = uint8_t(past_end.size() - 8 + 1);
    past_end[5] = uint8_t((past_end.size() - 8 + 1) >> 8);
    past_end[6] = uint8_t((past_end.size() - 8 + 1) >> 16);
    bytes trailing = unpack(good);
    trailing.push_back(0);
    // Edited content is packed again, so sizes and stream are right and the refusal has to come
    // from reading the content itself.
    bytes other_edition = unpack(good);
    other_edition[12] = 1;
    bytes bad_state = unpack(good);
    bad_state[41] = 0;  // no quantum
    // clang-format off
    const refusal cases[] = {
        {"7 bytes", bytes(good.begin(), good.begin() + 7)},
        {"packed size past the end", past_end},
        {"raw size not what unpacks", [&] { bytes d = good; d[0] ^= 1; return d; }()},
        {"another edition", pack(other_edition)},
        {"a state that cannot run", pack(bad_state)},
        {"page 4,096", with_lists(1, 4096, 0, 0, 0)},
        {"tile 32,768", with_lists(0, 0, 1, 32768, 0)},
        {"short page data", with_lists(1, 3, 0, 0, 4 + 100)},
        {"short tile data", with_lists(0, 0, 1, 3, 100)},
        {"page count beyond the data", with_lists(2, 3, 0, 0, 0)},
        {"a byte left over", pack(trailing)},
    };
    // clang-format on
    auto look = [&] {
        // Everything a refusal must leave alone: the saved state, the tile marks and, as one
        // 64-bit hash, both base copies.
        bytes full;
        EXPECT_TRUE(state_save(b, full));
        full.insert(full.end(), b.blitter.dirty_tiles.begin(), b.blitter.dirty_tiles.end());
        const uint64_t base = fnv_hash(fnv_hash(FNV_BASIS, b.rewind_ram_base.data(), BOARD_RAM_SIZE),
                                       b.rewind_vram_base.data(), VRAM_PIXELS * 4);
        put32(full, uint32_t(base));
        put32(full, uint32_t(base >> 32));
        return full;
    };
    // A mark that a refused call would lose if it cleared the marks too early.
    b.blitter.dirty_tiles[9] = 1;
    const bytes before = look();
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(rewind_apply_delta(b, c.delta.data(), c.delta.size(), true));
        ASSERT_TRUE(look() == before);
    }
    // The well-formed lists pass; a state load invalidates the base.
    EXPECT_TRUE(rewind_apply_delta(b, good.data(), good.size(), false));
    // After a load the base no longer belongs to the board, so even the delta accepted just above
    // is refused.
    bytes full;
    ASSERT_TRUE(state_save(b, full));
    ASSERT_TRUE(state_load(b, full.data(), full.size()));
    EXPECT_EQ(b.rewind_base_valid, 0);
    EXPECT_FALSE(rewind_apply_delta(b, good.data(), good.size(), true));
}

TEST_F(Rewind, CompressionFailureKeepsTheBase)
{
    board_state& b = *board;
    b.rewind_base_valid = 0;
    snapshot(b);
    frames(3);
    const std::vector<uint64_t> ram_base = b.rewind_ram_base;
    const std::vector<uint8_t> dirty = b.blitter.dirty_tiles;
    state_compress = failing_compress;
    // A value the call must not touch when it fails, so a caller cannot take a stale length for a
    // new one.
    size_t length = 77;
    EXPECT_EQ(rewind_make_delta(b, length), nullptr);
    EXPECT_EQ(length, 77u);
    EXPECT_TRUE(b.rewind_ram_base == ram_base);
    EXPECT_EQ(b.blitter.dirty_tiles, dirty);
}

}  // namespace

namespace {

// RAM code translated after a snapshot and a save is dropped when a restore
// or a load puts other bytes there, so the stale translation never runs.
TEST(RewindNative, ChangedRamCodeIsDroppedByARestoreOrALoad)
{
    if (synthetic_set_zip().empty())
        GTEST_SKIP() << "no synthetic program (SH cross tools missing)";
    auto board = load_synthetic_board(true);
    board_state& b = *board;
    ASSERT_TRUE(b.recompiler_ready) << b.recompiler_status;
    for (int i = 0; i < 10; ++i)
        board_run_frame(&b);
    b.rewind_base_valid = 0;
    // Both are taken before the code is written, so each holds other bytes at its address.
    const bytes s = snapshot(b);
    bytes saved;
    ASSERT_TRUE(state_save(b, saved));

    constexpr uint32_t code = 0x0C600000;  // where the program keeps nothing
    // Checks that the translation can be found; otherwise finding none after the restore would
    // prove nothing.
    auto translate_code = [&] {
        // The nop fills the delay slot, which the SH CPU executes before rts takes effect.
        board_write16(nullptr, code, 0x000B);      // rts
        board_write16(nullptr, code + 2, 0x0009);  // nop
        std::string error;
        ASSERT_TRUE(b.recompiler->translate_now({code}, error)) << error;
        int32_t label = 0;
        ASSERT_NE(b.recompiler->find_native(code, &label), nullptr);
    };
    int32_t label = 0;
    translate_code();
    ASSERT_TRUE(rewind_apply_delta(b, s.data(), s.size(), false));
    EXPECT_EQ(b.recompiler->find_native(code, &label), nullptr);
    // The restore removed the code bytes as well as the translation, so both are made again for
    // the load.
    translate_code();
    ASSERT_TRUE(state_load(b, saved.data(), saved.size()));
    EXPECT_EQ(b.recompiler->find_native(code, &label), nullptr);
}

// On native code, with the RAM routine the program rewrites every 16 frames
// translated anew meanwhile, the board runs on from a restore exactly as it
// ran from that time.
TEST(RewindNative, RunsOnAlikeAfterARestore)
{
    if (synthetic_set_zip().empty())
        GTEST_SKIP() << "no synthetic program (SH cross tools missing)";
    auto board = load_synthetic_board(true);
    board_state& b = *board;
    ASSERT_TRUE(b.recompiler_ready) << b.recompiler_status;
    b.input = 0x00410111;
    auto run = [&](int n) {
        std::vector<uint64_t> hashes;
        for (int i = 0; i < n; ++i) {
            board_run_frame(&b);
            hashes.push_back(board_frame_hash(b));
        }
        return hashes;
    };
    run(100);
    b.rewind_base_valid = 0;
    const bytes s = snapshot(b);
    // Forty frames take in at least two of the rewrites that come every 16 frames.
    const std::vector<uint64_t> first = run(40);
    ASSERT_TRUE(rewind_apply_delta(b, s.data(), s.size(), false));
    const std::vector<uint64_t> again = run(40);
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(again[i], first[i]) << "frame " << i + 1 << " after the restore";
    // Equal hashes would say little about native code if the interpreter had run most of the
    // cycles.
    EXPECT_GT(b.cpu.native_cycles, b.cpu.interp_cycles);
}

}  // namespace
