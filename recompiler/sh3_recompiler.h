// The SH-3 recompiler object: the lookup hook's directory of native entries
// (one slot per halfword of ROM and RAM), the miss queue, the code map that
// the board's RAM writes test, the installed modules and the one compile job
// in flight. Code generation and compilation go through a back end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/run_options.h"
#include "core/zero_memory.h"
#include "sh3/sh3_core.h"
#include "recompiler/recomp_decode.h"

struct TCCState;
class sh3_recompiler;

inline constexpr uint32_t RECOMP_ADDRESS_MASK = 0x1FFFFFFF;
// A batch of translate_misses / translate_list holds at most this many start addresses.
inline constexpr size_t RECOMP_BATCH_LIMIT = 2000;
// No new path starts once a trace holds this many records...
inline constexpr size_t RECOMP_TRACE_SOFT_LIMIT = 24000;
// ...and a path running on ends here (zeroed RAM or padded ROM would go on for ever).
inline constexpr size_t RECOMP_TRACE_HARD_LIMIT = 32768;
// Past either bound translate_misses drops every translation and starts over.
inline constexpr size_t RECOMP_MODULE_LIMIT = 4096;
inline constexpr size_t RECOMP_ENTRY_LIMIT = 4u << 20;
// A RAM halfword whose code was rewritten under a translation this many times
// stays on the interpreter until the translations are dropped (see
// sh3_recompiler::keeps_changing).
inline constexpr uint8_t RECOMP_REWRITE_LIMIT = 4;
// The error text when memory runs out while translating.
inline constexpr const char* RECOMP_OUT_OF_MEMORY = "out of memory";

// Directory entry; the generated prelude declares the same struct.
struct E_ {
    uint32_t vaddr;   // full virtual address; 1 once invalidated (no even pc matches)
    uint32_t module;  // module number
    uint32_t index;   // label index in its module (position among the unit's records)
};

// The context shared with every module; the generated prelude declares the same struct.
struct C_ {
    const uint8_t* rom;
    uint8_t* ram;
    const uint8_t* codemap;
    const uint32_t* dir;
    const E_* ents;
    volatile int32_t exit_req;  // set by code writes: running native code returns at its next check
};

// The generated prelude relies on these layouts.
static_assert(sizeof(E_) == 12 && offsetof(E_, index) == 8);
static_assert(offsetof(C_, dir) == 24 && offsetof(C_, ents) == 32 && offsetof(C_, exit_req) == 40);

// One traced instruction.
struct recomp_insn {
    uint32_t addr = 0;  // virtual address as reached, never masked
    uint16_t opcode = 0;
    uint16_t slot_opcode = 0;  // delay-slot word for kinds 2 and 3, else 0
    uint32_t kind = 0;         // control-flow class
    uint8_t conditional = 0;
    uint8_t call = 0;
    int32_t disp = 0;  // branch displacement in instructions
};

using recomp_setup_fn = void (*)(C_* context, uint32_t module_number);

struct recomp_module {
    TCCState* tcc = nullptr;        // owned; null once released
    sh3_native_entry m = nullptr;   // null once released
    std::vector<uint32_t> addrs;    // every record's address, and after a slotted record its slot
    std::vector<uint16_t> opcodes;  // in step with addrs
    uint8_t valid = 0;
    // Lowest and highest physical RAM address in addrs (lo > hi when none): lets a
    // code write skip modules that cannot cover it.
    uint32_t ram_lo = UINT32_MAX;
    uint32_t ram_hi = 0;
};

struct recomp_job {
    std::vector<recomp_insn> records;
    std::vector<uint32_t> batch;  // the addresses the unit was traced from
    std::string c_text;
    TCCState* tcc = nullptr;  // never deleted here: handed to a module or deleted by its owner
    sh3_native_entry m = nullptr;
    recomp_setup_fn setup = nullptr;
    std::string error;  // empty = success
    double compile_ms = 0;
};

// What the board hands over at every boot: ROM and RAM images in the
// bus-word layout (core/bus_word.h), which generated code reads directly.
struct recomp_memory_desc {
    const uint64_t* rom_words = nullptr;
    uint32_t rom_size = 0;
    uint64_t* ram_words = nullptr;
    uint32_t ram_base = 0;
    uint32_t ram_size = 0;
    uint32_t watched_addr = 0;
};

// Turns traced records into native code.
struct recomp_backend {
    // Writes the C text of one unit for the sorted records (main thread).
    void (*write_unit)(sh3_recompiler& rec, const std::vector<recomp_insn>& records, std::string& text);
    // Compiles job.c_text: fills tcc, m, setup and compile_ms, or error. Runs on
    // the compile thread, or on the main thread at boot; touches only the job.
    void (*compile)(recomp_job& job);
};

// C text from the template table, compiled in memory by TinyCC.
extern const recomp_backend recomp_native_backend;

class sh3_recompiler {
public:
    sh3_recompiler();
    ~sh3_recompiler();
    sh3_recompiler(const sh3_recompiler&) = delete;
    sh3_recompiler& operator=(const sh3_recompiler&) = delete;

    void attach_memory(const recomp_memory_desc& desc);
    bool translate_list(const std::vector<uint32_t>& addresses, std::string& error);
    bool translate_now(const std::vector<uint32_t>& batch, std::string& error);
    // Asked before nearly every instruction: inline, with the miss path out of line.
    sh3_native_entry find_native(uint32_t pc, int32_t* label)
    {
        ctx.exit_req = 0;
        if (pc & 1)
            return nullptr;
        const uint32_t p = pc & RECOMP_ADDRESS_MASK;
        if (!in_code_space(p))
            return nullptr;
        const uint32_t index = halfword_index(p);
        const uint32_t e = dir[index];
        if (e != 0 && ents[e].vaddr == pc) {
            *label = static_cast<int32_t>(ents[e].index);
            return modules[ents[e].module].m;
        }
        // A marked halfword (queued or untranslatable) is the common miss: no call.
        if (miss_marks[index] != 0)
            return nullptr;
        queue_miss(pc, index);
        return nullptr;
    }
    bool translate_misses(std::string& error);
    bool install_module(recomp_job& job);
    void invalidate_module(uint32_t module_number);
    void on_code_write(uint32_t address, uint32_t size);
    void revalidate_modules();
    void flush_translations();
    // Misses queued or a job in flight: translate_misses has work.
    bool pending_work() const { return !miss_queue.empty() || job != nullptr; }

    bool generate_module(const std::vector<uint32_t>& batch, recomp_job& job);
    // The sorted instruction records reachable from the batch.
    std::vector<recomp_insn> trace(const std::vector<uint32_t>& batch);

    bool in_code_space(uint32_t physical) const { return in_rom(physical) || in_ram(physical); }
    bool in_rom(uint32_t physical) const { return physical < rom_size; }
    bool in_ram(uint32_t physical) const { return physical - ram_base < ram_size; }
    // Index into dir and miss_marks of a physical address in ROM or RAM.
    uint32_t halfword_index(uint32_t physical) const
    {
        return in_rom(physical) ? physical >> 1 : (rom_size + (physical - ram_base)) >> 1;
    }
    // The instruction word at a physical address in ROM or RAM.
    uint16_t read_opcode(uint32_t physical) const;
    // The unrolled division (DIV1 steps two instructions apart, each after
    // the shift that feeds it) is left to the interpreter: the DIV1 text
    // compiles to over a kilobyte of code, so a run of them is straight-line
    // code beyond the instruction cache, slower than interpreting it. A single
    // DIV1 among other code is translated. The trace ends its paths there.
    bool in_division_run(uint32_t physical) const;
    // Code that stays on the interpreter: marked untranslatable, an unrolled
    // division, or code that keeps changing.
    bool left_to_interpreter(uint32_t physical) const;
    // Code the program keeps rewriting, such as an instruction whose
    // immediate it patches every frame, is left to the interpreter: a RAM
    // halfword that was rewritten under a translation RECOMP_REWRITE_LIMIT
    // times (a code write dropped a module covering it, or a unit was
    // rejected at install because it had changed). Translated, it would take
    // the unit holding it along at every rewrite, and the code around it
    // would be compiled again and again without ever running natively. The
    // trace ends its paths there, so the rest of the unit installs and stays.
    bool keeps_changing(uint32_t physical) const
    {
        return in_ram(physical) && rewrites[(physical - ram_base) >> 1] >= RECOMP_REWRITE_LIMIT;
    }

    uint8_t async_compile = 1;  // 0: translate_misses compiles on the calling thread
    run_options options;        // set by the owner at set-up: recomp_debug, recomp_dump
    recomp_job* job = nullptr;  // owned; the unit compiling or compiled, not yet collected
    std::thread compile_thread;
    std::atomic<uint8_t> job_done{0};
    uint32_t generated_count = 0;  // never reset
    uint32_t discarded_count = 0;  // units rejected at install; never reset
    const uint64_t* rom_words = nullptr;
    uint32_t rom_size = 0;
    uint64_t* ram_words = nullptr;
    uint32_t ram_base = 0;
    uint32_t ram_size = 0;
    uint32_t watched_addr = 0;
    C_ ctx{};
    // The halfword tables are large and mostly untouched: they cost only the pages in use,
    // and a flush re-zeroes them in place.
    zero_table<uint32_t> dir;
    std::vector<E_> ents;
    zero_table<uint8_t> codemap;     // one count per RAM halfword, saturating at 255, + 4 spare
    zero_table<uint8_t> miss_marks;  // 0 none, 1 untranslatable start, 2 queued miss
    zero_table<uint8_t> rewrites;    // per RAM halfword: rewrites under a translation, up to the limit
    std::vector<recomp_module> modules;
    std::vector<uint32_t> miss_queue;
    std::vector<uint32_t> batch_history;  // batch addresses of every installed module
    uint32_t translated_insns = 0;
    uint32_t installed_modules = 0;
    uint32_t invalidations = 0;
    double compile_ms_total = 0;
    uint64_t c_text_bytes = 0;

    const recomp_backend* backend = &recomp_native_backend;  // none: nothing is generated

private:
    bool growth_flush_logged = false;
    // A first miss at pc: marks its halfword queued and queues it.
    void queue_miss(uint32_t pc, uint32_t index);
    void release_invalidated_code();
    bool collect_job(std::string& error);
    bool start_job(const std::vector<uint32_t>& batch, std::string& error);
    void covered_halfword_added(uint32_t physical);
    void covered_halfword_removed(uint32_t physical);
    bool covers(const recomp_module& module, uint32_t physical) const;
    void count_rewrite(uint32_t physical);
    bool is_division_step(uint32_t physical) const;
};

// The recompiler made last; generated code's code-write callback reaches it here.
extern sh3_recompiler* recomp_current;
