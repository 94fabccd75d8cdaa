

#include "tools/sh3run/sh3_machine.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/bus_word.h"
#include "sh3/sh3_execute.h"
#include "sh3/sh3_fpu.h"
#include "sh3/sh3_memory.h"
#include "recompiler/recomp_native_backend.h"

namespace {

constexpr uint32_t SERVICE_PORT = sh3_machine::SERVICE_BASE;  // a store here is a system call
constexpr uint32_t TRAP_VECTOR = sh3_machine::SERVICE_BASE + 0x100;
// At the vector, in register bank 1 with R7 = SERVICE_PORT:
// MOV.L R0,@R7; RTE; NOP.
constexpr uint16_t trap_handler[] = {0x2702, 0x002B, 0x0009};
constexpr uint32_t SYSCALL_TRAP = 0x17;
constexpr uint32_t SYS_EXIT = 1, SYS_WRITE = 4;
constexpr int32_t E_BADF = 9, E_FAULT = 14, E_NOSYS = 38;
constexpr uint32_t LINUX_FPSCR = 0x00080000;  // double precision, as Linux starts a process
// Short slices: code that has become worth translating is translated, and
// runs natively, within a few microseconds of emulated work.
constexpr int32_t SLICE = 1 << 14;
// TinyCC takes about 9 us per traced instruction, and native code saves about
// 3 ns per cycle, so a queued miss pays for its translation only after some
// 3,000 cycles. The misses are translated once the interpreter has spent that
// many cycles per queued miss since the last translation: code run only a few
// times (start-up, output) stays on the interpreter, and a loop is native
// after a few thousand iterations at most, having cost at most twice the best
// choice. Cycles spent in code that stays interpreted (an unrolled division,
// an untranslatable instruction) pay for nothing: the pc at the end of each
// slice samples where its cycles went, and a slice that ended in such code
// is not counted.
constexpr uint64_t PAYBACK_CYCLES_PER_MISS = 3000;
// Installing the lookup hook (a lookup for every address the interpreter
// runs, a queued miss for each new one) costs up to about 1 ms, as long as the
// interpreter takes for some 2^18 cycles (it runs about 250 M cycles/s): a
// program that ends sooner never pays it, and a longer one loses at most that.
constexpr uint64_t NATIVE_START_CYCLES = 1 << 18;
constexpr uint32_t TRA_INDEX = 3060;  // upper on-chip word of TRA (0xFFFFFFD0)

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

}  // namespace

sh3_machine::sh3_machine() : cpu_(std::make_unique<sh3_core>()), rom_(ROM_SIZE / 8), ram_(RAM_SIZE / 8)
{
    sh3_init(*cpu_);
    cpu_->callbacks = {this, read8, read16, read32, read64, write8, write16, write32, write64};
}

sh3_machine::~sh3_machine() = default;

void sh3_machine::set_output(output_fn fn, void* user)
{
    output_ = fn;
    output_user_ = user;
}

bool sh3_machine::load(const sh3_elf_image& image, std::string& error)
{
    for (const sh3_elf_segment& segment : image.segments) {
        const uint32_t size = static_cast<uint32_t>(segment.bytes.size());
        const span target = locate(segment.address & 0x1FFFFFFF, size);
        if (!target.image) {
            error = "segment at " + hex(segment.address) + " is outside ROM and RAM";
            return false;
        }
        for (uint32_t i = 0; i < size; i++)
            bus_write8(target.image->data(), target.offset + i, segment.bytes[i]);
    }
    S_& s = *cpu_->state;
    s.pc = image.entry;
    s.r[15] = RAM_BASE + RAM_SIZE;
    s.sr = 0;
    s.vbr = SERVICE_BASE;
    s.m_rbnk[1][7] = SERVICE_PORT;
    sh3_op::fpscr_write(s, LINUX_FPSCR);
    return true;
}

sh3_machine::span sh3_machine::locate(uint32_t address, uint32_t size)
{
    if (address - RAM_BASE < RAM_SIZE && size <= RAM_BASE + RAM_SIZE - address)
        return {&ram_, address - RAM_BASE};
    if (address < ROM_SIZE && size <= ROM_SIZE - address)
        return {&rom_, address};
    return {nullptr, 0};
}

// Accesses are aligned down to their size, as the recompiler's are.
uint32_t sh3_machine::read_bytes(uint32_t address, int size)
{
    address &= ~static_cast<uint32_t>(size - 1);
    const span p = locate(address, static_cast<uint32_t>(size));
    if (!p.image) {
        const uint32_t offset = address - TRAP_VECTOR;
        if (size == 2 && offset < sizeof trap_handler)
            return trap_handler[offset / 2];
        stop(outcome::fault, 0, "read of " + std::to_string(size) + " bytes at unmapped " + hex(address));
        return 0;
    }
    const uint64_t* image = p.image->data();
    switch (size) {
    case 1: return bus_read8(image, p.offset);
    case 2: return bus_read16(image, p.offset);
    default: return bus_read32(image, p.offset);
    }
}

void sh3_machine::write_bytes(uint32_t address, int size, uint32_t value)
{
    address &= ~static_cast<uint32_t>(size - 1);
    if (address == SERVICE_PORT && size == 4) {
        service_call();
        return;
    }
    // ROM ignores writes, as the board's does.
    if (address - RAM_BASE >= RAM_SIZE || size > int(RAM_BASE + RAM_SIZE - address)) {
        if (address >= ROM_SIZE)
            stop(outcome::fault, 0, "write of " + std::to_string(size) + " bytes at unmapped " + hex(address));
        return;
    }
    const uint32_t offset = address - RAM_BASE;
    switch (size) {
    case 1: bus_write8(ram_.data(), offset, static_cast<uint8_t>(value)); break;
    case 2: bus_write16(ram_.data(), offset, static_cast<uint16_t>(value)); break;
    default: bus_write32(ram_.data(), offset, value); break;
    }
    // A store into translated code drops the translations that cover it.
    if (recompiler_) {
        const uint8_t* codemap = recompiler_->codemap.data();
        for (int h = 0; h < size; h += 2) {
            if (codemap[(offset + h) >> 1]) {
                recompiler_->on_code_write(address, static_cast<uint32_t>(size));
                break;
            }
        }
    }
}

uint8_t sh3_machine::read8(void* u, uint32_t a) { return uint8_t(static_cast<sh3_machine*>(u)->read_bytes(a, 1)); }
// Fetches and word reads from RAM take the short way, one host load.
uint16_t sh3_machine::read16(void* u, uint32_t a)
{
    sh3_machine& m = *static_cast<sh3_machine*>(u);
    const uint32_t offset = (a & ~1u) - RAM_BASE;
    if (offset < RAM_SIZE)
        return bus_read16(m.ram_.data(), offset);
    return uint16_t(m.read_bytes(a, 2));
}
uint32_t sh3_machine::read32(void* u, uint32_t a)
{
    sh3_machine& m = *static_cast<sh3_machine*>(u);
    const uint32_t offset = (a & ~3u) - RAM_BASE;
    if (offset < RAM_SIZE)
        return bus_read32(m.ram_.data(), offset);
    return m.read_bytes(a, 4);
}
uint64_t sh3_machine::read64(void* u, uint32_t a) { return uint64_t(read32(u, a)) << 32 | read32(u, a + 4); }
void sh3_machine::write8(void* u, uint32_t a, uint8_t v) { static_cast<sh3_machine*>(u)->write_bytes(a, 1, v); }
void sh3_machine::write16(void* u, uint32_t a, uint16_t v) { static_cast<sh3_machine*>(u)->write_bytes(a, 2, v); }
void sh3_machine::write32(void* u, uint32_t a, uint32_t v) { static_cast<sh3_machine*>(u)->write_bytes(a, 4, v); }
void sh3_machine::write64(void* u, uint32_t a, uint64_t v)
{
    write32(u, a, uint32_t(v >> 32));
    write32(u, a + 4, uint32_t(v));
}

void sh3_machine::default_output(void*, int fd, const uint8_t* data, uint32_t size)
{
    std::fflush(fd == 1 ? stdout : stderr);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<uint32_t>(n);
    }
}

// Runs in the trap handler (bank 1): the program's registers are bank 0's
// R0-R7 and R8-R15; the result goes to its R0, which RTE brings back.
void sh3_machine::service_call()
{
    S_& s = *cpu_->state;
    const uint32_t trap = cpu_->upper[TRA_INDEX] >> 2;
    if (trap != SYSCALL_TRAP) {
        stop(outcome::fault, 0, "unsupported trapa #" + std::to_string(trap));
        return;
    }
    if (s.m_ssr & SH3_SR_RB) {
        stop(outcome::fault, 0, "system call from register bank 1");
        return;
    }
    uint32_t* program = s.m_rbnk[0];
    int32_t result;
    switch (program[3]) {
    case SYS_EXIT: stop(outcome::exited, static_cast<int>(program[4] & 0xFF), ""); return;
    case SYS_WRITE: {
        const uint32_t fd = program[4], buffer = program[5], length = program[6];
        const span data = locate(buffer & 0x1FFFFFFF, length);
        if (fd != 1 && fd != 2)
            result = -E_BADF;
        else if (!data.image)
            result = -E_FAULT;
        else {
            std::vector<uint8_t> bytes(length);
            for (uint32_t i = 0; i < length; i++)
                bytes[i] = bus_read8(data.image->data(), data.offset + i);
            output_(output_user_, static_cast<int>(fd), bytes.data(), length);
            result = static_cast<int32_t>(length);
        }
        break;
    }
    default: result = -E_NOSYS; break;
    }
    program[0] = static_cast<uint32_t>(result);
}

void sh3_machine::stop(outcome how, int exit_code, std::string message)
{
    if (stopped_)
        return;
    stopped_ = true;
    result_ = {how, exit_code, std::move(message)};
    if (how == outcome::fault)
        result_.message += " (pc " + hex(cpu_->state->m_ppc) + ")";
    // The run loop returns after this instruction; the cut-off rest of the
    // slice is not counted as executed.
    cycles_cut_ += static_cast<uint64_t>(std::max(cpu_->state->icount, 0));
    cpu_->state->icount = 0;
}

// The recompiler's tables cost nothing until touched, so it is made at once
// and its view of the code samples where the cycles go from the first slice;
// the lookup hook, which costs every interpreted instruction, comes later
// (NATIVE_START_CYCLES). Nothing is translated yet: the entry is queued as a
// miss on its first lookup and translated once it pays, like any other code.
void sh3_machine::enable_native(const run_options& options)
{
    recompiler_ = std::make_unique<sh3_recompiler>();
    recompiler_->options = options;
    // No idle-loop word here: a watched address of 0 lies outside RAM.
    recompiler_->attach_memory({rom_.data(), ROM_SIZE, ram_.data(), RAM_BASE, RAM_SIZE, 0});
    // The CPU would only wait for a background compile: translate on this thread.
    recompiler_->async_compile = 0;
}

void sh3_machine::start_native_lookup()
{
    native_started_ = true;
    cpu_->lookup_hook = recomp_native_lookup;
    cpu_->lookup_context = recompiler_.get();
}

// Between slices: once the misses are worth it, translates them and installs
// the unit at once (the compile runs on this thread, so the second call finds
// it done). A compile failure leaves the rest of the run to the interpreter.
void sh3_machine::translate_reached_code()
{
    if (!cpu_->lookup_hook || !recompiler_->pending_work())
        return;
    if (!recompiler_->job && payable_cycles_ < PAYBACK_CYCLES_PER_MISS * recompiler_->miss_queue.size())
        return;
    payable_cycles_ = 0;
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    const bool ok = recompiler_->translate_misses(error) && (!recompiler_->job || recompiler_->translate_misses(error));
    translate_ms_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ok)
        return;
    cpu_->lookup_hook = nullptr;
    std::fprintf(stderr, "sh3run: recompiler stopped (%s); continuing on the interpreter\n", error.c_str());
}

sh3_machine::result sh3_machine::run(uint64_t max_insns)
{
    S_& s = *cpu_->state;
    while (!stopped_) {
        int32_t budget = SLICE;
        if (max_insns) {
            const uint64_t done = instructions() + cpu_->native_cycles;
            if (done >= max_insns) {
                stop(outcome::instruction_limit, 0, "");
                break;
            }
            if (max_insns - done < uint64_t(budget))
                budget = static_cast<int32_t>(max_insns - done);
        }
        s.icount = budget;
        const uint64_t interpreted_before = cpu_->interp_cycles;
        sh3_execute(*cpu_);
        if (!recompiler_)
            continue;
        // Where the slice ended samples where its interpreted cycles went:
        // cycles spent in code that stays interpreted pay for no translation.
        if (!recompiler_->left_to_interpreter(s.pc & SH3_AREA_MASK))
            payable_cycles_ += cpu_->interp_cycles - interpreted_before;
        if (!native_started_ && cpu_->interp_cycles >= NATIVE_START_CYCLES)
            start_native_lookup();
        translate_reached_code();
    }
    return result_;
}

uint64_t sh3_machine::instructions() const { return cpu_->interp_insns; }
uint64_t sh3_machine::cycles() const { return cpu_->interp_cycles + cpu_->native_cycles - cycles_cut_; }
double sh3_machine::native_share() const
{
    const uint64_t all = cpu_->interp_cycles + cpu_->native_cycles;
    return all ? static_cast<double>(cpu_->native_cycles) / static_cast<double>(all) : 0.0;
}
