// Save states of the board running the synthetic program: round trips, runs
// that continue alike after a load on both CPUs, one table of damaged
// payloads that each leave the board as it was, the timer lists, NAND and
// cache RAM across a load (never-touched cache RAM left unread), and the
// adapter's three slots.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "blitter/ep1c12_state.h"
#include "board/board_frame.h"
#include "board/board_memory.h"
#include "board/game_adapters.h"
#include "board/save_state.h"
#include "board_fixture.h"
#include "tests/support/failing_allocation.h"
#include "tests/support/untouched_pages.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int64_t FRAME = 16660002665600426LL;

bytes save(board_state& b)
{
    bytes out;
    EXPECT_TRUE(state_save(b, out));
    return out;
}

void put32(bytes& p, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void put64(bytes& p, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint32_t get32(const bytes& p, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(p[at + size_t(i)]) << (8 * i);
    return v;
}
uint64_t get64(const bytes& p, size_t at) { return get32(p, at) | uint64_t(get32(p, at + 4)) << 32; }

// Where the sections of a board's payload end, worked out from the layout:
// the board's own sections by their sizes, the devices' by their writers.
struct payload_layout {
    size_t scheduler, exec, sleep, timers, active, cpu, rtc, nand, sound, blitter, ram, cache, fields;
    std::vector<int32_t> places;  // the active list's entries
    std::vector<size_t> entry_at;

    size_t timer_at(size_t place) const { return exec + 4 + 4 + 41 * place; }
    std::vector<size_t> ends() const
    {
        return {20, scheduler, exec, sleep, timers, active, cpu, rtc, nand, sound, blitter, ram, cache, fields};
    }
    // Where payload a first differs from payload b, by section.
    std::string first_difference(const bytes& a, const bytes& b) const
    {
        static const char* const names[] = {"header", "scheduler", "execution", "sleep counter", "timers",
                                            "active list", "CPU", "clock", "NAND", "sound", "blitter",
                                            "main RAM", "cache RAM", "board fields"};
        const auto [at_a, at_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        if (at_a == a.end() && at_b == b.end())
            return "no difference";
        const size_t at = size_t(at_a - a.begin());
        const std::vector<size_t> end = ends();
        size_t section = 0;
        while (section + 1 < end.size() && end[section] <= at)
            ++section;
        return "first difference at byte " + std::to_string(at) + ", in the " + names[section] + " section (sizes "
               + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ")";
    }
};

payload_layout layout_of(board_state& b, const bytes& p)
{
    payload_layout l{};
    l.scheduler = 20 + 25 + 28 * b.scheduler.quanta.size();
    l.exec = l.scheduler + 4977;
    l.sleep = l.exec + 4;
    l.timers = l.sleep + 4 + 41 * b.timers.size();
    size_t at = l.timers + 4;
    for (const sim_timer* t = b.scheduler.active; t; t = t->next) {
        const auto found = std::find(b.timers.begin(), b.timers.end(), t);
        l.places.push_back(found == b.timers.end() ? -1 : int32_t(found - b.timers.begin()));
        l.entry_at.push_back(at);
        at += 4 + (found == b.timers.end() ? 33 : 0);
    }
    l.active = at;
    l.cpu = l.active + SH3_STATE_SIZE;
    state_stream rtc, nand, blitter;
    rtc9701_state_write(&b.rtc, rtc);
    nand_state_write(&b.nand, nand);
    EXPECT_TRUE(ep1c12_state_write(b.blitter, blitter, ep1c12_tiles::compressed));
    l.rtc = l.cpu + rtc.size();
    l.nand = l.rtc + nand.size();
    l.sound = l.nand + YMZ770_STATE_SIZE;
    l.blitter = l.sound + blitter.size();
    l.ram = l.blitter + 4 + get32(p, l.blitter);
    l.cache = l.ram + 4 + 65540 * size_t(get32(p, l.ram));
    l.fields = l.cache + 76;
    EXPECT_EQ(l.fields, p.size());
    return l;
}

// Bytes that do not compress, the same at every run (xorshift).
struct noise_source {
    uint64_t x = 0x9E3779B97F4A7C15ull;
    uint64_t operator()()
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
};

class SavedBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (synthetic_set_zip().empty())
            GTEST_SKIP() << "no synthetic program (SH cross tools missing)";
    }
    std::unique_ptr<board_state> running(bool recompiler, int frames)
    {
        auto b = load_synthetic_board(recompiler);
        b->input = 0x00410111;
        for (int i = 0; i < frames; ++i)
            board_run_frame(b.get());
        return b;
    }
    std::vector<int32_t> active_ids(const board_state& b)
    {
        std::vector<int32_t> ids;
        for (const sim_timer* t = b.scheduler.active; t; t = t->next)
            ids.push_back(t->id);
        return ids;
    }
};

TEST_F(SavedBoard, RoundTripAndRunsOnAlikeAfterALoad)
{
    for (bool recompiler : {false, true}) {
        SCOPED_TRACE(recompiler ? "recompiler" : "interpreter");
        auto board = running(recompiler, 120);
        board_state& b = *board;
        const bytes saved = save(b);
        EXPECT_EQ(save(b), saved);  // saving changes nothing
        std::vector<uint64_t> first, second;
        for (int i = 0; i < 300; ++i) {
            board_run_frame(&b);
            first.push_back(board_frame_hash(b));
        }
        ASSERT_TRUE(state_load(b, saved.data(), saved.size()));
        ASSERT_EQ(save(b), saved);
        for (int i = 0; i < 300; ++i) {
            board_run_frame(&b);
            second.push_back(board_frame_hash(b));
        }
        for (size_t i = 0; i < first.size(); ++i)
            ASSERT_EQ(first[i], second[i]) << "frame " << i + 1 << " after the load";
    }
}

// Every damaged payload is refused, and the board re-saves as before and
// shows the same frame; all but the header's refusals also leave the rewind
// base invalid.
TEST_F(SavedBoard, DamagedPayloadsLeaveTheBoardAsItWas)
{
    auto board = running(false, 30);
    board_state& b = *board;
    // Something in every list: a queued IRQ2 hold (a transient timer), a
    // running timer-unit channel, a cache RAM page.
    timer_adjust(b.cpu.timers[SH3_TIMER_TMU0], sim_time{0, 1000000000000000LL}, 0, never_time);
    exec_queue_line_state(b.exec, 2, LINE_HOLD);
    b.cache_ram[5 * 8192 + 3] = 0x1234;
    const bytes good = save(b);
    const payload_layout l = layout_of(b, good);
    const sim_time base = b.scheduler.base_time;

    size_t transient = 0, first_board = 0;
    std::vector<size_t> board_entries;
    for (size_t i = 0; i < l.places.size(); ++i) {
        if (l.places[i] < 0)
            transient = l.entry_at[i];
        else
            board_entries.push_back(i);
    }
    ASSERT_NE(transient, 0u);
    ASSERT_GE(board_entries.size(), 2u);
    first_board = board_entries[0];
    const size_t vblank_place = 12, tmu0_place = 2;
    ASSERT_EQ(b.timers[vblank_place], b.vblank_timer);
    ASSERT_EQ(b.timers[tmu0_place]->id, 100);
    auto entry_naming = [&](int32_t place) {
        for (size_t i = 0; i < l.places.size(); ++i)
            if (l.places[i] == place)
                return l.entry_at[i];
        ADD_FAILURE() << "no entry names place " << place;
        return size_t(0);
    };
    // The first pair of board entries with different expiry times.
    size_t swap_a = 0, swap_b = 0;
    for (size_t k = 0; k + 1 < board_entries.size(); ++k) {
        const sim_timer* x = b.timers[size_t(l.places[board_entries[k]])];
        const sim_timer* y = b.timers[size_t(l.places[board_entries[k + 1]])];
        if (x->expire < y->expire && board_entries[k + 1] == board_entries[k] + 1) {
            swap_a = l.entry_at[board_entries[k]];
            swap_b = l.entry_at[board_entries[k + 1]];
            break;
        }
    }
    ASSERT_NE(swap_b, 0u);

    bytes ram_short;  // main RAM inflating to one byte less than 16 MB
    {
        std::vector<uint8_t> ram(BOARD_RAM_SIZE - 1, 0);
        uLongf packed = compressBound(uLong(ram.size()));
        bytes z(packed);
        ASSERT_EQ(compress2(z.data(), &packed, ram.data(), uLong(ram.size()), 1), Z_OK);
        ram_short.assign(good.begin(), good.begin() + long(l.blitter));
        bytes len(4);
        put32(len, 0, uint32_t(packed));
        ram_short.insert(ram_short.end(), len.begin(), len.end());
        ram_short.insert(ram_short.end(), z.begin(), z.begin() + long(packed));
        ram_short.insert(ram_short.end(), good.begin() + long(l.ram), good.end());
    }

    struct damage {
        std::string what;
        std::function<void(bytes&)> change;
        bool header;
    };
    auto at32 = [](size_t at, uint32_t v) { return [=](bytes& p) { put32(p, at, v); }; };
    std::vector<damage> cases = {
        {"19 bytes", [](bytes& p) { p.resize(19); }, true},
        {"tag", [](bytes& p) { p[1] = 'X'; }, true},
        {"version", at32(4, 2), true},
        {"build tag", at32(8, STATE_BUILD_TAG + 1), true},
        {"edition", at32(12, 1), true},
        {"fingerprint", [&](bytes& p) { put32(p, 16, b.roms.fingerprint ^ 1); }, true},
        {"the header alone", [](bytes& p) { p.resize(20); }, false},
        {"quanta 0", at32(41, 0), false},
        {"quanta 65", at32(41, 65), false},
        {"quantum of 1/30 s",
         [](bytes& p) {
             put64(p, 45, 33333333333333333ull);
             put64(p, 53, 33333333333333333ull);
         },
         false},
        {"minimum quantum 0", [](bytes& p) { put64(p, 33, 0); }, false},
        {"queue_count 33", at32(l.scheduler + 51, 33), false},
        {"queue_count -1", at32(l.scheduler + 51, uint32_t(-1)), false},
        {"CPU local time 2 s ahead", [&](bytes& p) { put32(p, l.scheduler + 18, uint32_t(base.seconds + 2)); }, false},
        {"m != 16", at32(l.sleep, 15), false},
        {"sound timer period 10 ms", [&](bytes& p) { put64(p, l.timer_at(0) + 9, 10000000000000000ull); }, false},
        {"clock tick period 2 s", [&](bytes& p) { put32(p, l.timer_at(11) + 5, 2); }, false},
        {"vblank period 20 ms", [&](bytes& p) { put64(p, l.timer_at(12) + 9, 20000000000000000ull); }, false},
        {"vblank disabled", [&](bytes& p) { p[l.timer_at(vblank_place)] = 0; }, false},
        {"vblank two frames late",
         [&](bytes& p) {
             const sim_time late = time_add(base, sim_time{0, 2 * FRAME});
             put32(p, l.timer_at(vblank_place) + 29, uint32_t(late.seconds));
             put64(p, l.timer_at(vblank_place) + 33, uint64_t(late.attoseconds));
         },
         false},
        {"vblank not active", [&](bytes& p) { put32(p, entry_naming(int32_t(vblank_place)), 13); }, false},
        {"timer unit channel 0 with param 1", [&](bytes& p) { put32(p, l.timer_at(tmu0_place) + 1, 1); }, false},
        {"a timer due before the base time",
         [&](bytes& p) {
             const size_t t = l.timer_at(size_t(l.places[first_board]));
             put32(p, t + 29, 0);
             put64(p, t + 33, 0);
         },
         false},
        {"active list out of expiry order",
         [&](bytes& p) {
             const uint32_t a = get32(p, swap_a);
             put32(p, swap_a, get32(p, swap_b));
             put32(p, swap_b, a);
         },
         false},
        {"t = 4,097", at32(l.timers, 4097), false},
        {"place 16", [&](bytes& p) { put32(p, l.entry_at[first_board], 16); }, false},
        {"a place twice",
         [&](bytes& p) { put32(p, l.entry_at[board_entries[1]], uint32_t(l.places[board_entries[0]])); }, false},
        {"transient id 2", at32(transient + 4, 2), false},
        {"transient id 1 with param 35", at32(transient + 8, 35), false},
        {"L past the end", [&](bytes& p) { put32(p, l.blitter, uint32_t(p.size() - l.blitter - 4 + 1)); }, false},
        {"RAM inflating to 16 MB - 1", [&](bytes& p) { p = ram_short; }, false},
        {"cache page 256", at32(l.ram + 4, 256), false},
        {"sample rate 0", at32(l.cache + 16, 0), false},
        {"sample rate 8,000", at32(l.cache + 16, 8000), false},
        {"sample period + 1", [&](bytes& p) { put64(p, l.cache + 20, uint64_t(BOARD_SAMPLE_PERIOD + 1)); }, false},
        {"stream 2 s ahead", [&](bytes& p) { put32(p, l.cache + 28, uint32_t(base.seconds + 2)); }, false},
        {"stream index 16,000", at32(l.cache + 32, 16000), false},
        {"one trailing byte", [](bytes& p) { p.push_back(0); }, false},
    };
    const std::vector<size_t> ends = l.ends();
    for (size_t i = 1; i + 1 < ends.size(); ++i) {
        const size_t cut = ends[i], mid = (ends[i - 1] + ends[i]) / 2;
        cases.push_back(
            {"cut at the end of section " + std::to_string(i + 1), [=](bytes& p) { p.resize(cut); }, false});
        cases.push_back({"cut inside section " + std::to_string(i + 1), [=](bytes& p) { p.resize(mid); }, false});
    }
    cases.push_back({"cut inside the last section", [&](bytes& p) { p.erase(p.end() - 5, p.end()); }, false});

    const std::vector<uint32_t> shown = b.frame;
    for (const damage& c : cases) {
        SCOPED_TRACE(c.what);
        bytes damaged = good;
        c.change(damaged);
        b.rewind_base_valid = 1;
        EXPECT_FALSE(state_load(b, damaged.data(), damaged.size()));
        EXPECT_EQ(b.rewind_base_valid, c.header ? 1 : 0);
        const bytes again = save(b);
        ASSERT_TRUE(again == good) << l.first_difference(again, good);
        ASSERT_TRUE(b.frame == shown);
    }
    // The board still runs.
    EXPECT_EQ(active_ids(b).size(), l.places.size());
    for (int i = 0; i < 3; ++i)
        board_run_frame(&b);
}

TEST_F(SavedBoard, TimersComeBackInTheirOrderAndTheIrqHoldApplies)
{
    auto board = running(false, 20);
    board_state& b = *board;
    // A tie: channel 1 armed first stands before channel 0.
    const sim_time delay{0, 2000000000000000LL};
    timer_adjust(b.cpu.timers[SH3_TIMER_TMU0 + 1], delay, 1, never_time);
    timer_adjust(b.cpu.timers[SH3_TIMER_TMU0], delay, 0, never_time);
    exec_queue_line_state(b.exec, 2, LINE_HOLD);
    const std::vector<int32_t> ids = active_ids(b);
    const auto tmu1 = std::find(ids.begin(), ids.end(), 101);
    ASSERT_NE(tmu1, ids.end());
    ASSERT_EQ(*(tmu1 + 1), 100);
    ASSERT_NE(std::find(ids.begin(), ids.end(), STATE_INPUT_LINE_TIMER_ID), ids.end());
    const bytes saved = save(b);

    for (int i = 0; i < 5; ++i)
        board_run_frame(&b);
    ASSERT_TRUE(state_load(b, saved.data(), saved.size()));
    EXPECT_EQ(active_ids(b), ids);
    for (const sim_timer* t = b.scheduler.active; t; t = t->next) {
        EXPECT_TRUE(t->in_active_list);
        if (t->next) {
            EXPECT_EQ(t->next->prev, t);
        }
    }
    ASSERT_EQ(b.exec.lines[2].queue_count, 1);
    scheduler_fire_timers(b.scheduler);
    EXPECT_EQ(b.exec.lines[2].queue_count, 0);
    EXPECT_EQ(b.exec.lines[2].state, LINE_HOLD);
    const std::vector<int32_t> after = active_ids(b);
    EXPECT_EQ(std::find(after.begin(), after.end(), STATE_INPUT_LINE_TIMER_ID), after.end());
}

TEST_F(SavedBoard, NandAndCacheComeBackAsSaved)
{
    auto board = running(false, 10);
    board_state& b = *board;
    const bytes saved = save(b);
    const payload_layout l = layout_of(b, saved);
    EXPECT_EQ(get32(saved, l.ram), 0u);  // an all-zero cache RAM stores no page

    const uint64_t block_bytes = nand_block_size(b.nand);
    // Page 192 (block 3) programmed through the board's NAND lanes.
    board_nand_write(&b, 1, 0x80);
    for (uint8_t a : {0x00, 0x00, 0xC0, 0x00})
        board_nand_write(&b, 2, a);
    board_nand_write(&b, 0, 0x00);
    board_nand_write(&b, 1, 0x10);
    ASSERT_EQ(b.nand.dirty_blocks[3], 1);
    ASSERT_NE(std::memcmp(b.nand.image.data() + 3 * block_bytes, b.roms.nand.data() + 3 * block_bytes, block_bytes), 0);
    b.cache_ram[7 * 8192] = 1;

    ASSERT_TRUE(state_load(b, saved.data(), saved.size()));
    EXPECT_EQ(b.nand.dirty_blocks[3], 0);
    EXPECT_EQ(std::memcmp(b.nand.image.data() + 3 * block_bytes, b.roms.nand.data() + 3 * block_bytes, block_bytes), 0);
    EXPECT_EQ(b.cache_ram[7 * 8192], 0u);
}

// A save, and a load with its backup, neither read nor write a piece of
// cache RAM that was never touched (either would fault it in): the pieces
// untouched before stay untouched, but for the two written. What was
// written comes back, also when it fills only a part of its 64 KB page, and
// a page stored twice reads as its second copy.
TEST_F(SavedBoard, CacheRamNeverTouchedIsLeftUntouched)
{
    if (!system_tells_untouched_pages())
        GTEST_SKIP() << "the system's page table cannot be read";
    auto board = running(false, 10);
    board_state& b = *board;
    constexpr size_t PIECE_WORDS = 4096 / 8, PAGE_WORDS = 65536 / 8;
    const size_t saved_at = 9 * PAGE_WORDS + 3 * PIECE_WORDS + 7, later_at = 20 * PAGE_WORDS + 5 * PIECE_WORDS;
    std::vector<uint8_t> untouched = b.cache_words.touched_units(PIECE_WORDS);
    for (uint8_t& piece : untouched)
        piece = !piece;
    ASSERT_TRUE(untouched[saved_at / PIECE_WORDS] && untouched[later_at / PIECE_WORDS]);
    b.cache_ram[saved_at] = 0x5A5A;
    const bytes saved = save(b);
    b.cache_ram[saved_at] = 1;
    b.cache_ram[later_at] = 2;

    ASSERT_TRUE(state_load(b, saved.data(), saved.size()));
    const std::vector<uint8_t> touched = b.cache_words.touched_units(PIECE_WORDS);
    for (size_t piece = 0; piece < touched.size(); ++piece) {
        if (untouched[piece] && piece != saved_at / PIECE_WORDS && piece != later_at / PIECE_WORDS) {
            ASSERT_FALSE(touched[piece]) << "piece " << piece << " was read or written";
        }
    }
    EXPECT_EQ(b.cache_ram[saved_at], 0x5A5Au);
    EXPECT_EQ(b.cache_ram[later_at], 0u);
    EXPECT_TRUE(std::all_of(b.cache_ram + 9 * PAGE_WORDS, b.cache_ram + 10 * PAGE_WORDS,
                            [&](const uint64_t& w) { return &w == b.cache_ram + saved_at || w == 0; }));

    // The cache section holds page 9 alone;
    // stored again after it as zeros, it loads as zeros.
    const payload_layout l = layout_of(b, saved);
    ASSERT_EQ(get32(saved, l.ram), 1u);
    ASSERT_EQ(get32(saved, l.ram + 4), 9u);
    bytes twice(saved.begin(), saved.begin() + ptrdiff_t(l.cache));
    twice.resize(l.cache + 4 + 65536, 0);
    put32(twice, l.ram, 2);
    put32(twice, l.cache, 9);
    twice.insert(twice.end(), saved.begin() + ptrdiff_t(l.cache), saved.end());
    ASSERT_TRUE(state_load(b, twice.data(), twice.size()));
    EXPECT_EQ(b.cache_ram[saved_at], 0u);
}

// A payload the build before the compression seam wrote with zlib's level 1
// (fixtures/state_written_with_zlib.z, kept as one zlib stream: the state of
// the synthetic set after 10 frames with this input on the interpreter)
// loads and plays the frames it played then, on both CPUs. A change to the
// synthetic set changes its fingerprint and makes the fixture stale.
TEST_F(SavedBoard, AStateZlibWroteLoadsAndPlaysTheSameFrames)
{
    std::ifstream in(BOARD_FIXTURE_DIR "/state_written_with_zlib.z", std::ios::binary);
    const bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes payload(1076662);
    uLongf size = uLongf(payload.size());
    ASSERT_EQ(uncompress(payload.data(), &size, stored.data(), uLong(stored.size())), Z_OK);
    ASSERT_EQ(size, payload.size());
    for (bool recompiler : {false, true}) {
        SCOPED_TRACE(recompiler ? "recompiler" : "interpreter");
        auto board = running(recompiler, 0);
        board_state& b = *board;
        ASSERT_TRUE(state_load(b, payload.data(), payload.size()));
        uint64_t frames = FNV_BASIS;
        for (int i = 0; i < 60; ++i) {
            board_run_frame(&b);
            const uint64_t hash = board_frame_hash(b);
            if (i == 0) {
                EXPECT_EQ(hash, 0x67ecab7e191053e2ull);
            }
            frames = fnv_hash(frames, &hash, sizeof hash);
        }
        EXPECT_EQ(frames, 0x7c0c10e9c5c84f9full);
    }
}

// What a save writes today reads with zlib alone: main RAM inflates to the
// board's, video memory's stored tiles to their stated size.
TEST_F(SavedBoard, AStateWrittenNowReadsWithZlibAlone)
{
    auto board = running(false, 30);
    board_state& b = *board;
    const bytes saved = save(b);
    const payload_layout l = layout_of(b, saved);

    bytes ram(BOARD_RAM_SIZE);
    uLongf size = uLongf(ram.size());
    ASSERT_EQ(uncompress(ram.data(), &size, saved.data() + l.blitter + 4, get32(saved, l.blitter)), Z_OK);
    EXPECT_EQ(size, BOARD_RAM_SIZE);
    EXPECT_EQ(std::memcmp(ram.data(), b.ram, BOARD_RAM_SIZE), 0);

    const size_t tiles_at = l.sound + EP1C12_STATE_FIXED_BYTES + EP1C12_TILE_COUNT / 8;
    const uint64_t raw_size = get64(saved, tiles_at), packed_size = get64(saved, tiles_at + 8);
    ASSERT_EQ(tiles_at + 16 + packed_size, l.blitter);
    EXPECT_GT(raw_size, 0u);
    bytes tiles(raw_size);
    size = uLongf(raw_size);
    ASSERT_EQ(uncompress(tiles.data(), &size, saved.data() + tiles_at + 16, uLong(packed_size)), Z_OK);
    EXPECT_EQ(size, raw_size);
}

// The largest payload, with every store the board has full of bytes that do
// not compress, stays within the bound the adapter states.
TEST_F(SavedBoard, AFullPayloadStaysWithinTheStatedBound)
{
    auto board = running(false, 10);
    board_state& b = *board;
    ASSERT_LE(b.nand.dirty_blocks.size(), STATE_NAND_BLOCKS_MAX);
    ASSERT_LE(nand_block_size(b.nand), STATE_NAND_BLOCK_BYTES);
    noise_source noise;
    for (uint32_t i = 0; i < BOARD_RAM_WORDS; ++i) {
        b.ram[i] = noise();
        b.cache_ram[i] = noise() | 1;
    }
    for (uint8_t& byte : b.nand.image)
        byte = uint8_t(noise());
    std::fill(b.nand.dirty_blocks.begin(), b.nand.dirty_blocks.end(), uint8_t(1));
    std::fill(b.blitter.written_tiles.begin(), b.blitter.written_tiles.end(), uint8_t(1));
    uint32_t* pixels = b.blitter.vram->pixels;
    for (size_t i = 0; i < size_t(EP1C12_VRAM_WIDTH) * EP1C12_VRAM_HEIGHT; ++i)
        pixels[i] = uint32_t(noise()) | 1;
    const bytes full = save(b);
    ASSERT_FALSE(full.empty());
    EXPECT_LE(full.size(), state_payload_max());
    for (int32_t i = 0; i < adapter_editions().count; ++i)
        EXPECT_EQ(adapter_editions().adapters[i].state_size_max, state_payload_max());
}

// A save and a load's backup take room for what the board holds, not for
// the largest payload: a board with little in it takes a fraction, one with
// everything in use fits its payload in the room taken at once (a stream
// that grew by copying itself would stand at twice its size or more).
TEST_F(SavedBoard, RoomFollowsWhatTheBoardHolds)
{
    auto board = running(false, 10);
    board_state& b = *board;
    struct rooms {
        size_t save, save_size, backup, backup_size;
    };
    const auto rooms_now = [&b] {
        state_stream stream;
        state_snapshot backup;
        EXPECT_TRUE(state_save(b, stream));
        EXPECT_TRUE(state_take_snapshot(b, backup));
        return rooms{stream.capacity(), stream.size(), backup.payload.capacity(), backup.payload.size()};
    };
    const rooms little = rooms_now();
    EXPECT_LT(little.save, state_payload_max() / 4);
    EXPECT_LT(little.backup, state_payload_max() / 4);

    noise_source noise;
    for (uint32_t i = 0; i < BOARD_RAM_WORDS; ++i)
        b.ram[i] = noise();
    std::fill(b.blitter.written_tiles.begin(), b.blitter.written_tiles.end(), uint8_t(1));
    uint32_t* pixels = b.blitter.vram->pixels;
    for (size_t i = 0; i < size_t(EP1C12_VRAM_WIDTH) * EP1C12_VRAM_HEIGHT; ++i)
        pixels[i] = uint32_t(noise()) | 1;
    const rooms full = rooms_now();
    EXPECT_LE(full.save_size, full.save);
    EXPECT_LT(full.save, 2 * full.save_size);
    EXPECT_LE(full.backup_size, full.backup);
    EXPECT_LT(full.backup, 2 * full.backup_size);
}

bool failing_compress(const void*, size_t, uint8_t*, size_t, size_t*) { return false; }

class StateSlots : public SavedBoard {
protected:
    void SetUp() override
    {
        SavedBoard::SetUp();
        if (IsSkipped())
            return;
        adapter_interpreter = true;
        char msg[512] = "";
        ASSERT_TRUE(adapter_load_edition(0, synthetic_set_zip().c_str(), msg, sizeof msg)) << msg;
        run(20);
    }
    void TearDown() override
    {
        state_compress = saved_compress;
        adapter_unload();
        adapter_interpreter = false;
    }
    void run(int frames)
    {
        std::vector<int16_t> samples(2 * 4096);
        int32_t count = 0;
        for (int i = 0; i < frames; ++i)
            adapter_run_frame(samples.data(), &count, nullptr, 0);
    }
    bytes save_slot()
    {
        size_t length = 0;
        uint8_t* block = adapter_save_state(&length);
        if (!block)
            return {};
        bytes out(block, block + length);
        std::free(block);
        return out;
    }
    state_compress_fn saved_compress = state_compress;
};

TEST_F(StateSlots, MessagesAndResults)
{
    const std::string refused = "This state belongs to another version, ROM revision or build of the runtime.";
    const std::string damaged = "The state file is damaged or does not match this version.";
    const bytes saved = save_slot();
    ASSERT_FALSE(saved.empty());
    std::vector<uint32_t> picture(320 * 240), shown(320 * 240);
    adapter_get_frame_xrgb8888(picture.data());

    char msg[512] = "";
    EXPECT_TRUE(adapter_check_state(saved.data(), saved.size(), msg, sizeof msg));
    bytes other = saved;
    other[0] = 'X';
    EXPECT_FALSE(adapter_check_state(other.data(), other.size(), msg, sizeof msg));
    EXPECT_EQ(msg, refused);
    char cut[10];
    EXPECT_FALSE(adapter_check_state(other.data(), other.size(), cut, sizeof cut));
    EXPECT_EQ(std::string(cut), refused.substr(0, 9));

    run(10);
    std::memset(msg, 0, sizeof msg);
    EXPECT_FALSE(adapter_load_state(saved.data(), saved.size() - 1, msg, sizeof msg));
    EXPECT_EQ(msg, damaged);
    run(10);
    ASSERT_FALSE(adapter_audio_queue.empty());
    EXPECT_TRUE(adapter_load_state(saved.data(), saved.size(), msg, sizeof msg));
    EXPECT_TRUE(adapter_audio_queue.empty());
    adapter_get_frame_xrgb8888(shown.data());
    EXPECT_EQ(shown, picture);
    EXPECT_EQ(save_slot(), saved);

    adapter_unload();
    std::memset(msg, 0, sizeof msg);
    EXPECT_FALSE(adapter_check_state(saved.data(), saved.size(), msg, sizeof msg));
    EXPECT_EQ(msg, refused);
}

// Compression that fails makes no state. A load compresses nothing (its
// backup keeps main RAM as a plain copy), so it still loads; a load whose
// backup cannot be taken is OutOfMemory's first case.
TEST_F(StateSlots, CompressionFailure)
{
    const bytes before = save_slot();
    run(5);
    state_compress = failing_compress;
    size_t length = 77;
    EXPECT_EQ(adapter_save_state(&length), nullptr);
    EXPECT_EQ(length, 77u);
    char msg[512] = "";
    EXPECT_TRUE(adapter_load_state(before.data(), before.size(), msg, sizeof msg));
    state_compress = saved_compress;
    EXPECT_EQ(save_slot(), before);
}

// A load that runs out of memory says that memory ran short, never that the
// state is damaged: each allocation and each mapping of a load is failed in
// turn, alone and for good. One that fails alone leaves the board either as
// it was or as the state holds it (memory that stays short may refuse the
// backup's read too). A save that runs out gives no block, with errno
// ENOMEM.
TEST_F(StateSlots, OutOfMemoryIsToldAsMemory)
{
    const std::string no_memory = "not enough memory to load the state";
    const bytes target = save_slot();
    run(5);
    const bytes before = save_slot();
    const auto counted_in = [](const std::function<void()>& work, failing_allocation::counted which) {
        const failing_allocation count(INT64_MAX, which);
        work();
        return count.made();
    };
    const auto load_target = [&target] { adapter_load_state(target.data(), target.size(), nullptr, 0); };
    const auto save = [] {
        size_t length = 0;
        std::free(adapter_save_state(&length));
    };
    struct case_ {
        const char* name;
        failing_allocation::counted which;
        bool for_good;
    } const cases[] = {
        {"one allocation", failing_allocation::everything, false},
        {"every allocation from one on", failing_allocation::everything, true},
        {"one mapping", failing_allocation::mappings, false},
        {"every mapping from one on", failing_allocation::mappings, true},
    };
    for (const case_& c : cases) {
        const int64_t loads = counted_in(load_target, c.which);
        ASSERT_TRUE(adapter_load_state(before.data(), before.size(), nullptr, 0));
        for (int64_t nth = 0; nth < loads; ++nth) {
            SCOPED_TRACE(std::string(c.name) + ", load: " + std::to_string(nth) + " of " + std::to_string(loads));
            char msg[512] = "";
            bool ok;
            {
                failing_allocation fail(nth, c.which, c.for_good);
                ok = adapter_load_state(target.data(), target.size(), msg, sizeof msg);
            }
            if (!ok) {
                EXPECT_EQ(msg, no_memory);
            }
            if (!c.for_good) {
                EXPECT_TRUE(save_slot() == (ok ? target : before));
            }
            ASSERT_TRUE(adapter_load_state(before.data(), before.size(), nullptr, 0));
        }
        const int64_t saves = counted_in(save, c.which);
        for (int64_t nth = 0; nth < saves; ++nth) {
            SCOPED_TRACE(std::string(c.name) + ", save: " + std::to_string(nth) + " of " + std::to_string(saves));
            size_t length = 0;
            uint8_t* block;
            errno = 0;
            {
                failing_allocation fail(nth, c.which, c.for_good);
                block = adapter_save_state(&length);
            }
            if (block) {
                EXPECT_TRUE(bytes(block, block + length) == before);
            } else {
                EXPECT_EQ(errno, ENOMEM);
            }
            std::free(block);
        }
    }
}

}  // namespace
