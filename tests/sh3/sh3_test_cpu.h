// A CPU over a small test bus for the interpreter's tests: 64 KB of memory
// seen at every address (address & 0xFFFF), big-endian, with a log of every
// data access and the exact bus address it was given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/execute_state.h"
#include "sh3/sh3_core.h"
#include "sh3/sh3_execute.h"

struct sh3_bus_access {
    char kind;  // 'R' or 'W'
    int width;  // bytes
    uint32_t address;
    uint32_t value;
    bool operator==(const sh3_bus_access&) const = default;
};

inline std::string to_string(const sh3_bus_access& a)
{
    char text[64];
    std::snprintf(text, sizeof text, "%c%d[%08X]=%08X", a.kind, a.width, a.address, a.value);
    return text;
}

// Registers and flags a test case names.
// clang-format off
enum class reg { R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, R13, R14, R15,
                 MACH, MACL, PR, GBR, VBR, SR, T, S, Q, M, EA, PC, DELAY, SSR, SPC, SGR, DBR };
// clang-format on

struct reg_value {
    reg r;
    uint32_t value;
};

class sh3_test_cpu {
public:
    static constexpr uint32_t MEMORY_SIZE = 0x10000;
    static constexpr uint32_t CODE = 0x1000;  // where single-instruction cases run

    sh3_test_cpu() : cpu_(std::make_unique<sh3_core>()), memory_(MEMORY_SIZE, 0)
    {
        cpu_->state = &cpu_->regs;
        cpu_->m_cpu_type = CPU_TYPE_SH3;
        cpu_->address_mask = 0x1FFFFFFF;
        cpu_->callbacks = {this, read8, read16, read32, read64, write8, write16, write32, write64};
        cpu_->regs.pc = CODE;
        cpu_->exec = &exec_;
        exec_.user = cpu_.get();
        exec_.set_line = [](void* user, int32_t line, int32_t state) {
            sh4_set_irq_line(*static_cast<sh3_core*>(user), line, state);
        };
        sh3_default_priorities(*cpu_);
    }

    sh3_core& cpu() { return *cpu_; }
    execute_state& exec() { return exec_; }
    S_& s() { return cpu_->regs; }

    static uint32_t& field(S_& st, reg r)
    {
        // clang-format off
        switch (r) {
        case reg::MACH: return st.mach;
        case reg::MACL: return st.macl;
        case reg::PR: return st.pr;
        case reg::GBR: return st.gbr;
        case reg::VBR: return st.vbr;
        case reg::EA: return st.ea;
        case reg::PC: return st.pc;
        case reg::DELAY: return st.m_delay;
        case reg::SSR: return st.m_ssr;
        case reg::SPC: return st.m_spc;
        case reg::SGR: return st.m_sgr;
        case reg::DBR: return st.m_dbr;
        case reg::SR: case reg::T: case reg::S: case reg::Q: case reg::M: return st.sr;
        default: return st.r[static_cast<int>(r)];
        }
        // clang-format on
    }
    static uint32_t flag_bit(reg r)
    {
        switch (r) {
        case reg::T: return SH3_SR_T;
        case reg::S: return SH3_SR_S;
        case reg::Q: return SH3_SR_Q;
        case reg::M: return SH3_SR_M;
        default: return 0;
        }
    }
    // Writes a register, or one SR bit for the flag names.
    static void set(S_& st, reg r, uint32_t value)
    {
        if (uint32_t bit = flag_bit(r))
            st.sr = value ? (st.sr | bit) : (st.sr & ~bit);
        else
            field(st, r) = value;
    }
    static uint32_t get(S_& st, reg r)
    {
        if (uint32_t bit = flag_bit(r))
            return (st.sr & bit) ? 1 : 0;
        return field(st, r);
    }
    void set(reg r, uint32_t value) { set(s(), r, value); }
    uint32_t get(reg r) { return get(s(), r); }

    // Memory without logging.
    void poke(uint32_t address, int width, uint32_t value)
    {
        for (int i = width - 1; i >= 0; i--, value >>= 8)
            memory_[(address + i) & (MEMORY_SIZE - 1)] = uint8_t(value);
    }
    uint32_t peek(uint32_t address, int width) const
    {
        uint32_t v = 0;
        for (int i = 0; i < width; i++)
            v = (v << 8) | memory_[(address + i) & (MEMORY_SIZE - 1)];
        return v;
    }
    void load_code(uint32_t address, std::initializer_list<uint16_t> opcodes)
    {
        for (uint16_t op : opcodes) {
            poke(address, 2, op);
            address += 2;
        }
    }
    void load_bytes(uint32_t address, const std::vector<uint8_t>& bytes)
    {
        for (size_t i = 0; i < bytes.size(); i++)
            memory_[(address + i) & (MEMORY_SIZE - 1)] = bytes[i];
    }

    // Places the opcode at pc (CODE unless changed), runs one slice of budget 1 (exactly one
    // instruction) and returns the cycles it took.
    int32_t step(uint16_t opcode)
    {
        poke(s().pc, 2, opcode);
        return run_slice(1);
    }
    int32_t run_slice(int32_t budget)
    {
        s().icount = budget;
        log.clear();
        sh3_execute(*cpu_);
        return budget - s().icount;
    }

    std::vector<sh3_bus_access> log;  // data accesses of the last slice
    std::vector<uint32_t> fetches;    // instruction fetch addresses, all slices

private:
    static sh3_test_cpu& self(void* user) { return *static_cast<sh3_test_cpu*>(user); }
    void record(char kind, int width, uint32_t address, uint32_t value)
    {
        log.push_back({kind, width, address, value});
    }

    static uint8_t read8(void* u, uint32_t a)
    {
        uint32_t v = self(u).peek(a, 1);
        self(u).record('R', 1, a, v);
        return uint8_t(v);
    }
    // 16-bit reads include instruction fetches, which are kept apart.
    static uint16_t read16(void* u, uint32_t a)
    {
        uint32_t v = self(u).peek(a, 2);
        sh3_test_cpu& t = self(u);
        if (t.cpu_->regs.m_ppc == a && t.fetch_pending(a))
            t.fetches.push_back(a);
        else
            t.record('R', 2, a, v);
        return uint16_t(v);
    }
    static uint32_t read32(void* u, uint32_t a)
    {
        uint32_t v = self(u).peek(a, 4);
        self(u).record('R', 4, a, v);
        return v;
    }
    static uint64_t read64(void* u, uint32_t a) { return (uint64_t(read32(u, a)) << 32) | read32(u, a + 4); }
    static void write8(void* u, uint32_t a, uint8_t v)
    {
        self(u).record('W', 1, a, v);
        self(u).poke(a, 1, v);
    }
    static void write16(void* u, uint32_t a, uint16_t v)
    {
        self(u).record('W', 2, a, v);
        self(u).poke(a, 2, v);
    }
    static void write32(void* u, uint32_t a, uint32_t v)
    {
        self(u).record('W', 4, a, v);
        self(u).poke(a, 4, v);
    }
    static void write64(void* u, uint32_t a, uint64_t v)
    {
        write32(u, a, uint32_t(v >> 32));
        write32(u, a + 4, uint32_t(v));
    }
    // The first 16-bit read at m_ppc after the loop counted an instruction
    // is its fetch.
    bool fetch_pending(uint32_t a)
    {
        if (last_fetch_ppc_valid_ && last_fetch_ppc_ == a && last_fetch_count_ == cpu_->interp_insns)
            return false;
        last_fetch_ppc_valid_ = true;
        last_fetch_ppc_ = a;
        last_fetch_count_ = cpu_->interp_insns;
        return true;
    }

    execute_state exec_;  // its lines are what interrupt acknowledges reach
    std::unique_ptr<sh3_core> cpu_;
    std::vector<uint8_t> memory_;
    bool last_fetch_ppc_valid_ = false;
    uint32_t last_fetch_ppc_ = 0;
    uint64_t last_fetch_count_ = 0;
};
