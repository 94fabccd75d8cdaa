/*
 * Emulates a serial clock chip with 256 EEPROM words, driven one pin change at a time. While
 * select is low, each high clock level shifts in one data bit: four bits choose a command, then
 * address and data bits follow in the state it set, and reads come back through rtc9701_data_out.
 * Raising select abandons the transfer and waits for a new command. Separately, rtc9701_tick
 * advances the BCD calendar registers that the serial commands read and write. Saving and loading
 * share one field list.
 */
#include "board/rtc9701_device.h"

#include <cstring>

#include "core/state_fields.h"

void rtc9701_start(rtc9701_device* rtc, sim_timer* timer, uint32_t n)
{
    // The tick rate is n / 32768 Hz, so n = 32768 gives one tick a second. Dividing by a double
    // keeps the fraction for other rates.
    rtc->tick_timer = timer;
    const sim_time period = time_from_frequency(n / 32768.0);
    timer_adjust(timer, period, 0, period);
    rtc->state = RTC9701_COMMAND;
    rtc->bit_count = 0;
    rtc->command = 0;
}

// A null image or one of the wrong length fills every word with 0xFFFF. Otherwise the low byte
// comes first: bytes 0x34, 0x12 make 0x1234.
void rtc9701_load_eeprom(rtc9701_device* rtc, const uint8_t* image, uint64_t len)
{
    for (uint32_t i = 0; i < 256; i++)
        rtc->eeprom[i] = image && len == RTC9701_EEPROM_BYTES ? uint16_t(image[2 * i] | image[2 * i + 1] << 8) : 0xFFFF;
}

void rtc9701_export_eeprom(const rtc9701_device& rtc, std::vector<uint8_t>& out)
{
    out.resize(RTC9701_EEPROM_BYTES);
    for (uint32_t i = 0; i < 256; i++) {
        out[2 * i] = uint8_t(rtc.eeprom[i]);
        out[2 * i + 1] = uint8_t(rtc.eeprom[i] >> 8);
    }
}

namespace {

// Holds for 0 to 99 only: 59 gives 0x59.
uint8_t to_bcd(int32_t v) { return uint8_t((v / 10) << 4 | v % 10); }

// BCD increment: a units digit past 9 carries into the tens.
uint32_t bcd_carry(uint32_t v) { return (v & 0x0F) > 9 ? (v + 0x10) & ~0x0Fu : v; }

// 0x59 becomes 0x5A, then 0x60. The tens digit is not limited, so 0x99 gives 0xA0 and the caller
// must wrap it.
uint32_t bcd_inc(uint32_t v) { return bcd_carry(v + 1); }

// Two digits carry no century, so year 00 counts as a leap year.
bool leap_year(uint8_t bcd_year) { return ((bcd_year >> 4) * 10 + (bcd_year & 0x0F)) % 4 == 0; }

// BCD length of a BCD month; a month with no entry (only a clock write
// stores one) gets the longest month.
uint32_t month_length(uint8_t month)
{
    static const uint8_t lengths[12] = {0x31, 0x28, 0x31, 0x30, 0x31, 0x30, 0x31, 0x31, 0x30, 0x31, 0x30, 0x31};
    // BCD 0x12 gives 2 + 10 - 1 = 11, the last entry; month 0 gives -1 and falls to the default.
    const int index = (month & 0x0F) + ((month & 0x10) ? 10 : 0) - 1;
    return index >= 0 && index < 12 ? lengths[index] : 0x31;
}

uint8_t clock_register(const rtc9701_device* rtc, uint32_t number)
{
    switch (number) {
    case 0: return rtc->seconds;
    case 1: return rtc->minutes;
    case 2: return rtc->hours;
    case 3: return rtc->weekday;
    case 4: return rtc->day;
    case 5: return rtc->month;
    case 6: return rtc->year;
    case 7: return 0x20;
    default: return 0;
    }
}

// The value is stored as sent, valid BCD or not; rtc9701_tick corrects ranges later. Numbers 7 and
// up are ignored.
void set_clock_register(rtc9701_device* rtc, uint32_t number, uint8_t value)
{
    uint8_t* const registers[7] = {&rtc->seconds, &rtc->minutes, &rtc->hours, &rtc->weekday,
                                   &rtc->day,     &rtc->month,   &rtc->year};
    if (number < 7)
        *registers[number] = value;
}

void shift_address(rtc9701_device* rtc, uint32_t b)
{
    rtc->address = rtc->address * 2 + b;
    rtc->address_bits++;
}

void clear_transfer(rtc9701_device* rtc)
{
    rtc->address_bits = 0;
    rtc->address = 0;
    rtc->data = 0;
    rtc->data_pos = 0;
}

// The lowest address bit is dropped and the next eight select the word: address 0x006 is word 3.
uint16_t& eeprom_word(rtc9701_device* rtc) { return rtc->eeprom[(rtc->address >> 1) & 0xFF]; }

void command_edge(rtc9701_device* rtc, uint32_t b)
{
    rtc->command = rtc->command * 2 + b;
    if (rtc->bit_count != 3) {
        rtc->bit_count++;
        return;
    }
    // The fourth bit completes the command, highest bit first: 1, 0, 1, 0 is 10, an EEPROM read. A
    // code without a case leaves the state alone, so the next four bits form a new command.
    rtc->bit_count = 0;
    switch (rtc->command) {
    case 0:
        rtc->state = RTC9701_CLOCK_WRITE;
        clear_transfer(rtc);
        break;
    case 2:
        rtc->state = RTC9701_EEPROM_WRITE;
        clear_transfer(rtc);
        break;
    case 8:
        rtc->state = RTC9701_CLOCK_READ;
        clear_transfer(rtc);
        break;
    case 10:
        rtc->state = RTC9701_EEPROM_READ;
        clear_transfer(rtc);
        break;
    case 6: rtc->state = RTC9701_SKIP; break;
    default: break;
    }
    rtc->command = 0;
}

}  // namespace

void rtc9701_set_time(rtc9701_device* rtc, int32_t year, int32_t month, int32_t day, int32_t weekday, int32_t hour,
                      int32_t minute, int32_t second)
{
    rtc->year = to_bcd(year % 100);
    rtc->month = to_bcd(month);
    rtc->day = to_bcd(day);
    rtc->hours = to_bcd(hour);
    rtc->minutes = to_bcd(minute);
    rtc->seconds = to_bcd(second);
    // One bit per weekday: 1 gives 0x01 and 7 gives 0x40. Anything else gives 0, which the shift
    // in rtc9701_tick leaves at 0.
    rtc->weekday = weekday >= 1 && weekday <= 7 ? uint8_t(1 << (weekday - 1)) : 0;
}

// The clock, the EEPROM and any transfer under way keep their values through a reset.
void rtc9701_reset(rtc9701_device*) {}

void rtc9701_tick(rtc9701_device* rtc)
{
    // Every register is checked in turn, so a value a clock write left out
    // of range is brought back at the next tick.
    uint32_t seconds = bcd_inc(rtc->seconds);
    uint32_t minutes = rtc->minutes;
    if (seconds >= 0x60) {
        seconds = 0;
        minutes++;
    }
    minutes = bcd_carry(minutes);
    uint32_t hours = rtc->hours;
    if (minutes >= 0x60) {
        minutes = 0;
        hours++;
    }
    hours = bcd_carry(hours);
    uint32_t day = rtc->day;
    uint8_t weekday = rtc->weekday;
    // BCD values compare in the same order as the numbers they stand for, so 0x23 + 1 = 0x24 ends
    // the day.
    if (hours > 0x23) {
        hours = 0;
        day++;
        weekday = uint8_t(weekday << 1);
        // The bit after 0x40 wraps to 0x01, giving a cycle of seven.
        if (weekday & 0x80)
            weekday = 0x01;
    }
    day = bcd_carry(day);
    uint32_t month = rtc->month;
    uint32_t year = rtc->year;
    // The length table gives February 0x28 days, so a leap February is handled apart and lets day
    // 0x29 stand.
    if (month == 0x02 && leap_year(rtc->year)) {
        if (day > 0x29) {
            month = 0x03;
            day = 0x01;
        }
    } else {
        if (day > month_length(uint8_t(month))) {
            day = 0x01;
            month++;
        }
        // September's 0x09 + 1 = 0x0A becomes 0x10, while December's 0x13 passes on to the year
        // wrap below.
        if ((month & 0x0F) > 9)
            month = 0x10;
        if (month > 0x12) {
            month = 0x01;
            year++;
        }
    }
    year = bcd_carry(year);
    // Year 0x99 reaches here as 0xA0 and returns to 00.
    if (year >= 0xA0)
        year = 0;
    rtc->seconds = uint8_t(seconds);
    rtc->minutes = uint8_t(minutes);
    rtc->hours = uint8_t(hours);
    rtc->day = uint8_t(day);
    rtc->weekday = weekday;
    rtc->month = uint8_t(month);
    rtc->year = uint8_t(year);
}

void rtc9701_data_in(rtc9701_device* rtc, int32_t level) { rtc->data_in = level; }

void rtc9701_select(rtc9701_device* rtc, int32_t level)
{
    rtc->select = level;
    if (level) {
        rtc->state = RTC9701_COMMAND;
        rtc->bit_count = 0;
        rtc->command = 0;
        clear_transfer(rtc);
    }
}

// Each call with a high level counts as one edge, since no earlier level is kept; repeating a high
// level would shift the bit in twice.
void rtc9701_clock(rtc9701_device* rtc, int32_t level)
{
    if (!level || rtc->select)
        return;
    const uint32_t b = uint32_t(rtc->data_in) & 1;
    switch (rtc->state) {
    case RTC9701_COMMAND: command_edge(rtc, b); break;
    case RTC9701_CLOCK_READ: {
        const uint32_t edge = ++rtc->bit_count;
        if (edge <= 4) {
            shift_address(rtc, b);
            if (edge == 4) {
                // The register is latched on the last address edge, with its top bit on the output
                // at once. Each later edge moves one bit down, so the caller samples before the
                // next edge.
                rtc->data = clock_register(rtc, rtc->address & 0xFF);
                rtc->data_pos = 8;
            }
        } else if (edge <= 12) {
            rtc->data_pos--;
            // The address stays: a further four bits are shifted onto it.
            if (edge == 12)
                rtc->bit_count = 0;
        }
        break;
    }
    case RTC9701_CLOCK_WRITE: {
        const uint32_t edge = ++rtc->bit_count;
        if (edge <= 4) {
            shift_address(rtc, b);
        } else if (edge <= 12) {
            rtc->data = uint16_t(rtc->data * 2 + b);
            rtc->data_pos++;
            if (edge == 12) {
                rtc->bit_count = 0;
                // Storing waits for the last data bit, so a transfer cut short by select changes
                // no register.
                set_clock_register(rtc, rtc->address & 0xFF, uint8_t(rtc->data));
                rtc->state = RTC9701_COMMAND;
            }
        }
        break;
    }
    case RTC9701_EEPROM_READ: {
        const uint32_t edge = ++rtc->bit_count;
        if (edge <= 12) {
            shift_address(rtc, b);
            if (edge == 12) {
                // Twelve new address bits push the previous ones beyond the mask, so consecutive
                // reads under one command are independent.
                rtc->data = eeprom_word(rtc);
                rtc->data_pos = 16;
            }
        } else if (edge <= 28) {
            rtc->data_pos--;
            if (edge == 28)
                rtc->bit_count = 0;
        }
        break;
    }
    case RTC9701_EEPROM_WRITE: {
        const uint32_t edge = ++rtc->bit_count;
        if (edge <= 12) {
            shift_address(rtc, b);
        } else if (edge <= 28) {
            rtc->data = uint16_t(rtc->data * 2 + b);
            rtc->data_pos++;
            if (edge == 28) {
                rtc->bit_count = 0;
                eeprom_word(rtc) = rtc->data;
                rtc->state = RTC9701_COMMAND;
            }
        }
        break;
    }
    case RTC9701_SKIP:
        // Twelve edges are swallowed, then a new command is expected.
        if (++rtc->bit_count == 12) {
            rtc->bit_count = 0;
            rtc->state = RTC9701_COMMAND;
        }
        break;
    default:
        // A restored state outside the protocol: edges do nothing.
        break;
    }
}

int32_t rtc9701_data_out(const rtc9701_device* rtc)
{
    if (rtc->state != RTC9701_CLOCK_READ && rtc->state != RTC9701_EEPROM_READ)
        return 0;
    // The position is 0 until an address is complete and after the last bit. The check also keeps
    // the shift in range when a loaded state holds another value.
    if (rtc->data_pos < 1 || rtc->data_pos > 16)
        return 0;
    return (rtc->data >> (rtc->data_pos - 1)) & 1;
}

namespace {

// The record's fields, in their saved order: the EEPROM as its 512 bytes,
// low byte of each word first.
template <typename Io, typename Rtc>
void rtc_fields(Io& io, Rtc& rtc)
{
    // Saving and loading both run this list, so their order cannot differ; moving or adding a
    // field changes the saved layout. The tick_timer pointer is not part of it.
    io(rtc.data_in);
    io(rtc.select);
    io(rtc.reserved);
    io.template as<uint32_t>(rtc.state);
    io(rtc.bit_count);
    io(rtc.command);
    io(rtc.address_bits);
    io(rtc.address);
    io.template as<uint32_t>(rtc.data);
    io(rtc.data_pos);
    io.block(rtc.eeprom);
    io(rtc.seconds);
    io(rtc.minutes);
    io(rtc.hours);
    io(rtc.day);
    io(rtc.weekday);
    io(rtc.month);
    io(rtc.year);
}

}  // namespace

void rtc9701_state_write(const rtc9701_device* rtc, state_stream& out)
{
    state_saver io{out};
    rtc_fields(io, *rtc);
}

void rtc9701_state_read(rtc9701_device* rtc, state_reader& in)
{
    state_loader io{in};
    rtc_fields(io, *rtc);
}
