/*
 * Checks an emulated real-time clock with a 256-word EEPROM at three levels: the one-second
 * calendar tick, the serial protocol on its select, clock and data pins, and the saved-state
 * record. The tick tests put raw register bytes in and compare all seven after one step. The
 * serial tests share a fixture that loads a known EEPROM image and time, selects the device, and
 * builds commands, addresses and data out of single clock edges. A command takes four bits and a
 * deselect drops whatever is half sent, so a test reselects when it needs a fresh start. The last
 * tests feed short, out-of-range and random records to the reader and then go on driving the pins.
 */
#include "board/rtc9701_device.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "tests/state_digest.h"

namespace {

// year, month, day, weekday, hours, minutes, seconds
using clock_regs = std::array<uint8_t, 7>;

// Stores the bytes raw, without the BCD conversion of rtc9701_set_time, so a case can start from
// values that are no valid date, such as month 0x15 or seconds 0x7A.
void set_regs(rtc9701_device& rtc, const clock_regs& r)
{
    rtc.year = r[0];
    rtc.month = r[1];
    rtc.day = r[2];
    rtc.weekday = r[3];
    rtc.hours = r[4];
    rtc.minutes = r[5];
    rtc.seconds = r[6];
}

// Uses the same order as clock_regs, so one comparison covers every register. The serial register
// numbers and the saved record each have an order of their own.
clock_regs get_regs(const rtc9701_device& rtc)
{
    return {rtc.year, rtc.month, rtc.day, rtc.weekday, rtc.hours, rtc.minutes, rtc.seconds};
}

TEST(Rtc9701Tick, CalendarCarries)
{
    struct tick_case {
        const char* what;
        clock_regs before, after;
    };
    // Registers are BCD, except the weekday, which is one set bit that moves up daily and wraps
    // from 0x40 to 0x01. The leap cases tell decoded years from raw bytes: 0x12 is 18 as a plain
    // number, not divisible by 4, yet 2012 is a leap year, while 0x10 is 16 and 2010 is not. In
    // the month 0x15 case the day only goes from 0x30 to 0x31, so the month wraps and the year
    // advances without a carry out of the day.
    const tick_case cases[] = {
        {"new year 2000", {0x99, 0x12, 0x31, 0x40, 0x23, 0x59, 0x59}, {0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00}},
        {"leap 2024", {0x24, 0x02, 0x28, 0x04, 0x23, 0x59, 0x59}, {0x24, 0x02, 0x29, 0x08, 0x00, 0x00, 0x00}},
        {"leap 2012", {0x12, 0x02, 0x28, 0x01, 0x23, 0x59, 0x59}, {0x12, 0x02, 0x29, 0x02, 0x00, 0x00, 0x00}},
        {"leap 2000", {0x00, 0x02, 0x28, 0x01, 0x23, 0x59, 0x59}, {0x00, 0x02, 0x29, 0x02, 0x00, 0x00, 0x00}},
        {"2010 not leap", {0x10, 0x02, 0x28, 0x01, 0x23, 0x59, 0x59}, {0x10, 0x03, 0x01, 0x02, 0x00, 0x00, 0x00}},
        {"29 February", {0x24, 0x02, 0x29, 0x08, 0x23, 0x59, 0x59}, {0x24, 0x03, 0x01, 0x10, 0x00, 0x00, 0x00}},
        {"30 April", {0x24, 0x04, 0x30, 0x02, 0x23, 0x59, 0x59}, {0x24, 0x05, 0x01, 0x04, 0x00, 0x00, 0x00}},
        {"30 September", {0x24, 0x09, 0x30, 0x02, 0x23, 0x59, 0x59}, {0x24, 0x10, 0x01, 0x04, 0x00, 0x00, 0x00}},
        {"31 December 2009", {0x09, 0x12, 0x31, 0x02, 0x23, 0x59, 0x59}, {0x10, 0x01, 0x01, 0x04, 0x00, 0x00, 0x00}},
        {"30 January stays", {0x24, 0x01, 0x30, 0x02, 0x23, 0x59, 0x59}, {0x24, 0x01, 0x31, 0x04, 0x00, 0x00, 0x00}},
        {"units carries", {0x24, 0x01, 0x09, 0x02, 0x09, 0x59, 0x59}, {0x24, 0x01, 0x09, 0x02, 0x10, 0x00, 0x00}},
        {"day units carry", {0x24, 0x01, 0x09, 0x02, 0x23, 0x59, 0x59}, {0x24, 0x01, 0x10, 0x04, 0x00, 0x00, 0x00}},
        {"plain second", {0x24, 0x01, 0x09, 0x02, 0x12, 0x34, 0x08}, {0x24, 0x01, 0x09, 0x02, 0x12, 0x34, 0x09}},
        {"seconds written 0x7A",
         {0x10, 0x05, 0x15, 0x02, 0x10, 0x20, 0x7A},
         {0x10, 0x05, 0x15, 0x02, 0x10, 0x21, 0x00}},
        {"month 0x00 takes 31 days",
         {0x24, 0x00, 0x31, 0x02, 0x23, 0x59, 0x59},
         {0x24, 0x01, 0x01, 0x04, 0x00, 0x00, 0x00}},
        {"month 0x15 wraps", {0x24, 0x15, 0x30, 0x02, 0x23, 0x59, 0x59}, {0x25, 0x01, 0x31, 0x04, 0x00, 0x00, 0x00}},
    };
    for (const tick_case& c : cases) {
        // A new device for each case, so nothing carries over from the one before.
        rtc9701_device rtc;
        set_regs(rtc, c.before);
        rtc9701_tick(&rtc);
        EXPECT_EQ(get_regs(rtc), c.after) << c.what;
    }
}

TEST(Rtc9701Tick, StartArmsAOneSecondTick)
{
    scheduler s;
    scheduler_init(s);
    scheduler_add_quantum(s, ATTOSECONDS_PER_SECOND / 60, never_time);
    rtc9701_device rtc;
    // Seconds start two short of a minute, and the serial state is left mid-read so that the
    // checks below can see rtc9701_start reset it.
    rtc.seconds = 0x58;
    rtc.state = RTC9701_EEPROM_READ;
    rtc.bit_count = 5;
    sim_timer* timer = timer_alloc(
        s, [](void* user, int32_t) { rtc9701_tick(static_cast<rtc9701_device*>(user)); }, &rtc, 12);
    rtc9701_start(&rtc, timer, 0x8000);
    EXPECT_EQ(rtc.tick_timer, timer);
    EXPECT_EQ(rtc.state, RTC9701_COMMAND);
    EXPECT_EQ(rtc.bit_count, 0u);
    // sim_time holds seconds and attoseconds. The first expiry is one full period after time zero,
    // not at once.
    EXPECT_EQ(timer->period, (sim_time{1, 0}));
    EXPECT_EQ(timer->expire, (sim_time{1, 0}));
    EXPECT_EQ(timer->param, 0);

    // The quantum is 1/60 s, yet three slices must reach 3 s, so each slice has to run on to the
    // timer's next expiry. Seconds go 0x58, 0x59, 0x00 with a carry into minutes, then 0x01.
    for (int second = 1; second <= 3; second++)
        scheduler_timeslice(s);
    EXPECT_EQ(scheduler_now(s), (sim_time{3, 0}));
    EXPECT_EQ(rtc.seconds, 0x01);
    EXPECT_EQ(rtc.minutes, 0x01);
    scheduler_release_timers(s);
}

TEST(Rtc9701Tick, SetTimeStoresBcd)
{
    rtc9701_device rtc;
    // Weekdays are passed as 1 to 7 and stored as a single bit: 5 becomes 0x10, 7 becomes 0x40 and
    // 1 becomes 0x01. Only the last two digits of the year are kept.
    rtc9701_set_time(&rtc, 2024, 2, 29, 5, 13, 45, 7);
    EXPECT_EQ(get_regs(rtc), (clock_regs{0x24, 0x02, 0x29, 0x10, 0x13, 0x45, 0x07}));
    rtc9701_set_time(&rtc, 1999, 12, 31, 7, 23, 59, 59);
    EXPECT_EQ(get_regs(rtc), (clock_regs{0x99, 0x12, 0x31, 0x40, 0x23, 0x59, 0x59}));
    rtc9701_set_time(&rtc, 2000, 1, 1, 1, 0, 0, 0);
    EXPECT_EQ(get_regs(rtc), (clock_regs{0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00}));
}

// A selected device driven bit by bit, the way the board's pin writes do.
class Rtc9701Serial : public ::testing::Test {
protected:
    void SetUp() override
    {
        image.resize(512);
        for (int i = 0; i < 512; i++)
            image[i] = uint8_t(i * 5 + 3);
        rtc9701_load_eeprom(&rtc, image.data(), image.size());
        rtc9701_set_time(&rtc, 2023, 11, 5, 1, 21, 34, 56);
        // Written directly because 0x5A is not BCD and rtc9701_set_time could not produce it. It
        // must come after that call, which sets the month too.
        rtc.month = 0x5A;  // a pattern that shows the bit order
        reselect();
    }

    // Select is active low: 1 deselects and drops any partial command, 0 selects again and leaves
    // the device waiting for four command bits.
    void reselect()
    {
        rtc9701_select(&rtc, 1);
        rtc9701_select(&rtc, 0);
    }

    // The data level has to be set before the clock rises, since the rising edge is the one that
    // takes the bit. The clock is left low, ready for the next call.
    void edge(int bit)
    {
        rtc9701_data_in(&rtc, bit);
        rtc9701_clock(&rtc, 1);
        rtc9701_clock(&rtc, 0);
    }

    // Sends the lowest bits of value, highest of them first; anything above bits is ignored.
    void send(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; i--)
            edge((value >> i) & 1);
    }

    // Data-out now, then after each of bits - 1 further edges.
    uint32_t collect(int bits)
    {
        // The last address edge has already put the first data bit on the pin, so it is read
        // before any further clocking. Eight bits therefore need only seven edges here.
        uint32_t v = uint32_t(rtc9701_data_out(&rtc));
        for (int i = 1; i < bits; i++) {
            edge(0);
            v = v * 2 + uint32_t(rtc9701_data_out(&rtc));
        }
        return v;
    }

    // Four address bits of an open clock read, its eight data bits and the
    // closing edge.
    uint32_t read_register(uint32_t reg)
    {
        send(reg, 4);
        const uint32_t v = collect(8);
        edge(0);
        return v;
    }

    // As read_register, with 12 address bits and 16 data bits: 12 + 15 + 1 = 28 edges.
    uint32_t read_word(uint32_t address)
    {
        send(address, 12);
        const uint32_t v = collect(16);
        edge(0);
        return v;
    }

    rtc9701_device rtc;
    std::vector<uint8_t> image;
};

TEST_F(Rtc9701Serial, ClockReadShowsBit7AfterTheAddressThenLowerBits)
{
    send(0b1000, 4);
    send(0b0101, 4);
    for (int bit = 7; bit >= 0; bit--) {
        EXPECT_EQ(rtc9701_data_out(&rtc), (0x5A >> bit) & 1) << bit;
        // Data-in is held at 1 throughout, so the zero bits read here, and the 0 after the eighth
        // edge, cannot be an echo of the input.
        edge(1);
    }
    EXPECT_EQ(rtc9701_data_out(&rtc), 0);
}

TEST_F(Rtc9701Serial, ClockRegisterNumbers)
{
    // From register 0: seconds, minutes, hours, weekday, day, month, year, then a fixed 0x20.
    // Numbers 8 to 15 read as zero.
    const uint32_t expected[16] = {0x56, 0x34, 0x21, 0x01, 0x05, 0x5A, 0x23, 0x20, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t reg = 0; reg < 16; reg++) {
        // Needed because an open clock read shifts each new address onto the last one; without it
        // the later numbers would be out of range.
        reselect();
        send(0b1000, 4);
        EXPECT_EQ(read_register(reg), expected[reg]) << reg;
    }
}

TEST_F(Rtc9701Serial, ContinuedClockReadsShiftOntoTheAddress)
{
    send(0b1000, 4);
    EXPECT_EQ(read_register(0), 0x56u);
    // The address register now holds 0x0 followed by 0x5, which is still 5. After register 2
    // below, the same four bits give 0x25, past the last register, and read as zero.
    EXPECT_EQ(read_register(5), 0x5Au);

    reselect();
    send(0b1000, 4);
    EXPECT_EQ(read_register(2), 0x21u);
    EXPECT_EQ(read_register(5), 0u);  // address 0x25
}

TEST_F(Rtc9701Serial, ClockWriteStoresTheByteAsSent)
{
    // Command 0000 is a clock write: four address bits, then eight data bits. The byte is not
    // checked for BCD, and the device returns to the command state by itself after the last bit.
    send(0b0000, 4);
    send(0, 4);
    send(0x7A, 8);
    EXPECT_EQ(rtc.seconds, 0x7A);
    EXPECT_EQ(rtc.state, RTC9701_COMMAND);

    // Register 7 cannot be written; the next command follows without a
    // deselect.
    const clock_regs before = get_regs(rtc);
    // The eight data bits are still consumed although nothing is stored; otherwise the read
    // command that follows would be out of step.
    send(0b0000, 4);
    send(7, 4);
    send(0x11, 8);
    EXPECT_EQ(get_regs(rtc), before);
    send(0b1000, 4);
    EXPECT_EQ(read_register(7), 0x20u);
}

TEST_F(Rtc9701Serial, EepromReadIsByteAddressedMsbFirst)
{
    send(0b1010, 4);
    EXPECT_EQ(read_word(0x004), uint32_t(image[4] | image[5] << 8));
    // Bit 0 and bits 9-11 of the address are ignored; reads go on.
    EXPECT_EQ(read_word(0xE0B), uint32_t(image[10] | image[11] << 8));
    EXPECT_EQ(read_word(0x1FE), uint32_t(image[510] | image[511] << 8));
}

TEST_F(Rtc9701Serial, EepromWriteIgnoresAddressBit0)
{
    send(0b0010, 4);
    // Byte address 5 selects word 5 >> 1 = 2, which is bytes 4 and 5 of the image, low byte first
    // in the export.
    send(0x005, 12);
    send(0xBEEF, 16);
    EXPECT_EQ(rtc.state, RTC9701_COMMAND);
    EXPECT_EQ(rtc.eeprom[2], 0xBEEF);
    std::vector<uint8_t> out;
    rtc9701_export_eeprom(rtc, out);
    ASSERT_EQ(out.size(), 512u);
    EXPECT_EQ(out[4], 0xEF);
    EXPECT_EQ(out[5], 0xBE);
    // Putting the two written bytes back and comparing the whole image proves that no other word
    // changed.
    out[4] = image[4];
    out[5] = image[5];
    EXPECT_EQ(out, image);

    send(0b1010, 4);
    EXPECT_EQ(read_word(0x004), 0xBEEFu);
}

TEST_F(Rtc9701Serial, DeselectDiscardsAPartialCommand)
{
    // If these two bits survived the reselect, the first two bits of 1000 would complete them to
    // 1010, an EEPROM read instead of a clock read.
    send(0b10, 2);
    reselect();
    send(0b1000, 4);
    EXPECT_EQ(rtc.state, RTC9701_CLOCK_READ);
    EXPECT_EQ(read_register(1), 0x34u);

    // Mid-read too: the next selection starts with a command.
    send(0b01, 2);
    reselect();
    EXPECT_EQ(rtc.state, RTC9701_COMMAND);
    EXPECT_EQ(rtc9701_data_out(&rtc), 0);
}

TEST_F(Rtc9701Serial, UnknownAndSkipCommands)
{
    // An unknown command is dropped after its four bits, so the next four form a new command.
    send(0b1111, 4);
    EXPECT_EQ(rtc.state, RTC9701_COMMAND);
    send(0b0110, 4);
    EXPECT_EQ(rtc.state, RTC9701_SKIP);
    // Skip swallows 12 bits, as many as the address and data of a clock access. Eleven must not
    // end it and the twelfth must.
    send(0xFFF, 11);
    EXPECT_EQ(rtc.state, RTC9701_SKIP);
    edge(1);
    EXPECT_EQ(rtc.state, RTC9701_COMMAND);
    send(0b1000, 4);
    EXPECT_EQ(read_register(4), 0x05u);
}

TEST_F(Rtc9701Serial, EdgesWhileDeselectedAreIgnored)
{
    rtc9701_select(&rtc, 1);
    send(0b1000, 4);
    send(0b0101, 4);
    EXPECT_EQ(rtc.state, RTC9701_COMMAND);
    EXPECT_EQ(rtc.bit_count, 0u);
    EXPECT_EQ(rtc9701_data_out(&rtc), 0);
}

TEST(Rtc9701Eeprom, OnlyA512ByteImageIsTaken)
{
    // One byte longer than a valid image, so that even the 513-byte length stays inside the
    // buffer. Refused lengths leave the EEPROM at its erased value, 0xFF in every byte.
    std::vector<uint8_t> image(513, 0x12);
    for (size_t len : {size_t(0), size_t(511), size_t(513)}) {
        rtc9701_device rtc;
        rtc9701_load_eeprom(&rtc, image.data(), len);
        std::vector<uint8_t> out;
        rtc9701_export_eeprom(rtc, out);
        EXPECT_EQ(out, std::vector<uint8_t>(512, 0xFF)) << len;
    }
    rtc9701_device rtc;
    rtc9701_load_eeprom(&rtc, nullptr, 512);
    EXPECT_EQ(rtc.eeprom[0], 0xFFFF);
    rtc9701_load_eeprom(&rtc, image.data(), 512);
    EXPECT_EQ(rtc.eeprom[255], 0x1212);
}

TEST_F(Rtc9701Serial, StateRecordLayoutAndRoundTrip)
{
    // Mid-way through an EEPROM read.
    send(0b1010, 4);
    send(0x004, 12);
    edge(0);
    edge(0);
    state_stream saved;
    rtc9701_state_write(&rtc, saved);
    // 40 bytes of serial state, 512 of EEPROM and 7 of clock registers. The registers go from
    // seconds to year with the day before the weekday, the reverse of those two's serial numbers.
    ASSERT_EQ(saved.size(), 559u);
    EXPECT_EQ(saved[12], RTC9701_EEPROM_READ);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), saved.begin() + 40));
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 552, saved.end()),
              (std::vector<uint8_t>{0x56, 0x34, 0x21, 0x05, 0x01, 0x5A, 0x23}));

    rtc9701_device restored;
    state_reader r = state_reader_over(saved.data(), saved.size());
    rtc9701_state_read(&restored, r);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.pos, 559u);
    state_stream again;
    rtc9701_state_write(&restored, again);
    EXPECT_EQ(again, saved);

    // Both devices go on with the same bits.
    for (int i = 0; i < 14; i++) {
        EXPECT_EQ(rtc9701_data_out(&restored), rtc9701_data_out(&rtc)) << i;
        // The restored clock level is low, so this first call changes nothing and the next one
        // gives the rising edge. Each round thus gives both devices exactly one, though their
        // clocks rest at opposite levels. Data-in stays at the restored 0, matching edge(0).
        rtc9701_clock(&restored, 0);
        rtc9701_clock(&restored, 1);
        edge(0);
    }
}

// The record of a fixed device mid-way through an EEPROM write, recorded
// when the layout was fixed.
TEST_F(Rtc9701Serial, StateRecordMatchesTheRecordedBytes)
{
    send(0b0010, 4);
    send(0x0A6, 12);
    send(0x5, 3);
    rtc9701_tick(&rtc);
    rtc.reserved = 0x5EED;
    // Size and hash of the whole record. A field moved or resized in writer and reader alike would
    // still pass a round trip, but not this comparison.
    const state_digest recorded{559, 0xd51c457e04212541ull};
    state_stream saved;
    rtc9701_state_write(&rtc, saved);
    EXPECT_EQ(digest_of(saved), recorded);

    rtc9701_device restored;
    state_reader r = state_reader_over(saved.data(), saved.size());
    rtc9701_state_read(&restored, r);
    ASSERT_FALSE(r.failed);
    state_stream again;
    rtc9701_state_write(&restored, again);
    EXPECT_EQ(digest_of(again), recorded);
}

TEST_F(Rtc9701Serial, ShortRecordsFailAndZeroWhatIsMissing)
{
    state_stream saved;
    rtc9701_state_write(&rtc, saved);
    // The cuts fall before everything, inside the 40 bytes of serial state, inside the EEPROM and
    // three bytes into the registers, which start at 552.
    for (size_t cut : {size_t(0), size_t(20), size_t(300), size_t(555)}) {
        rtc9701_device restored;
        // Nonzero values beforehand, here and in the EEPROM, so that zeros afterwards must come
        // from the reader.
        set_regs(restored, {1, 1, 1, 1, 1, 1, 1});
        std::fill(std::begin(restored.eeprom), std::end(restored.eeprom), 0x7777);
        state_reader r = state_reader_over(saved.data(), cut);
        rtc9701_state_read(&restored, r);
        EXPECT_TRUE(r.failed) << cut;
        if (cut < 552) {
            EXPECT_EQ(get_regs(restored), (clock_regs{})) << cut;
            // At the cut of 300 the first EEPROM bytes are in the record, yet word 0 is expected
            // to be zero: an incomplete EEPROM block is cleared as a whole.
            EXPECT_EQ(restored.eeprom[0], 0) << cut;
            EXPECT_EQ(restored.eeprom[255], 0) << cut;
        }
        if (cut == 555) {
            EXPECT_EQ(restored.seconds, 0x56);
        }
    }
}

TEST_F(Rtc9701Serial, RestoredStateOutOfRangeIgnoresEdges)
{
    state_stream saved;
    rtc9701_state_write(&rtc, saved);
    // The reader keeps a state number it does not know, so the pin functions must cope with it:
    // edges do nothing, and data-out stays 0 even with data bits and a position set.
    saved[12] = 9;
    saved[32] = 0xFF;  // data
    saved[36] = 5;     // data_pos
    state_reader r = state_reader_over(saved.data(), saved.size());
    rtc9701_state_read(&rtc, r);
    const uint16_t eeprom_before = rtc.eeprom[0];
    send(0xFFFFFFFF, 32);
    EXPECT_EQ(rtc.state, 9);
    EXPECT_EQ(rtc9701_data_out(&rtc), 0);
    EXPECT_EQ(rtc.eeprom[0], eeprom_before);
}

// Random pin levels and random state records: the sanitizers watch for any
// access outside the EEPROM or the register file and for undefined shifts.
TEST_F(Rtc9701Serial, RandomPinsStayInBounds)
{
    // A fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 rng(99);
    for (int round = 0; round < 200; round++) {
        state_stream junk(559);
        for (auto& b : junk)
            b = uint8_t(rng());
        // Odd rounds cut each 32-bit serial field down to 0 to 5, so the device often starts in a
        // state it can act on; even rounds leave the record wholly random.
        if (round % 2) {
            for (int i = 0; i < 40; i++)
                junk[i] = (i % 4 == 0) ? uint8_t(rng() % 6) : 0;
        }
        state_reader r = state_reader_over(junk.data(), junk.size());
        rtc9701_state_read(&rtc, r);
        for (int i = 0; i < 5000; i++) {
            const uint32_t v = rng();
            switch (v % 4) {
            case 0: rtc9701_data_in(&rtc, int32_t(v >> 8) & 1); break;
            case 1: rtc9701_clock(&rtc, int32_t(v >> 8) & 1); break;
            // Deselects in only about one of 64 calls; more often, and few commands would get as
            // far as an address or data.
            case 2: rtc9701_select(&rtc, (v >> 8) % 64 == 0); break;
            default: rtc9701_tick(&rtc); break;
            }
            rtc9701_data_out(&rtc);
        }
    }
}

}  // namespace
