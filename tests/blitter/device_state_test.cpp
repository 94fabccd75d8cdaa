// The blitter's save-state section: layout, round trip (which leaves video
// memory without written tiles untouched), and every way a damaged section
// fails without touching video memory.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>

#include "blitter/ep1c12_state.h"
#include "device_fixture.h"
#include "tests/state_digest.h"
#include "tests/support/untouched_pages.h"

namespace {

void set_fields(ep1c12_device& d)
{
    d.list_addr = 0x0C123456;
    d.scroll_x = -10;
    d.scroll_y = 4000;
    d.clip_x = 33;
    d.clip_y = -44;
    d.run_addr = 0x0C654321;
    d.run_clip_x = 55;
    d.run_clip_y = 66;
    d.clip = {-1, 2, -3, 4};
    d.busy = 1;
    d.busy_ns = 0x1122334455667788;
    d.cheap_count = 0x99AA;
    d.config_count = 123456;
    d.config_last = 0x38;
    d.fpga_revision = 2;
    d.config_bits[0] = 0x11;
    d.config_bits[EP1C12_CONFIG_BYTES - 1] = 0x22;
}

uint64_t le(const state_stream& s, size_t at, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= uint64_t(s[at + i]) << (8 * i);
    return v;
}

TEST(BlitterState, PartialSectionLayout)
{
    blitter_rig rig(lists_inline());
    set_fields(rig.dev);
    state_stream out;
    ASSERT_TRUE(ep1c12_state_write(rig.dev, out, ep1c12_tiles::left_out));
    ASSERT_EQ(out.size(), EP1C12_STATE_FIXED_BYTES);
    struct field {
        size_t offset, bytes;
        uint64_t value;
        // clang-format off
    } fields[] = {
        {0, 4, 0x0C123456},  {4, 4, 0xFFFFFFF6},  {8, 4, 4000},     {12, 4, 33},
        {16, 4, 0xFFFFFFD4}, {20, 4, 0x0C654321}, {24, 4, 55},      {28, 4, 66},
        {32, 4, 0xFFFFFFFF}, {36, 4, 2},          {40, 4, 0xFFFFFFFD}, {44, 4, 4},
        {48, 4, 1},          {52, 8, 0x1122334455667788},           {60, 2, 0x99AA},
        {62, 4, 123456},     {66, 1, 0x38},       {67, 4, 2},       {71, 1, 0x11},
        {71 + EP1C12_CONFIG_BYTES - 1, 1, 0x22},
    };
    // clang-format on
    for (const field& f : fields)
        EXPECT_EQ(le(out, f.offset, f.bytes), f.value) << "offset " << f.offset;
}

// Tiles 0 (a pixel in its last row), 257 (a black opaque pixel) and 32767.
void draw_tiles(blitter_rig& rig)
{
    rig.pixel(5, 31) = 0x00123456;
    rig.pixel(32 + 7, 32 + 3) = 0x20000000;
    rig.pixel(8191, 4095) = 0x20F8F8F8;
}

state_stream full_state(blitter_rig& rig, ep1c12_tiles tiles = ep1c12_tiles::compressed)
{
    state_stream out;
    EXPECT_TRUE(ep1c12_state_write(rig.dev, out, tiles));
    return out;
}

TEST(BlitterState, FullRoundTripRestoresEveryFieldAndVideoMemory)
{
    for (ep1c12_tiles tiles : {ep1c12_tiles::compressed, ep1c12_tiles::plain}) {
        SCOPED_TRACE(tiles == ep1c12_tiles::plain ? "plain" : "compressed");
        blitter_rig from(lists_inline()), to(lists_inline());
        set_fields(from.dev);
        draw_tiles(from);
        const state_stream out = full_state(from, tiles);
        EXPECT_EQ(le(out, EP1C12_STATE_FIXED_BYTES + 4096, 8), 3u * 4096);  // raw size
        EXPECT_EQ(out[EP1C12_STATE_FIXED_BYTES], 0x01);                     // map bit 0
        EXPECT_EQ(out[EP1C12_STATE_FIXED_BYTES + 32], 0x02);                // map bit 257
        if (tiles == ep1c12_tiles::plain) {
            // The tiles follow the raw size as they stand: tile 0's last row first pixel.
            ASSERT_EQ(out.size(), EP1C12_STATE_FIXED_BYTES + 4096 + 8 + 3 * 4096);
            EXPECT_EQ(le(out, EP1C12_STATE_FIXED_BYTES + 4096 + 8 + 31 * 128 + 5 * 4, 4), 0x00123456u);
        }

        to.pixel(100, 100) = 7;  // a tile that the state clears
        state_reader in = state_reader_over(out.data(), out.size());
        ep1c12_state_read(to.dev, in, tiles);
        EXPECT_FALSE(in.failed);
        EXPECT_EQ(in.pos, out.size());

        state_stream again;
        ASSERT_TRUE(ep1c12_state_write(to.dev, again, tiles));
        EXPECT_EQ(again, out);
        EXPECT_EQ(std::memcmp(from.dev.vram->pixels, to.dev.vram->pixels, size_t(8192) * 4096 * 4), 0);
        EXPECT_EQ(to.dev.clip.min_y, -3);
        EXPECT_EQ(to.dev.busy_ns, 0x1122334455667788u);

        // Plain tiles cut short are refused with video memory untouched.
        if (tiles == ep1c12_tiles::plain) {
            blitter_rig cut(lists_inline());
            cut.pixel(100, 100) = 7;
            state_reader short_in = state_reader_over(out.data(), out.size() - 1);
            ep1c12_state_read(cut.dev, short_in, tiles);
            EXPECT_TRUE(short_in.failed);
            EXPECT_EQ(cut.pixel(100, 100), 7u);
        }
    }
}

// Video memory is in huge pages (2 MB each, 64 rows), and a round trip
// reads no part of it that holds no written tile: the writer looks at the
// written tiles only, the reader places the stored ones and clears the
// written ones, so that only their 2 MB parts are touched.
TEST(BlitterState, ARoundTripTouchesOnlyThePartsWithWrittenTiles)
{
    if (!system_tells_untouched_pages())
        GTEST_SKIP() << "the system's page table cannot be read";
    const size_t part = size_t(2) << 20;
    for (ep1c12_tiles tiles : {ep1c12_tiles::compressed, ep1c12_tiles::plain}) {
        SCOPED_TRACE(tiles == ep1c12_tiles::plain ? "plain" : "compressed");
        blitter_rig from(lists_inline()), to(lists_inline());
        EXPECT_EQ(from.dev.vram->memory.grain(), page_grain::huge);
        draw_tiles(from);         // rows 31 and 35 (part 0) and 4095 (part 63)
        to.pixel(100, 2000) = 7;  // part 31, cleared by the state
        const state_stream out = full_state(from, tiles);
        state_reader in = state_reader_over(out.data(), out.size());
        ep1c12_state_read(to.dev, in, tiles);
        ASSERT_FALSE(in.failed);
        EXPECT_EQ(to.pixel(100, 2000), 0u);
        std::vector<uint8_t> expected(64, 0);
        expected[0] = expected[63] = 1;
        EXPECT_EQ(from.dev.vram->memory.touched_units(part), expected);
        expected[31] = 1;
        EXPECT_EQ(to.dev.vram->memory.touched_units(part), expected);
    }
}

// The section of a fixed device with drawn video memory, recorded when the
// layout was fixed. The zlib stream's bytes depend on the zlib build, so
// the check covers everything before it and what it unpacks to.
state_digest digest_of_full(const state_stream& out)
{
    const size_t raw_at = EP1C12_STATE_FIXED_BYTES + 4096;
    EXPECT_GE(out.size(), raw_at + 16);
    if (out.size() < raw_at + 16)
        return {};
    const uint64_t raw_size = le(out, raw_at, 8), packed_size = le(out, raw_at + 8, 8);
    EXPECT_EQ(packed_size, out.size() - raw_at - 16);
    std::vector<uint8_t> bytes(out.begin(), out.begin() + ptrdiff_t(raw_at + 8));
    bytes.resize(bytes.size() + raw_size);
    uLongf unpacked = uLongf(raw_size);
    EXPECT_EQ(uncompress(bytes.data() + raw_at + 8, &unpacked, out.data() + raw_at + 16, uLong(packed_size)), Z_OK);
    EXPECT_EQ(unpacked, raw_size);
    return digest_of(bytes);
}

TEST(BlitterState, SectionMatchesTheRecordedBytes)
{
    blitter_rig from(lists_inline()), to(lists_inline());
    write_random_list(from.ram, 0x10000, 4242, 40);
    from.start_list(0x10000);
    ep1c12_wait_idle(from.dev);
    set_fields(from.dev);
    draw_tiles(from);
    const state_digest recorded_fixed{EP1C12_STATE_FIXED_BYTES, 0xc116ef24e6c1b1b3ull};
    const state_digest recorded_full{446132, 0x0dcc9a9cb39ee0f8ull};

    state_stream fixed;
    ASSERT_TRUE(ep1c12_state_write(from.dev, fixed, ep1c12_tiles::left_out));
    EXPECT_EQ(digest_of(fixed), recorded_fixed);
    const state_stream full = full_state(from);
    EXPECT_EQ(digest_of_full(full), recorded_full);

    state_reader in = state_reader_over(full.data(), full.size());
    ep1c12_state_read(to.dev, in, ep1c12_tiles::compressed);
    ASSERT_FALSE(in.failed);
    EXPECT_EQ(digest_of_full(full_state(to)), recorded_full);
}

TEST(BlitterState, EmptyVideoMemory)
{
    blitter_rig from(lists_inline()), to(lists_inline());
    const state_stream out = full_state(from);
    EXPECT_EQ(le(out, EP1C12_STATE_FIXED_BYTES + 4096, 8), 0u);
    to.pixel(4000, 2000) = 9;
    state_reader in = state_reader_over(out.data(), out.size());
    ep1c12_state_read(to.dev, in, ep1c12_tiles::compressed);
    EXPECT_FALSE(in.failed);
    EXPECT_EQ(to.pixel(4000, 2000), 0u);
}

// Reads a section into a device whose video memory holds a marker in the
// tiles the section stores and in one it clears; true when the read failed
// and left every marker in place.
bool fails_untouched(blitter_rig& rig, const state_stream& data, size_t length)
{
    rig.pixel(5, 31) = 0xAAAA;
    rig.pixel(200, 300) = 0xBBBB;
    state_reader in = state_reader_over(data.data(), length);
    ep1c12_state_read(rig.dev, in, ep1c12_tiles::compressed);
    return in.failed && rig.pixel(5, 31) == 0xAAAA && rig.pixel(200, 300) == 0xBBBB;
}

TEST(BlitterState, TruncatedSectionsFailWithVideoMemoryUntouched)
{
    blitter_rig from(lists_inline()), to(lists_inline());
    set_fields(from.dev);
    draw_tiles(from);
    const state_stream out = full_state(from);
    const size_t fixed = EP1C12_STATE_FIXED_BYTES;
    // clang-format off
    const size_t cuts[] = {0, 3, 4, 31, 47, 52, 59, 61, 66, 70, 71, 1000, fixed - 1, fixed,
                           fixed + 2048, fixed + 4095, fixed + 4096, fixed + 4103, fixed + 4111,
                           fixed + 4112, fixed + 4113, out.size() - 10, out.size() - 1};
    // clang-format on
    for (size_t cut : cuts) {
        set_fields(to.dev);
        EXPECT_TRUE(fails_untouched(to, out, cut)) << "cut at " << cut;
        if (cut < fixed) {
            EXPECT_EQ(to.dev.config_bits[0], 0) << "cut at " << cut;  // zeroed, not partly read
        }
    }
}

TEST(BlitterState, InconsistentSectionsFailWithVideoMemoryUntouched)
{
    blitter_rig from(lists_inline()), to(lists_inline());
    draw_tiles(from);
    const state_stream good = full_state(from);
    const size_t map_at = EP1C12_STATE_FIXED_BYTES, raw_at = map_at + 4096, packed_at = raw_at + 8;
    const size_t data_at = packed_at + 8;
    auto put64 = [](state_stream& st, size_t at, uint64_t v) {
        for (size_t i = 0; i < 8; ++i)
            st[at + i] = uint8_t(v >> (8 * i));
    };

    struct damage {
        const char* what;
        std::function<void(state_stream&)> apply;
    };
    const damage cases[] = {
        {"raw size past all of video memory", [&](state_stream& st) { put64(st, raw_at, 134217729); }},
        {"raw size with the map saying so too",
         [&](state_stream& st) {
             std::memset(&st[map_at], 0xFF, 4096);
             put64(st, raw_at, 134217728 + 4096);
         }},
        {"packed size larger than what remains",
         [&](state_stream& st) { put64(st, packed_at, st.size() - data_at + 1); }},
        {"packed size near 2^64", [&](state_stream& st) { put64(st, packed_at, ~0ull); }},
        {"corrupt stream",
         [&](state_stream& st) {
             for (size_t i = data_at + 2; i < st.size(); ++i)
                 st[i] ^= 0x5A;
         }},
        {"stream shorter than the raw size",
         [&](state_stream& st) {
             st[map_at + 100] |= 1;
             put64(st, raw_at, 4 * 4096);
         }},
        {"map disagreeing with the size", [&](state_stream& st) { st[map_at + 100] |= 1; }},
    };
    for (const damage& c : cases) {
        state_stream bad = good;
        c.apply(bad);
        EXPECT_TRUE(fails_untouched(to, bad, bad.size())) << c.what;
    }

    // A failure in an earlier section also leaves video memory alone.
    state_reader in = state_reader_over(good.data(), good.size());
    in.failed = 1;
    to.pixel(5, 31) = 0xAAAA;
    ep1c12_state_read(to.dev, in, ep1c12_tiles::compressed);
    EXPECT_EQ(to.pixel(5, 31), 0xAAAAu);
}

TEST(BlitterState, BothDirectionsWaitForTheListInFlight)
{
    blitter_rig rig, reference(lists_inline());
    for (blitter_rig* r : {&rig, &reference}) {
        std::vector<uint16_t> pixels(1024 * 64, 0xFFFF);
        list_writer(r->ram, 0x1000).upload(0, 0, 1024, 64, pixels).end();
    }
    reference.start_list(0x1000);
    const state_stream want = full_state(reference);
    rig.start_list(0x1000);
    EXPECT_EQ(full_state(rig), want);

    rig.start_list(0x1000);
    blitter_rig blank(lists_inline());
    const state_stream empty = full_state(blank);
    state_reader in = state_reader_over(empty.data(), empty.size());
    ep1c12_state_read(rig.dev, in, ep1c12_tiles::compressed);
    EXPECT_FALSE(in.failed);
    EXPECT_EQ(rig.pixel(1023, 63), 0u);
}

}  // namespace
