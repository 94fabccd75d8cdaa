// The SH-3 CPU object: the register record S_ shared word for word with
// generated native code, the tables through which the CPU reaches the board,
// the exception sources, the on-chip register areas and the on-chip
// peripherals (interrupt controller, timer unit, DMA controller, clocks).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/scheduler.h"
#include "core/state_stream.h"

struct execute_state;
struct sh3_core;

inline constexpr int32_t CPU_TYPE_SH3 = 2;
inline constexpr int32_t CPU_TYPE_SH4 = 3;

// Status register bits.
inline constexpr uint32_t SH3_SR_T = 0x00000001;
inline constexpr uint32_t SH3_SR_S = 0x00000002;
inline constexpr uint32_t SH3_SR_IMASK = 0x000000F0;
inline constexpr uint32_t SH3_SR_Q = 0x00000100;
inline constexpr uint32_t SH3_SR_M = 0x00000200;
inline constexpr uint32_t SH3_SR_BL = 0x10000000;
inline constexpr uint32_t SH3_SR_RB = 0x20000000;
inline constexpr uint32_t SH3_SR_MD = 0x40000000;

// The register record. 97 32-bit words, host little-endian; generated code
// declares the same struct, so order and widths are fixed.
struct S_ {
    uint32_t pc;  // address of the next instruction to fetch
    uint32_t pr;
    uint32_t sr;
    uint32_t mach;
    uint32_t macl;
    uint32_t r[16];        // R0-R15 of the current bank
    uint32_t ea;           // last effective address of a memory instruction
    uint32_t pending_irq;  // pending_irq .. target: carried in save states only
    uint32_t pending_nmi;
    int32_t irqline;
    uint32_t evec;
    uint32_t irqsr;
    uint32_t target;
    int32_t internal_irq_level;  // carried in save states only
    int32_t icount;              // cycles left in the current slice
    uint8_t sleep_mode;          // 1 asleep (SLEEP), 2 exception taken while asleep
    uint8_t sleep_mode_pad[3];
    uint32_t arg0;  // carried in save states only
    uint32_t arg1;
    uint32_t gbr;
    uint32_t vbr;
    uint32_t m_delay;  // branch target pending behind a delay slot, 0 when none
    uint32_t m_ppc;    // address of the instruction being executed (masked)
    uint32_t m_spc;
    uint32_t m_ssr;
    uint32_t m_rbnk[2][8];  // R0-R7 of bank 0, then of bank 1
    uint32_t m_sgr;
    uint32_t m_fr[16];
    uint32_t m_xf[16];
    uint32_t m_cpu_off;      // non-zero stops execution
    uint32_t m_pending_irq;  // number of pending exception sources
    uint32_t m_test_irq;     // 1 when a pending source can be taken now
    uint32_t m_fpscr;
    uint32_t m_fpul;
    uint32_t m_dbr;
    int32_t m_frt_input;
    int32_t m_fpu_sz;
    int32_t m_fpu_pr;
};

static_assert(sizeof(S_) == 388, "S_ must be 97 words");
#define SH3_S_WORD(field, word) static_assert(offsetof(S_, field) == 4 * (word), "S_::" #field " must be word " #word)
SH3_S_WORD(pc, 0);
SH3_S_WORD(pr, 1);
SH3_S_WORD(sr, 2);
SH3_S_WORD(mach, 3);
SH3_S_WORD(macl, 4);
SH3_S_WORD(r, 5);
SH3_S_WORD(ea, 21);
SH3_S_WORD(pending_irq, 22);
SH3_S_WORD(internal_irq_level, 28);
SH3_S_WORD(icount, 29);
SH3_S_WORD(sleep_mode, 30);
SH3_S_WORD(arg0, 31);
SH3_S_WORD(gbr, 33);
SH3_S_WORD(vbr, 34);
SH3_S_WORD(m_delay, 35);
SH3_S_WORD(m_ppc, 36);
SH3_S_WORD(m_spc, 37);
SH3_S_WORD(m_ssr, 38);
SH3_S_WORD(m_rbnk, 39);
SH3_S_WORD(m_sgr, 55);
SH3_S_WORD(m_fr, 56);
SH3_S_WORD(m_xf, 72);
SH3_S_WORD(m_cpu_off, 88);
SH3_S_WORD(m_pending_irq, 89);
SH3_S_WORD(m_test_irq, 90);
SH3_S_WORD(m_fpscr, 91);
SH3_S_WORD(m_fpul, 92);
SH3_S_WORD(m_dbr, 93);
SH3_S_WORD(m_frt_input, 94);
SH3_S_WORD(m_fpu_sz, 95);
SH3_S_WORD(m_fpu_pr, 96);
#undef SH3_S_WORD

// The CPU's memory bus (addresses at or above 0xE0000000 pass unchanged,
// others are masked with 0x1FFFFFFF by the CPU before the call). Narrow
// reads return their value in the low bits; narrow writes use the low bits.
struct sh3_callback_table {
    void* user;
    uint8_t (*read8)(void* user, uint32_t address);
    uint16_t (*read16)(void* user, uint32_t address);
    uint32_t (*read32)(void* user, uint32_t address);
    uint64_t (*read64)(void* user, uint32_t address);
    void (*write8)(void* user, uint32_t address, uint8_t value);
    void (*write16)(void* user, uint32_t address, uint16_t value);
    void (*write32)(void* user, uint32_t address, uint32_t value);
    void (*write64)(void* user, uint32_t address, uint64_t value);
};

// The board's I/O ports behind the on-chip port registers (read64/write64
// with a port address, the byte in the low 8 bits) and the external DMA
// request port (write32 to port SH3_PORT_DMA_REQUEST). Same nine slots.
using sh3_port_table = sh3_callback_table;
inline constexpr uint32_t SH3_PORT_DMA_REQUEST = 0x10;

// Native code entry: called as entry(cpu, S_ record, label).
using sh3_native_entry = void (*)(void* cpu, S_* state, int32_t label);
// The lookup hook: (context, unmasked pc, out label, S_ record) -> native
// entry, or null to interpret the instruction. Its answers may change only
// between calls of sh3_execute: within one, the run loop need not ask again
// for an address it got null for.
using sh3_lookup_hook = sh3_native_entry (*)(void* context, uint32_t pc, int32_t* label, S_* state);
inline constexpr uint32_t SH3_KNOWN_MISS_SLOTS = 1024;
// Debugging hooks the run loop calls before an interpreted fetch when set.
using sh3_trace_hook = void (*)(sh3_core& cpu, uint32_t address);

inline constexpr int SH3_SOURCE_SLOTS = 128;
inline constexpr int SH3_SOURCE_COUNT = 74;  // sources 0-73 exist
inline constexpr int SH3_SOURCE_NMI = 23;
inline constexpr int SH3_SOURCE_IRQ0 = 39;   // IRQ0-IRQ3: 39-42
inline constexpr int SH3_SOURCE_DMTE0 = 45;  // DMTE0-DMTE3: 45-48
inline constexpr int SH3_SOURCE_TUNI0 = 56;  // TUNI0-TUNI2: 56-58
inline constexpr int SH3_LINE_COUNT = 17;
inline constexpr int SH3_LINE_NMI = 32;

// Slots of sh3_core::timers (not allocation order).
inline constexpr int SH3_TIMER_DMA0 = 0;      // DMA channels 0-3: slots 0-3, ids 103-106
inline constexpr int SH3_TIMER_REFRESH = 4;   // id 107
inline constexpr int SH3_TIMER_CALENDAR = 5;  // id 108
inline constexpr int SH3_TIMER_TMU0 = 6;      // timer unit channels 0-2: slots 6-8, ids 100-102
inline constexpr int32_t SH3_TIMER_ID_TMU0 = 100;
inline constexpr int32_t SH3_TIMER_ID_DMA0 = 103;
inline constexpr int32_t SH3_TIMER_ID_REFRESH = 107;
inline constexpr int32_t SH3_TIMER_ID_CALENDAR = 108;
inline constexpr sim_time sh3_calendar_tick{0, 7812500000000000LL};  // 1/128 s

inline constexpr int SH3_UPPER_WORDS = 3072;  // 0xFFFFD000-0xFFFFFFFF
inline constexpr int SH3_LOWER_WORDS = 4096;  // 16 KB from 0x04000000
inline constexpr int SH3_M_WORDS = 16384;

struct sh3_tmu_regs {
    uint32_t tstr;
    uint32_t tcnt[3];
    uint32_t tcr[3];
    uint32_t tcor[3];
    uint32_t tocr;
    uint32_t tcpr2;
};
static_assert(sizeof(sh3_tmu_regs) == 12 * 4);

struct sh3_dmac_regs {
    uint32_t sar[4];
    uint32_t dar[4];
    uint32_t chcr[4];
    uint32_t dmatcr[4];
    uint32_t dmaor;
};
static_assert(sizeof(sh3_dmac_regs) == 17 * 4);

// Per-channel DMA state: active for every channel; the rest is stored for
// announced external requests.
struct sh3_dma_channels {
    int32_t active[4];
    int32_t source[4];
    int32_t destination[4];
    int32_t count[4];
    int32_t unit_size[4];
    int32_t source_mode[4];
    int32_t destination_mode[4];
    int32_t request_source[4];
};
static_assert(sizeof(sh3_dma_channels) == 8 * 4 * 4);

// The CPU object. Plain data, set up by sh3_init; `state` points into the
// object itself, so it must not be copied as a whole.
struct sh3_core {
    sh3_callback_table callbacks;
    sh3_port_table ports;
    execute_state* exec;
    sh3_lookup_hook lookup_hook;
    void* lookup_context;
    // Addresses the lookup hook had no code for, direct-mapped by halfword,
    // each tagged with the number of the sh3_execute call that asked (upper
    // 32 bits): only the current call's entries count.
    uint32_t lookup_call;
    uint64_t known_misses[SH3_KNOWN_MISS_SLOTS];
    uint64_t interp_insns;  // work counters of the run loop
    uint64_t native_entries;
    uint64_t native_cycles;
    uint64_t interp_cycles;
    uint8_t native_fault;           // a callback of native code caught an exception (sh3_native_fault)
    uint8_t bank_copy;              // bit 0: exception entry copies R0-R7 into the RB bank first; only ever 0
    sh3_trace_hook trace_hooks[2];  // [0] with pc, [1] with m_ppc; never set
    S_ regs;
    S_* state;  // points at regs; every reader goes through it
    int32_t m_cpu_type;
    uint32_t address_mask;  // 0x1FFFFFFF
    uint8_t stopped;        // makes the run loop return at once; never set
    int32_t mode_pins[9];   // md0-md8
    int32_t input_clock;    // Hz
    int32_t priority[SH3_SOURCE_SLOTS];
    int32_t pending[SH3_SOURCE_SLOTS];
    int8_t line_state[SH3_LINE_COUNT];
    uint32_t m_m[SH3_M_WORDS];  // SH-4 on-chip register array
    sh3_tmu_regs tmu;
    uint32_t ipra;
    uint32_t iprc;
    sh3_dmac_regs dmac;
    int8_t nmi_line_state;
    int32_t irl_level;     // 15 when idle
    int32_t irl_spare[2];  // -1 and 0 after reset; carried in save states only
    sim_timer* timers[9];  // slots SH3_TIMER_*
    int32_t refresh_base;
    sh3_dma_channels dma_channel;
    int32_t clock_mode;
    int32_t cpu_clock;
    int32_t bus_clock;
    int32_t peripheral_clock;
    int32_t clock_spare[4];   // 0 after reset; carried in save states only
    int32_t exception_taken;  // set by every exception entry, cleared by the choosers
    uint8_t mmu_enabled;      // SH-4 store-queue mapping flag; 0
    uint32_t upper[SH3_UPPER_WORDS];
    uint32_t lower[SH3_LOWER_WORDS];
};

// Size of the CPU's save-state section.
inline constexpr size_t SH3_STATE_SIZE = 95949;

// Life cycle.
void sh3_init(sh3_core& cpu);
// Needs cpu.exec (registered with its scheduler), the tables, mode pins and
// input clock; the clock argument is not read.
void sh3_start(sh3_core& cpu, uint32_t clock);
void sh3_reset_common(sh3_core& cpu);
void sh3_reset(sh3_core& cpu);
void sh3_default_priorities(sh3_core& cpu);

// Save state: appends exactly SH3_STATE_SIZE bytes.
void sh3_state_write(const sh3_core& cpu, state_stream& out);
// Reads the section; a short section or inconsistent contents mark the
// reader failed (the board then restores its previous state). Takes no
// memory, so an allocation failure cannot happen part way.
void sh3_state_read(sh3_core& cpu, state_reader& r);

// Exceptions and interrupts.
void sh4_set_irq_line(sh3_core& cpu, int32_t line, int32_t state);
void sh3_exception_request(sh3_core& cpu, int32_t source);
void sh3_exception_set(sh3_core& cpu, int32_t source);
void sh3_exception_clear(sh3_core& cpu, int32_t source);
void sh3_irq_recheck(sh3_core& cpu);
// Chooses the pending source with the greatest priority word (ties keep the
// lower number, negative words are never chosen) after clearing
// exception_taken, and dispatches it with the tag "tavu_sh4_execute".
// Shared by the run loop's interrupt acceptance and rc_irq.
void sh3_take_interrupt(sh3_core& cpu);
void sh3_exception_dispatch(sh3_core& cpu, const char* tag, int32_t source);
void sh3_exception_enter(sh3_core& cpu, int32_t source, uint32_t vector_offset);
void sh3_exception_acknowledged(sh3_core& cpu, int32_t source);

// On-chip register areas: one 32-bit word per call, bytes big-endian in the
// word (offset 0 in bits 24-31), mask of ones over the accessed lanes.
uint32_t sh3_onchip_read_upper(sh3_core& cpu, uint32_t index, uint32_t mask);
void sh3_onchip_write_upper(sh3_core& cpu, uint32_t index, uint32_t value, uint32_t mask);
uint32_t sh3_onchip_read_lower(sh3_core& cpu, uint32_t index, uint32_t mask);
void sh3_onchip_write_lower(sh3_core& cpu, uint32_t index, uint32_t value, uint32_t mask);
void sh3_ipr_write(sh3_core& cpu, uint32_t value, uint32_t mask);
void sh3_clock_setup(sh3_core& cpu);

// SH-4-only routines sharing the CPU object.
void sh4_refresh_timer_recompute(sh3_core& cpu);
void sh4_refresh_timer_callback(void* user, int32_t param);
void increment_rtc_time(sh3_core& cpu);
void sh4_rtc_timer_callback(void* user, int32_t param);
void sh4_set_frt_input(sh3_core& cpu, int32_t state);
void sh4_set_irln_input(sh3_core& cpu, int32_t value);
void sh4_dma_ddt(sh3_core& cpu);

// Timer unit.
void tmu_schedule(sh3_core& cpu, int channel);
void tmu_underflow(void* user, int32_t channel);
void tmu_start_stop(sh3_core& cpu, uint8_t value, uint8_t mask);
uint32_t tmu_current_count(const sh3_core& cpu, int channel);
uint32_t tmu_read_tcnt(const sh3_core& cpu, int channel);
void tmu_write_tcnt(sh3_core& cpu, int channel, uint32_t value, uint32_t mask);
void tmu_write_tcr(sh3_core& cpu, int channel, uint32_t value, uint32_t mask);

// DMA controller.
void dmac_channel_update(sh3_core& cpu, int channel);
void dmac_operation_write(sh3_core& cpu, uint32_t value, uint32_t mask);
int dmac_transfer(sh3_core& cpu, int channel, int timing_mode, uint32_t chcr, uint32_t* sar, uint32_t* dar,
                  uint32_t* count);
int dmac_request_external(sh3_core& cpu, int channel, uint32_t chcr, uint32_t* sar, uint32_t* dar, uint32_t* count);
void dmac_end(void* user, int32_t channel);
// NMI on the SH-4: sets NMIF and stops the active channels.
void dmac_nmi_abort(sh3_core& cpu);
