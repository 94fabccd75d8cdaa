// Timer unit: three 32-bit down-counters clocked by the peripheral clock
// through a prescaler. A running counter is not stepped: its timer is armed
// for the next underflow and reads compute the count from the time left.
#include "sh3/sh3_sources.h"

namespace {

constexpr uint32_t TCR_UNIE = 0x20;
constexpr uint32_t TCR_UNF = 0x100;

constexpr uint32_t prescalers[8] = {4, 16, 64, 256, 1024, 1, 1, 1};

uint32_t prescaler(const sh3_core& cpu, int channel) { return prescalers[cpu.tmu.tcr[channel] & 7]; }

sim_timer* channel_timer(const sh3_core& cpu, int channel) { return cpu.timers[SH3_TIMER_TMU0 + channel]; }

bool running(const sh3_core& cpu, int channel) { return (cpu.tmu.tstr >> channel) & 1; }

// One count of the channel: a peripheral clock period times the prescaler.
sim_time tick(const sh3_core& cpu, int channel)
{
    const int32_t clock = cpu.peripheral_clock;
    sim_time period;
    if (clock >= 2)
        period = {0, ATTOSECONDS_PER_SECOND / clock};
    else if (clock == 1)
        period = {1, 0};
    else
        return never_time;
    time_mul(period, prescaler(cpu, channel));
    return period;
}

}  // namespace

void tmu_schedule(sh3_core& cpu, int channel)
{
    const sim_time one = tick(cpu, channel);
    sim_time delay = one;
    time_mul(delay, cpu.tmu.tcnt[channel]);
    delay = time_add(delay, one);
    timer_adjust(channel_timer(cpu, channel), delay, channel, never_time);
}

// remaining x clock / prescaler - 1, truncated; computed in integers so the
// count is exact at every tick boundary (reads 0xFFFFFFFF at the underflow).
uint32_t tmu_current_count(const sh3_core& cpu, int channel)
{
    const sim_time r = timer_remaining(channel_timer(cpu, channel));
    const __int128 attoseconds = __int128(r.seconds) * ATTOSECONDS_PER_SECOND + r.attoseconds;
    const __int128 counts =
        attoseconds * cpu.peripheral_clock / (__int128(ATTOSECONDS_PER_SECOND) * prescaler(cpu, channel));
    return uint32_t(uint64_t(int64_t(counts) - 1));
}

uint32_t tmu_read_tcnt(const sh3_core& cpu, int channel)
{
    return running(cpu, channel) ? tmu_current_count(cpu, channel) : cpu.tmu.tcnt[channel];
}

void tmu_write_tcnt(sh3_core& cpu, int channel, uint32_t value, uint32_t mask)
{
    cpu.tmu.tcnt[channel] = (value & mask) | (cpu.tmu.tcnt[channel] & ~mask);
    if (running(cpu, channel))
        tmu_schedule(cpu, channel);
}

void tmu_write_tcr(sh3_core& cpu, int channel, uint32_t value, uint32_t mask)
{
    // The count so far runs at the old prescaler.
    const uint32_t count = running(cpu, channel) ? tmu_current_count(cpu, channel) : 0;
    uint32_t& tcr = cpu.tmu.tcr[channel];
    tcr = ((value & mask) | (tcr & ~mask)) & 0xFFFF;
    if (running(cpu, channel)) {
        cpu.tmu.tcnt[channel] = count;
        tmu_schedule(cpu, channel);
    }
    if (!((tcr & TCR_UNF) && (tcr & TCR_UNIE)))
        sh3_source_withdraw(cpu, SH3_SOURCE_TUNI0 + channel);
}

void tmu_start_stop(sh3_core& cpu, uint8_t value, uint8_t mask)
{
    const uint32_t changed = mask & (value ^ cpu.tmu.tstr);
    cpu.tmu.tstr ^= changed;
    for (int n = 0; n < 3; n++) {
        if (!((changed >> n) & 1))
            continue;
        if (running(cpu, n)) {
            tmu_schedule(cpu, n);
        } else {
            cpu.tmu.tcnt[n] = tmu_current_count(cpu, n);
            timer_adjust(channel_timer(cpu, n), never_time, 0, never_time);
        }
    }
}

void tmu_underflow(void* user, int32_t channel)
{
    sh3_core& cpu = *static_cast<sh3_core*>(user);
    cpu.tmu.tcnt[channel] = cpu.tmu.tcor[channel];
    tmu_schedule(cpu, channel);
    cpu.tmu.tcr[channel] |= TCR_UNF;
    if (cpu.tmu.tcr[channel] & TCR_UNIE)
        sh3_source_raise(cpu, SH3_SOURCE_TUNI0 + channel);
}
