// The field-list visitors: each field form writes the bytes it names and
// reads them back, and a piece with values the device refuses reads as zeros.
#include "core/state_fields.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One byte in the stream because of the underlying type; the value 7 makes it stand out from the
// zeros around it.
enum class mode : uint8_t { off = 0, on = 7 };

struct record {
    int16_t half = 0;
    uint32_t words[2] = {};
    double level = 0;
    mode m = mode::off;
    uint8_t narrow = 0;   // saved in a 32-bit word
    uint8_t enabled = 0;  // saved as 0 or 1 in a 32-bit word
    uint16_t table[2] = {};
    std::vector<uint8_t> buffer;
    int32_t format = 0;
};

// One list serves both directions, so the order of saving and loading cannot drift apart. Record
// is deduced as const record when saving, which keeps that direction from changing the source.
template <typename Io, typename Record>
void record_fields(Io& io, Record& r)
{
    io(r.half);
    io(r.words);
    io(r.level);
    io(r.m);
    // The template keyword is required because the type of io depends on a template parameter.
    io.template as<uint32_t>(r.narrow);
    io.template flag<uint32_t>(r.enabled);
    io.block(r.table);
    io.bytes(r.buffer, 3);
    // The loader compares the stored value with the one already in the record, so the record must
    // hold its own format before loading.
    io.expect(r.format);
    io.unread(uint8_t(0x5A));
}

// -2 shows the sign bytes FE FF, 0.25 has the bit pattern 0x3FD0000000000000, and 9 is a set flag
// that must be stored as 1.
record sample()
{
    record r;
    r.half = -2;
    r.words[0] = 0x11223344;
    r.words[1] = 5;
    r.level = 0.25;
    r.m = mode::on;
    r.narrow = 0x81;
    r.enabled = 9;
    r.table[0] = 0xBEEF;
    r.table[1] = 0x0102;
    r.buffer = {1, 2, 3, 4};  // cut to 3
    r.format = 16;
    return r;
}

state_stream save(const record& r)
{
    state_stream out;
    state_saver io{out};
    record_fields(io, r);
    return out;
}

TEST(StateFields, EachFormWritesItsBytesAndReadsThemBack)
{
    const state_stream out = save(sample());
    // Offsets: half 0, words 2, level 10, m 18, narrow 19, enabled 23, table 27, buffer 31, format
    // 34, and the constant byte 38, 39 bytes in all. The edits and the cut further down rely on
    // them.
    const state_stream expected = {0xFE, 0xFF, 0x44, 0x33, 0x22, 0x11, 5,    0, 0,  0, 0, 0, 0,
                                   0,    0,    0,    0xD0, 0x3F, 7,    0x81, 0, 0,  0, 1, 0, 0,
                                   0,    0xEF, 0xBE, 0x02, 0x01, 1,    2,    3, 16, 0, 0, 0, 0x5A};
    ASSERT_EQ(out, expected);

    record back;
    back.format = 16;
    state_reader in = state_reader_over(out.data(), out.size());
    state_loader io{in};
    record_fields(io, back);
    EXPECT_FALSE(in.failed);
    EXPECT_FALSE(io.mismatch);
    EXPECT_EQ(in.pos, out.size());
    EXPECT_EQ(back.half, -2);
    EXPECT_EQ(back.m, mode::on);
    EXPECT_EQ(back.narrow, 0x81);
    EXPECT_EQ(back.enabled, 1);
    EXPECT_EQ(back.table[1], 0x0102);
    EXPECT_EQ(back.buffer, (std::vector<uint8_t>{1, 2, 3}));

    // A flag word above 255 still reads as set; another format is a mismatch.
    state_stream other = out;
    // The flag word becomes 00 01 00 00, which is 256. Narrowing it to uint8_t before the test for
    // zero would read it as clear.
    other[23] = 0;
    other[24] = 1;
    other[34] = 8;
    in = state_reader_over(other.data(), other.size());
    state_loader again{in};
    record_fields(again, back);
    EXPECT_EQ(back.enabled, 1);
    EXPECT_TRUE(again.mismatch);
}

TEST(StateFields, BlockCutShortReadsAsZeros)
{
    const state_stream out = save(sample());
    record back;
    back.table[0] = 0x7777;
    // Bytes 27 and 28 are the whole first element, yet it must read as 0 too, because a block is
    // taken whole or not at all.
    state_reader in = state_reader_over(out.data(), 29);  // inside the table
    state_loader io{in};
    record_fields(io, back);
    EXPECT_TRUE(in.failed);
    EXPECT_EQ(back.narrow, 0x81);  // before the cut
    EXPECT_EQ(back.table[0], 0);   // not half-read
}

// A piece is a group of fields with a stated byte size and a check on the values read. If the
// bytes are short or the check says no, the reader fails and the whole group is zeroed, including
// fields that were fine by themselves.
TEST(StateFields, PieceRefusedOrCutShortFailsAndReadsAsZeros)
{
    struct pair {
        uint32_t a = 0, b = 0;
    };
    auto run = [](const state_stream& data, pair& p) {
        state_reader in = state_reader_over(data.data(), data.size());
        state_loader io{in};
        // The field list takes auto& so that it works with whichever visitor piece passes in. The
        // size 8 is that of the two 32-bit fields and has to be kept in step with them.
        io.piece(
            8, [&](auto& f) { f(p.a), f(p.b); }, [&] { return p.a < 100; });
        return !in.failed;
    };
    state_stream good;
    state_saver io{good};
    const pair kept{7, 9};
    io.piece(
        8, [&](auto& f) { f(kept.a), f(kept.b); }, [] { return true; });
    ASSERT_EQ(good.size(), 8u);

    pair p;
    EXPECT_TRUE(run(good, p));
    EXPECT_EQ(p.b, 9u);

    state_stream refused = good;
    // This is the low byte of a, which turns 7 into 200 and fails the check a < 100, while b stays
    // a valid 9.
    refused[0] = 200;
    EXPECT_FALSE(run(refused, p));
    EXPECT_EQ(p.a, 0u);
    EXPECT_EQ(p.b, 0u);

    p = {1, 2};
    // Seven bytes hold a completely and b short by one, so a must also come back as 0.
    EXPECT_FALSE(run(state_stream(good.begin(), good.begin() + 7), p));
    EXPECT_EQ(p.a, 0u);
}

}  // namespace
