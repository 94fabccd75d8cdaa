// DMA controller: four channels. An auto-requested transfer moves all its
// data at the moment it is enabled, through the CPU's memory bus, and the
// channel's timer then ends it after the time the transfer would take.
// External requests are announced to the board through the port table.
#include "core/execute_state.h"
#include "sh3/sh3_sources.h"

namespace {

// DE enables the channel, TE marks it as ended and keeps it from starting again, and IE lets the
// end raise an interrupt.
constexpr uint32_t CHCR_DE = 0x1;
constexpr uint32_t CHCR_TE = 0x2;
constexpr uint32_t CHCR_IE = 0x4;

constexpr uint32_t DMAOR_DME = 0x1;
// Either NMIF or AE being set keeps every channel from starting.
constexpr uint32_t DMAOR_NMIF = 0x2;
constexpr uint32_t DMAOR_AE = 0x4;
constexpr uint32_t DMAOR_NO_EXTERNAL = 0x8000;

enum address_mode { fixed = 0, increment = 1, decrement = 2, invalid = 3 };

// Indexed by CHCR bits 3-4, in bytes; the 16 is what reaches the default branches of move_unit.
constexpr uint32_t unit_sizes[4] = {1, 2, 4, 16};

uint32_t unit_size(uint32_t chcr) { return unit_sizes[(chcr >> 3) & 3]; }
uint32_t source_mode(uint32_t chcr) { return (chcr >> 12) & 3; }
uint32_t destination_mode(uint32_t chcr) { return (chcr >> 14) & 3; }
uint32_t request_source(uint32_t chcr) { return (chcr >> 8) & 15; }
// A count of 0 stands for the maximum, 0x1000000 units, so a transfer never has zero units.
uint32_t unit_count(uint32_t count) { return count ? count : 0x1000000; }

// Relies on the four channel timers being consecutive in cpu.timers.
sim_timer* channel_timer(const sh3_core& cpu, int channel) { return cpu.timers[SH3_TIMER_DMA0 + channel]; }

void step_after(uint32_t& address, uint32_t mode, uint32_t unit)
{
    if (mode == increment)
        address += unit;
}

void step_before(uint32_t& address, uint32_t mode, uint32_t unit)
{
    // Decrementing happens before the access and incrementing after it, so a decrementing 4-byte
    // transfer from 0x1000 first touches 0x0FFC.
    if (mode == decrement)
        address -= unit;
}

// Moves one unit from source to destination through the memory bus; a
// 16-byte unit moves as four long words.
void move_unit(sh3_core& cpu, uint32_t& source, uint32_t source_step, uint32_t& destination, uint32_t destination_step,
               uint32_t unit)
{
    const sh3_callback_table& bus = cpu.callbacks;
    step_before(source, source_step, unit);
    uint32_t data[4];
    switch (unit) {
    case 1: data[0] = bus.read8(bus.user, source); break;
    case 2: data[0] = bus.read16(bus.user, source); break;
    case 4: data[0] = bus.read32(bus.user, source); break;
    default:
        // Each long word's address is masked separately, because a 16-byte unit can run past the
        // top of the 29-bit space: 0x1FFFFFF8 + 8 wraps to 0. All four are read before any is
        // written.
        for (uint32_t i = 0; i < 4; i++)
            data[i] = bus.read32(bus.user, (source + 4 * i) & 0x1FFFFFFF);
        break;
    }
    step_before(destination, destination_step, unit);
    switch (unit) {
    case 1: bus.write8(bus.user, destination, uint8_t(data[0])); break;
    case 2: bus.write16(bus.user, destination, uint16_t(data[0])); break;
    case 4: bus.write32(bus.user, destination, data[0]); break;
    default:
        for (uint32_t i = 0; i < 4; i++)
            bus.write32(bus.user, (destination + 4 * i) & 0x1FFFFFFF, data[i]);
        break;
    }
    step_after(source, source_step, unit);
    step_after(destination, destination_step, unit);
    // Keeps the running addresses within 29 bits between units, so stepping up from 0x1FFFFFFC by
    // 4 continues at 0.
    source &= 0x1FFFFFFF;
    destination &= 0x1FFFFFFF;
}

}  // namespace

// Moves the whole block before returning 1. An invalid address mode returns 0 with nothing
// changed. timing_mode only decides when the timer fires; values other than 1 and 2 leave the
// timer and the active flag alone.
int dmac_transfer(sh3_core& cpu, int channel, int timing_mode, uint32_t chcr, uint32_t* sar, uint32_t* dar,
                  uint32_t* count)
{
    const uint32_t unit = unit_size(chcr);
    const uint32_t sm = source_mode(chcr);
    const uint32_t dm = destination_mode(chcr);
    if (sm == invalid || dm == invalid)
        return 0;
    const uint32_t units = unit_count(*count);

    // The active flag stays set after the data has moved, until dmac_end clears it, which stops
    // dmac_channel_update from starting the channel twice. 256 units give a delay of 513 cycles.
    if (timing_mode == 1) {
        cpu.dma_channel.active[channel] = 1;
        timer_adjust(channel_timer(cpu, channel), time_from_cycles(2ull * units + 1, cpu.exec->clock), channel,
                     never_time);
    } else if (timing_mode == 2) {
        cpu.dma_channel.active[channel] = 1;
        timer_adjust(channel_timer(cpu, channel), sim_time{0, 0}, channel, never_time);
    }

    // The top three address bits are removed for the bus and put back into *sar and *dar at the
    // end.
    uint32_t source = *sar & 0x1FFFFFFF;
    uint32_t destination = *dar & 0x1FFFFFFF;
    // Rounds down to a multiple of the unit: with unit 4, 0x1003 becomes 0x1000.
    if (unit == 2 || unit == 4) {
        source &= ~(unit - 1);
        destination &= ~(unit - 1);
    }
    for (uint32_t i = 0; i < units; i++)
        move_unit(cpu, source, sm, destination, dm, unit);

    *sar = (*sar & 0xE0000000) | source;
    *dar = (*dar & 0xE0000000) | destination;
    *count = 0;
    return 1;
}

// Moves no data itself: it records the transfer in cpu.dma_channel and notifies the port. The
// record must be complete before the port write, as that is what announces it.
int dmac_request_external(sh3_core& cpu, int channel, uint32_t chcr, uint32_t* sar, uint32_t* dar, uint32_t* count)
{
    const uint32_t sm = source_mode(chcr);
    const uint32_t dm = destination_mode(chcr);
    if (sm == invalid || dm == invalid)
        return 0;
    sh3_dma_channels& state = cpu.dma_channel;
    const uint32_t rs = request_source(chcr);
    state.source[channel] = int32_t(*sar & 0x1FFFFFFF);
    state.destination[channel] = int32_t(*dar & 0x1FFFFFFF);
    state.count[channel] = int32_t(unit_count(*count));
    state.unit_size[channel] = int32_t(unit_size(chcr));
    state.source_mode[channel] = int32_t(sm);
    state.destination_mode[channel] = int32_t(dm);
    state.request_source[channel] = int32_t(rs);
    state.active[channel] = 1;
    // The channel is in the low half and the request source in the high half: channel 1 with
    // source 2 sends 0x20001.
    cpu.ports.write32(cpu.ports.user, SH3_PORT_DMA_REQUEST, uint32_t(channel) | (rs << 16));
    return 1;
}

// Brings a channel into line with its registers: starts it if it is enabled and idle, or cancels
// it if DE or DME has gone off while it was active.
void dmac_channel_update(sh3_core& cpu, int channel)
{
    uint32_t chcr = cpu.dmac.chcr[channel] & 0xFFFF;
    uint32_t sar = cpu.dmac.sar[channel];
    uint32_t dar = cpu.dmac.dar[channel];
    uint32_t count = cpu.dmac.dmatcr[channel];
    const uint32_t dmaor = cpu.dmac.dmaor;

    if ((dmaor & DMAOR_DME) && (chcr & CHCR_DE)) {
        const uint32_t rs = request_source(chcr);
        // Passes request sources 2 to 6 only. Of these, 4 to 6 have a bit of 0xC set and transfer
        // at once, while 2 and 3 wait for the board.
        const bool startable = (rs & 0xE) && rs <= 6 && !(dmaor & (DMAOR_NMIF | DMAOR_AE))
                               && !cpu.dma_channel.active[channel] && !(chcr & CHCR_TE);
        if (!startable)
            return;
        if (rs & 0xC)
            dmac_transfer(cpu, channel, 1, chcr, &sar, &dar, &count);
        else if (!(dmaor & DMAOR_NO_EXTERNAL))
            dmac_request_external(cpu, channel, chcr, &sar, &dar, &count);
    } else if (cpu.dma_channel.active[channel]) {
        // Moving the timer to never_time keeps dmac_end from running, so a cancelled channel gets
        // neither TE nor an interrupt.
        timer_adjust(channel_timer(cpu, channel), never_time, channel, never_time);
        cpu.dma_channel.active[channel] = 0;
    }
}

void dmac_operation_write(sh3_core& cpu, uint32_t value, uint32_t mask)
{
    const uint32_t old = cpu.dmac.dmaor;
    uint32_t next = (value & mask) | (old & ~mask);
    // AE and NMIF can be cleared by a write but never set.
    const uint32_t flags = DMAOR_AE | DMAOR_NMIF;
    // A flag survives only if it was set before and is written as 1. With AE set and NMIF clear,
    // writing 7 leaves 5: DME goes on, AE stays and NMIF remains clear.
    next = (next & ~flags) | (next & old & flags);
    cpu.dmac.dmaor = next;
    // DME and the flags apply to all channels, so each is checked again.
    for (int n = 0; n < 4; n++)
        dmac_channel_update(cpu, n);
}

// Ends a channel when its timer fires; user is the core. TE is set here, so the channel cannot
// restart until TE is cleared, even with DE still on.
void dmac_end(void* user, int32_t channel)
{
    sh3_core& cpu = *static_cast<sh3_core*>(user);
    cpu.dma_channel.active[channel] = 0;
    cpu.dmac.dmatcr[channel] = 0;
    cpu.dmac.chcr[channel] |= CHCR_TE;
    if (cpu.dmac.chcr[channel] & CHCR_IE)
        sh3_source_raise(cpu, SH3_SOURCE_DMTE0 + channel);
}

void dmac_nmi_abort(sh3_core& cpu)
{
    // NMIF blocks new starts until a DMAOR write clears it; the loop then cancels active channels
    // without setting TE.
    cpu.dmac.dmaor |= DMAOR_NMIF;
    for (int n = 0; n < 4; n++) {
        if (cpu.dma_channel.active[n]) {
            timer_adjust(channel_timer(cpu, n), never_time, n, never_time);
            cpu.dma_channel.active[n] = 0;
        }
    }
}
