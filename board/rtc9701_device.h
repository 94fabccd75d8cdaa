// The board's RTC9701: seven BCD time registers that advance once a second
// and a 512-byte EEPROM, both reached through a three-wire serial interface
// (data in, clock, select) plus a data-out line.
#pragma once

#include <cstdint>
#include <vector>

#include "core/scheduler.h"
#include "core/state_stream.h"

enum rtc9701_serial_state : uint8_t {
    RTC9701_COMMAND = 0,
    RTC9701_CLOCK_READ = 1,
    RTC9701_CLOCK_WRITE = 2,
    RTC9701_EEPROM_READ = 3,
    RTC9701_EEPROM_WRITE = 4,
    RTC9701_SKIP = 5,
};

struct rtc9701_device {
    int32_t data_in = 0;
    // 1 holds the serial logic idle, 0 lets clock edges act.
    int32_t select = 0;
    int32_t reserved = 0;  // always 0; carried in save states
    uint8_t state = RTC9701_COMMAND;
    // The counters and shift registers are unsigned: continued reads shift
    // address bits without end, and restored values may be anything.
    uint32_t bit_count = 0;     // clock edges in the current state
    uint32_t command = 0;       // command shift register
    uint32_t address_bits = 0;  // address bits since the command
    uint32_t address = 0;       // address shift register
    uint16_t data = 0;          // data shift register
    // Reads: 1 + the bit of data that data-out shows (0: none).
    // Writes: data bits received.
    uint32_t data_pos = 0;
    // Word i holds bytes 2i (low) and 2i + 1 (high) of the EEPROM image.
    uint16_t eeprom[256] = {};
    // BCD, except weekday: one bit, 0x01 Sunday to 0x40 Saturday.
    uint8_t seconds = 0;
    uint8_t minutes = 0;
    uint8_t hours = 0;
    uint8_t day = 0;
    uint8_t weekday = 0;
    uint8_t month = 0;
    uint8_t year = 0;
    sim_timer* tick_timer = nullptr;
};

inline constexpr uint32_t RTC9701_EEPROM_BYTES = 512;

// Keeps the timer and arms it to fire every 32,768 / n seconds, the first
// time one period from now; the board passes 0x8000 for once a second.
void rtc9701_start(rtc9701_device* rtc, sim_timer* timer, uint32_t n);
// Takes an image of exactly 512 bytes; anything else leaves all bytes 0xFF.
void rtc9701_load_eeprom(rtc9701_device* rtc, const uint8_t* image, uint64_t len);
void rtc9701_export_eeprom(const rtc9701_device& rtc, std::vector<uint8_t>& out);
// Plain numbers in: full year, month 1-12, day, weekday 1-7 (Sunday 1),
// hour, minute, second.
void rtc9701_set_time(rtc9701_device* rtc, int32_t year, int32_t month, int32_t day, int32_t weekday, int32_t hour,
                      int32_t minute, int32_t second);
void rtc9701_reset(rtc9701_device* rtc);
// One second later, with the calendar's carries.
void rtc9701_tick(rtc9701_device* rtc);

// Pin levels; the board passes each only when it changes.
void rtc9701_data_in(rtc9701_device* rtc, int32_t level);
void rtc9701_select(rtc9701_device* rtc, int32_t level);
void rtc9701_clock(rtc9701_device* rtc, int32_t level);
int32_t rtc9701_data_out(const rtc9701_device* rtc);

void rtc9701_state_write(const rtc9701_device* rtc, state_stream& out);
// The reader takes no memory, so an allocation failure cannot happen part way.
void rtc9701_state_read(rtc9701_device* rtc, state_reader& in);
