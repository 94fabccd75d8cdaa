/*
 * Checks the byte stream that saved state is written to and the reader that takes it apart again.
 * Values are appended in little-endian order, and a reader then walks the bytes with a position
 * and a failed flag. A read that does not fit sets the flag, zeroes its target and leaves the
 * position where it was, and the flag then makes later reads yield zeros as well. Callers can
 * therefore read a run of fields and test the flag once at the end.
 */
#include "core/state_stream.h"

#include <gtest/gtest.h>

// The values start at offsets 0, 1, 3 and 7 with no padding between them, so the total is 1 + 2 +
// 4 + 8 = 15.
TEST(StateStream, WritesLittleEndianAndReadsBack)
{
    state_stream s;
    state_put_u8(s, 0xAB);
    state_put_u16(s, 0x1234);
    state_put_u32(s, 0xDEADBEEF);
    state_put_i64(s, -2);
    ASSERT_EQ(s.size(), 15u);
    EXPECT_EQ(s[1], 0x34);
    EXPECT_EQ(s[3], 0xEF);
    EXPECT_EQ(s[6], 0xDE);

    state_reader r = state_reader_over(s.data(), s.size());
    uint8_t a;
    uint16_t b;
    uint32_t c;
    int64_t d;
    state_reader_u8(r, a);
    state_reader_u16(r, b);
    state_reader_u32(r, c);
    state_reader_i64(r, d);
    EXPECT_EQ(a, 0xAB);
    EXPECT_EQ(b, 0x1234);
    EXPECT_EQ(c, 0xDEADBEEFu);
    EXPECT_EQ(d, -2);
    EXPECT_EQ(r.pos, 15u);
    EXPECT_FALSE(r.failed);
}

TEST(StateStream, ShortReadZeroFillsAndStaysFailed)
{
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    state_reader r = state_reader_over(data, sizeof data);
    uint32_t first = 0;
    state_reader_u32(r, first);
    EXPECT_EQ(first, 0x04030201u);

    uint32_t wide = 0xFFFFFFFF;
    state_reader_u32(r, wide);  // only 2 bytes left
    EXPECT_EQ(wide, 0u);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.pos, 4u);

    // A later read that would fit still yields zeros: the reader stays failed.
    uint8_t small = 0xFF;
    state_reader_u8(r, small);
    EXPECT_EQ(small, 0);
    EXPECT_EQ(r.pos, 4u);
}

TEST(StateStream, ReadThatExactlyFillsTheRestSucceeds)
{
    const uint8_t data[4] = {9, 8, 7, 6};
    state_reader r = state_reader_over(data, sizeof data);
    uint8_t head;
    state_reader_u8(r, head);
    uint8_t rest[3] = {};
    state_reader_bytes(r, rest, 3);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(rest[2], 6);
    EXPECT_EQ(r.pos, 4u);
    // Nothing is left, so even one byte fails, and rest[0] goes from 8 to 0.
    state_reader_bytes(r, rest, 1);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(rest[0], 0);
}

TEST(StateStream, DoublesTravelAsTheirBitPattern)
{
    state_stream s;
    state_put_f64(s, -1.5);
    // -1.5 is 0xBFF8000000000000, stored low byte first.
    ASSERT_EQ(s, (state_stream{0, 0, 0, 0, 0, 0, 0xF8, 0xBF}));
    state_reader r = state_reader_over(s.data(), s.size());
    double v = 0;
    state_reader_f64(r, v);
    EXPECT_EQ(v, -1.5);
    state_reader_f64(r, v);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(v, 0.0);
}

// A sub-reader has its own end and its own failed flag: running past the piece does not fail the
// parent, but asking the parent for more bytes than it has left does, and its position stays put.
TEST(StateStream, SubReaderTakesItsBytesWholeOrNotAtAll)
{
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    state_reader r = state_reader_over(data, sizeof data);
    state_reader piece = state_reader_sub(r, 4);
    EXPECT_EQ(r.pos, 4u);
    uint32_t word = 0;
    state_reader_u32(piece, word);
    EXPECT_EQ(word, 0x04030201u);
    uint8_t beyond = 0xFF;
    state_reader_u8(piece, beyond);  // past the piece, not on into r
    EXPECT_EQ(beyond, 0);
    EXPECT_TRUE(piece.failed);
    EXPECT_FALSE(r.failed);

    state_reader short_piece = state_reader_sub(r, 3);  // only 2 left
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.pos, 4u);
    uint16_t half = 0xFFFF;
    state_reader_u16(short_piece, half);
    EXPECT_TRUE(short_piece.failed);
    EXPECT_EQ(half, 0u);
}
