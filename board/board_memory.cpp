/*
 * Routes the CPU's memory and port accesses to the board's images and devices. Accesses of 1 to 8
 * bytes share templates that serve ROM, RAM and cache memory directly; the rest become an aligned
 * 64-bit bus word with a mask of the bytes taken, which the slow paths split into register words
 * or byte lanes. Reads shift the result back down, writes shift the value up first. RAM writes
 * also check the map of translated code, and clock and NAND writes leave marks that tell of
 * changed NVRAM. The entry points ignore their user pointer and work on board_current, which must
 * be set before the CPU runs.
 */
#include "board/board_memory.h"

#include "board/board_record.h"
#include "core/bus_word.h"
#include "sh3/sh3_core.h"

namespace {

constexpr uint32_t CACHE_SIZE = 0x1000000;
// Masking gives the right offset only while the RAM size is a power of two and the base addresses
// are multiples of it. Cache accesses use the same mask, so they repeat every BOARD_RAM_SIZE
// bytes.
constexpr uint32_t OFFSET_MASK = BOARD_RAM_SIZE - 1;
constexpr uint32_t LOWER_BASE = 0x04000000, LOWER_END = 0x08000000;
constexpr uint32_t UPPER_BASE = 0xFFFFD000;
// The last word is inclusive and names a 64-bit bus word: 0x18000050 covers registers 20 and 21.
// LOWER_END above is exclusive.
constexpr uint32_t BLITTER_BASE = 0x18000000, BLITTER_LAST_WORD = 0x18000050;
constexpr uint32_t NAND_WORD = 0x10000000;
constexpr uint32_t SOUND_WORD = 0x10400000;
constexpr uint32_t RTC_WORD = 0x10C00000;

constexpr uint32_t PORT_C = 0x90, PORT_D = 0x98, PORT_E = 0xA0, PORT_F = 0xA8, PORT_J = 0xC0, PORT_L = 0xD0;

// Bit position of an access of `bytes` at bus address a inside its word:
// bus byte 0 of a word is its most significant byte.
template <int bytes>
constexpr uint32_t lane_shift(uint32_t a)
{
    // A byte at an address ending in 1 sits at shift 48, one ending in 7 at shift 0.
    if constexpr (bytes == 1)
        return bus_byte_shift(a);
    else if constexpr (bytes == 2)
        return bus_half_shift(a);
    else if constexpr (bytes == 4)
        return bus_long_shift(a);
    else
        return 0;
}

template <int bytes>
inline uint64_t image_read(const void* image, uint32_t offset)
{
    if constexpr (bytes == 1)
        return bus_read8(image, offset);
    else if constexpr (bytes == 2)
        return bus_read16(image, offset);
    else if constexpr (bytes == 4)
        return bus_read32(image, offset);
    else
        return bus_read64(image, offset);
}

template <int bytes>
inline void image_write(void* image, uint32_t offset, uint64_t value)
{
    if constexpr (bytes == 1)
        bus_write8(image, offset, uint8_t(value));
    else if constexpr (bytes == 2)
        bus_write16(image, offset, uint16_t(value));
    else if constexpr (bytes == 4)
        bus_write32(image, offset, uint32_t(value));
    else
        bus_write64(image, offset, value);
}

template <int bytes>
constexpr uint64_t lane_mask(uint32_t shift)
{
    // Eight bytes need their own case, since shifting a 64-bit value by 64 is undefined.
    if constexpr (bytes == 8)
        return ~0ull;
    else
        return ((1ull << (8 * bytes)) - 1) << shift;
}

inline uint8_t lane_byte(uint64_t value, uint32_t lane) { return uint8_t(value >> (56 - 8 * lane)); }
// One set bit in the lane's mask byte is enough to count it as taken.
inline bool lane_taken(uint64_t mask, uint32_t lane) { return lane_byte(mask, lane) != 0; }

// The idle loop polls one RAM word; reading it from the loop lets the CPU
// sleep 10 microseconds instead of running the loop.
inline void idle_skip(board_state& b, uint32_t a)
{
    // Matches an access anywhere in the polled 64-bit word; idle_offset must keep the sum a
    // multiple of 8, or nothing matches.
    if ((a & ~7u) != BOARD_RAM_BASE + b.idle_offset)
        return;
    // The top three address bits are dropped, so the loop is recognised through whichever segment
    // it runs in. The second test accepts a PC already one 16-bit instruction further on.
    const uint32_t pc = b.cpu.state->pc & 0x1FFFFFFF;
    if (pc == b.idle_pc || pc == b.idle_pc + 2)
        exec_sleep_for(b.exec, sim_time{0, BOARD_IDLE_SLEEP});
}

template <int bytes>
uint64_t bus_read(uint32_t a)
{
    board_state& b = *board_current;
    if (a < BOARD_ROM_SIZE)
        return image_read<bytes>(b.roms.program.data(), a);
    // Unsigned subtraction makes this one comparison a full range test: an address below the base
    // wraps to a huge value and fails.
    if (a - BOARD_RAM_BASE < BOARD_RAM_SIZE) {
        // The sleep is only requested here; the read still returns the word's current value.
        idle_skip(b, a);
        return image_read<bytes>(b.ram, a & OFFSET_MASK);
    }
    if (a - BOARD_CACHE_BASE < CACHE_SIZE)
        return image_read<bytes>(b.cache_ram, a & OFFSET_MASK);
    // A byte read at 0x10C00001 asks for word 0x10C00000 with mask 0xFF << 48, and the shift
    // brings the clock's byte back to bits 0-7.
    const uint32_t shift = lane_shift<bytes>(a);
    return board_read_slow(&b, a & ~7u, lane_mask<bytes>(shift)) >> shift;
}

// A RAM write into translated code makes the recompiler drop what covers it.
template <int bytes>
inline void code_write_test(board_state& b, uint32_t a)
{
    // The map holds one byte per halfword of RAM. A 4-byte write at RAM offset 0x100 tests entries
    // 0x80 and 0x81; a single byte tests the halfword containing it. The first hit reports the
    // whole write, so the recompiler is called at most once, and it must exist whenever code_map
    // is set.
    constexpr uint32_t halfwords = bytes <= 2 ? 1 : bytes / 2;
    const uint32_t start = a & ~uint32_t(bytes <= 2 ? 1 : bytes - 1);
    const uint8_t* map = b.code_map + ((start - BOARD_RAM_BASE) >> 1);
    for (uint32_t i = 0; i < halfwords; ++i) {
        if (map[i]) {
            b.recompiler->on_code_write(bytes == 1 ? a : start, bytes);
            return;
        }
    }
}

template <int bytes>
void bus_write(uint32_t a, uint64_t value)
{
    board_state& b = *board_current;
    if (a - BOARD_RAM_BASE < BOARD_RAM_SIZE) {
        // The image changes before the recompiler is told, so it finds the new contents if it
        // looks.
        image_write<bytes>(b.ram, a & OFFSET_MASK, value);
        if (b.code_map)
            code_write_test<bytes>(b, a);
        return;
    }
    // Writes to ROM are dropped here and never reach the slow path.
    if (a < BOARD_ROM_SIZE)
        return;
    if (a - BOARD_CACHE_BASE < CACHE_SIZE) {
        image_write<bytes>(b.cache_ram, a & OFFSET_MASK, value);
        return;
    }
    const uint32_t shift = lane_shift<bytes>(a);
    const uint64_t mask = lane_mask<bytes>(shift);
    board_write_slow(&b, a & ~7u, (value << shift) & mask, mask);
}

// A register area of 32-bit words: the high half of the bus word is the word
// at the lower address.
template <typename Read>
uint64_t read_halves(uint32_t index, uint64_t mask, Read read)
{
    // A half whose mask is empty is not read at all, so a 32-bit access touches one register and
    // sets off no effect in its neighbour. The skipped half stays zero.
    uint64_t out = 0;
    if (mask >> 32)
        out |= uint64_t(read(index, uint32_t(mask >> 32))) << 32;
    if (uint32_t(mask))
        out |= read(index + 1, uint32_t(mask));
    return out;
}

template <typename Write>
void write_halves(uint32_t index, uint64_t value, uint64_t mask, Write write)
{
    if (mask >> 32)
        write(index, uint32_t(value >> 32), uint32_t(mask >> 32));
    if (uint32_t(mask))
        write(index + 1, uint32_t(value), uint32_t(mask));
}

// The clock's three input pins on the low byte of its lane; select is active
// low on the bus.
void rtc_pin_write(board_state& b, uint8_t byte)
{
    // The latch keeps the raw byte, with select as it stands on the bus; the pin fields keep the
    // decoded levels against which the next write is compared.
    b.rtc_latch = (b.rtc_latch & 0xFFFFFF00u) | byte;
    const uint8_t data_in = byte & 1, clock = (byte >> 1) & 1, select = ((byte >> 2) & 1) ^ 1;
    // Only changed pins reach the clock chip. Data goes before clock, so when one write changes
    // both, the clock edge finds the new data bit. Byte 0x03 means data 1, clock 1 and select
    // active, as bit 2 is low.
    if (data_in != b.rtc_data_in) {
        b.rtc_data_in = data_in;
        rtc9701_data_in(&b.rtc, data_in);
    }
    if (clock != b.rtc_clock) {
        b.rtc_clock = clock;
        rtc9701_clock(&b.rtc, clock);
    }
    if (select != b.rtc_select) {
        b.rtc_select = select;
        rtc9701_select(&b.rtc, select);
    }
    // Counts every pin write, even one that changes no pin.
    ++b.nvram_writes;
}

void mark_nand_block(board_state& b, uint32_t page)
{
    // A page past the device must not index dirty_blocks. Otherwise the block is the page shifted
    // down: with a block_shift of 6, page 130 marks block 2.
    if (page >= b.nand.page_count)
        return;
    b.nand.dirty_blocks[page >> b.nand.block_shift] = 1;
    ++b.nvram_writes;
}

uint8_t port_value(uint32_t port)
{
    // A set bit in the input word is an active input, but the ports read active low, so each case
    // inverts. Coin 1 alone is input bit 16 and clears bit 2 of port C, giving 0xFB. Port D takes
    // input bits 0-7 and port L bits 8-15.
    const board_state& b = *board_current;
    const uint32_t in = b.input;
    switch (port & ~7u) {
    case PORT_C: {
        // Bits 0-5: service, test button, coin 1, coin 2, start 1, start 2.
        constexpr uint32_t input_bit[6] = {20, 21, 16, 17, 18, 19};
        uint8_t v = 0xFF;
        for (uint32_t i = 0; i < 6; ++i)
            if (in >> input_bit[i] & 1)
                v &= uint8_t(~(1u << i));
        return v;
    }
    case PORT_D: return uint8_t(~in);
    // Bit 5 is low while the flash is busy.
    case PORT_E: return nand_is_busy(&b.nand) ? 0xDF : 0xFF;
    case PORT_F: return (in >> 22 & 1) ? 0xFD : 0xFF;
    case PORT_J: return ep1c12_config_read();
    case PORT_L: return uint8_t(~(in >> 8));
    default: return 0;
    }
}

// Narrow port accesses see the value as the last byte of a big-endian word.
template <int bytes>
uint64_t port_read(uint32_t port)
{
    // The value fills the low byte of the port's 8-byte slot: a byte read at 0x97 returns port C,
    // while one at 0x90 returns 0.
    return uint64_t(port_value(port)) >> lane_shift<bytes>(port);
}

template <int bytes>
void port_write(uint32_t port, uint64_t value)
{
    // Writes to other ports are dropped. The value moves to its place in the 64-bit word under a
    // full mask, so the bytes a narrow write does not supply arrive as zeros.
    if ((port & ~7u) == PORT_J)
        ep1c12_config_write(board_current->blitter, value << lane_shift<bytes>(port), ~0ull);
}

}  // namespace

uint64_t board_read_slow(board_state* board, uint32_t w, uint64_t mask)
{
    // Expects w to be a multiple of 8. The result keeps its bytes in their bus lanes for the
    // caller to shift down, and an address no device answers reads as zero.
    board_state& b = *board;
    if (w >= LOWER_BASE && w < LOWER_END)
        return read_halves((w - LOWER_BASE) >> 2, mask,
                           [&](uint32_t i, uint32_t m) { return sh3_onchip_read_lower(b.cpu, i, m); });
    if (w >= UPPER_BASE)
        return read_halves((w - UPPER_BASE) >> 2, mask,
                           [&](uint32_t i, uint32_t m) { return sh3_onchip_read_upper(b.cpu, i, m); });
    // The mask only selects which registers are read; each one comes back whole.
    if (w >= BLITTER_BASE && w <= BLITTER_LAST_WORD)
        return read_halves((w - BLITTER_BASE) >> 2, mask,
                           [&](uint32_t i, uint32_t) { return ep1c12_reg_read(b.blitter, i); });
    if (w == NAND_WORD) {
        uint64_t out = 0;
        for (uint32_t lane = 0; lane < 8; ++lane) {
            if (!lane_taken(mask, lane))
                continue;
            // Only lane 0 carries flash data, and the device is read only when that lane is taken.
            // The other lanes give 0xFF, so a 32-bit read with data byte 0x12 returns 0x12FFFFFF.
            const uint8_t byte = lane == 0 ? nand_read_data(&b.nand) : 0xFF;
            out |= uint64_t(byte) << (56 - 8 * lane);
        }
        return out;
    }
    if (w == RTC_WORD && lane_taken(mask, 1))
        return uint64_t(uint8_t(rtc9701_data_out(&b.rtc) | 0xFE)) << 48;
    return 0;
}

void board_write_slow(board_state* board, uint32_t w, uint64_t value, uint64_t mask)
{
    // The value must already lie in its bus lanes, as the mask does. Addresses that match no
    // device are ignored.
    board_state& b = *board;
    if (w >= LOWER_BASE && w < LOWER_END) {
        write_halves((w - LOWER_BASE) >> 2, value, mask,
                     [&](uint32_t i, uint32_t v, uint32_t m) { sh3_onchip_write_lower(b.cpu, i, v, m); });
    } else if (w >= UPPER_BASE) {
        write_halves((w - UPPER_BASE) >> 2, value, mask,
                     [&](uint32_t i, uint32_t v, uint32_t m) { sh3_onchip_write_upper(b.cpu, i, v, m); });
    } else if (w >= BLITTER_BASE && w <= BLITTER_LAST_WORD) {
        write_halves((w - BLITTER_BASE) >> 2, value, mask,
                     [&](uint32_t i, uint32_t v, uint32_t m) { ep1c12_reg_write(b.blitter, i, v, m); });
    } else if (w == NAND_WORD) {
        // A wide write becomes separate byte writes, lower address first, so the device sees them
        // in lane order.
        for (uint32_t lane = 0; lane < 8; ++lane)
            if (lane_taken(mask, lane))
                board_nand_write(&b, lane, lane_byte(value, lane));
    } else if (w == SOUND_WORD) {
        for (uint32_t lane = 0; lane < 8; ++lane)
            if (lane_taken(mask, lane))
                ymz770_write(b.sound, lane, lane_byte(value, lane));
    } else if (w == RTC_WORD && lane_taken(mask, 1)) {
        rtc_pin_write(b, lane_byte(value, 1));
    }
}

void board_nand_write(board_state* board, uint32_t lane, uint8_t byte)
{
    board_state& b = *board;
    nand_device& nand = b.nand;
    // Lane 0 is data, 1 a command, 2 an address byte; other lanes do nothing. Only commands go on
    // to the change test below.
    switch (lane) {
    case 0: nand_write_data(&nand, byte); return;
    case 2: nand_address(&nand, byte); return;
    case 1: break;
    default: return;
    }
    // Both are taken before the command runs, because it may move the device to another state or
    // page, and the test needs those the confirm applied to.
    const uint8_t state = nand.state;
    const uint32_t page = nand.page;
    nand_command(&nand, byte);
    // Program and erase confirms change a block of the image: note it for
    // the NVRAM file.
    const bool program = (byte == 0x10 || byte == 0x15) && (state == NAND_PROGRAM || state == NAND_RANDOM_INPUT);
    // The state test keeps a stray 0xD0 outside an erase sequence from marking a block.
    const bool erase = byte == 0xD0 && state == NAND_ERASE;
    if (program || erase)
        mark_nand_block(b, page);
}

uint8_t board_read8(void*, uint32_t a) { return uint8_t(bus_read<1>(a)); }
uint16_t board_read16(void*, uint32_t a) { return uint16_t(bus_read<2>(a)); }
uint32_t board_read32(void*, uint32_t a) { return uint32_t(bus_read<4>(a)); }
uint64_t board_read64(void*, uint32_t a) { return bus_read<8>(a); }
void board_write8(void*, uint32_t a, uint8_t v) { bus_write<1>(a, v); }
void board_write16(void*, uint32_t a, uint16_t v) { bus_write<2>(a, v); }
void board_write32(void*, uint32_t a, uint32_t v) { bus_write<4>(a, v); }
void board_write64(void*, uint32_t a, uint64_t v) { bus_write<8>(a, v); }

uint8_t board_port_read8(void*, uint32_t port) { return uint8_t(port_read<1>(port)); }
uint16_t board_port_read16(void*, uint32_t port) { return uint16_t(port_read<2>(port)); }
uint32_t board_port_read32(void*, uint32_t port) { return uint32_t(port_read<4>(port)); }
uint64_t board_port_read64(void*, uint32_t port) { return port_read<8>(port); }
void board_port_write8(void*, uint32_t port, uint8_t v) { port_write<1>(port, v); }
void board_port_write16(void*, uint32_t port, uint16_t v) { port_write<2>(port, v); }
// Port 0x10 is the external DMA request, which nothing on this board serves.
void board_port_write32(void*, uint32_t port, uint32_t v) { port_write<4>(port, v); }
void board_port_write64(void*, uint32_t port, uint64_t v) { port_write<8>(port, v); }
