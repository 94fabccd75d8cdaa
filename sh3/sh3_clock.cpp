// Clock set-up from the input clock and the mode pins md0-md2.
#include "sh3/sh3_core.h"

// In modes 0 to 5, runs the CPU at the input clock and divides it for the bus and peripherals; a
// zero or negative input selects fixed rates and ignores the pins.
void sh3_clock_setup(sh3_core& cpu)
{
    const int32_t x = cpu.input_clock;
    if (x <= 0) {
        cpu.cpu_clock = 200000000;
        cpu.bus_clock = 100000000;
        cpu.peripheral_clock = 50000000;
        cpu.clock_mode = 0;
        return;
    }
    // md2 is the high bit: md2 = 1, md1 = 0, md0 = 1 gives mode 5, so a 200 MHz input yields a 100
    // MHz bus and 50 MHz peripherals.
    const int32_t mode = cpu.mode_pins[2] * 4 + cpu.mode_pins[1] * 2 + cpu.mode_pins[0];
    switch (mode) {
    case 0:
        cpu.cpu_clock = x;
        cpu.bus_clock = x >> 2;
        cpu.peripheral_clock = x >> 2;
        break;
    case 1:
        cpu.cpu_clock = x;
        cpu.bus_clock = x / 6;
        cpu.peripheral_clock = x / 6;
        break;
    case 2:
    case 3:
        cpu.cpu_clock = x;
        cpu.bus_clock = x / 3;
        cpu.peripheral_clock = x / 6;
        break;
    case 4:
    case 5:
        cpu.cpu_clock = x;
        cpu.bus_clock = x >> 1;
        cpu.peripheral_clock = x >> 2;
        break;
    default:  // modes 6 and 7 leave the clocks as they are
        break;
    }
    cpu.clock_mode = 1 - (cpu.mode_pins[7] & 1);
}
