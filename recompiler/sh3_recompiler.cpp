/*
 * Manages translated code from the first miss until it is dropped. Misses are queued, and repeated
 * calls of translate_misses turn them into a compile job, normally on a second thread, and install
 * the result on a later call. Installed code is found through dir and ents, while codemap counts
 * the modules covering each RAM halfword so that stores into code are noticed. Such a store
 * invalidates the modules at once, but their memory is freed only in a later translate_misses or a
 * flush. Generated code reaches the tables through ctx, whose pointers must be renewed whenever a
 * table moves.
 */
#include "recompiler/sh3_recompiler.h"

#include <libtcc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <system_error>

#include "core/bus_word.h"

sh3_recompiler* recomp_current = nullptr;

namespace {

// Clears the caller's pointer as well, so a second call on the same handle does nothing.
void delete_tcc(TCCState*& state)
{
    if (state)
        tcc_delete(state);
    state = nullptr;
}

// Grows capacity geometrically so that repeated installs stay linear.
template <class Vector>
void reserve_more(Vector& v, size_t extra)
{
    // With size and capacity both 100, one more element reserves 200. Calling this before an
    // install lets the later insertions run without allocating.
    const size_t need = v.size() + extra;
    if (v.capacity() < need)
        v.reserve(std::max(need, v.capacity() * 2));
}

void recomp_compile_thread(sh3_recompiler* rec, recomp_job* job)
{
    rec->backend->compile(*job);
    // Set last, because the other thread takes a nonzero flag to mean that the job is complete.
    rec->job_done.exchange(1);
}

}  // namespace

sh3_recompiler::sh3_recompiler() { recomp_current = this; }

sh3_recompiler::~sh3_recompiler()
{
    // The thread works on the job and the backend, so it must end before anything is freed.
    if (compile_thread.joinable())
        compile_thread.join();
    if (job)
        delete_tcc(job->tcc);
    delete job;
    for (recomp_module& module : modules)
        delete_tcc(module.tcc);
    // A newer instance may have taken the pointer over, in which case it is left alone.
    if (recomp_current == this)
        recomp_current = nullptr;
}

// Any address outside ROM is taken as RAM without a check, so callers must make sure that it lies
// in one of the two.
uint16_t sh3_recompiler::read_opcode(uint32_t physical) const
{
    const bool rom = in_rom(physical);
    const uint32_t offset = rom ? physical : physical - ram_base;
    return bus_read16(rom ? static_cast<const void*>(rom_words) : ram_words, offset);
}

void sh3_recompiler::attach_memory(const recomp_memory_desc& desc)
{
    // Existing units have the old buffer addresses and sizes baked in, so they go before the
    // layout changes. The flush also ends a running compile.
    flush_translations();
    rom_words = desc.rom_words;
    rom_size = desc.rom_size;
    ram_words = desc.ram_words;
    ram_base = desc.ram_base;
    ram_size = desc.ram_size;
    watched_addr = desc.watched_addr;
    const size_t halfwords = (size_t{rom_size} + ram_size) / 2;
    dir.reset(halfwords);
    miss_marks.reset(halfwords);
    codemap.reset(ram_size / 2 + 4);
    rewrites.reset(ram_size / 2);
    // Entry 0 is a placeholder, which lets 0 in dir mean that there is no translation.
    ents.assign(1, E_{});
    ctx.rom = reinterpret_cast<const uint8_t*>(rom_words);
    ctx.ram = reinterpret_cast<uint8_t*>(ram_words);
    ctx.codemap = codemap.data();
    ctx.dir = dir.data();
    ctx.ents = ents.data();
    ctx.exit_req = 0;
}

void sh3_recompiler::queue_miss(uint32_t pc, uint32_t index)
{
    // Mark 2 means waiting in the queue, while mark 1, set by tracing, means left to the
    // interpreter.
    miss_marks[index] = 2;
    miss_queue.push_back(pc);
}

bool sh3_recompiler::translate_list(const std::vector<uint32_t>& addresses, std::string& error)
{
    for (size_t start = 0; start < addresses.size(); start += RECOMP_BATCH_LIMIT) {
        const size_t end = std::min(addresses.size(), start + RECOMP_BATCH_LIMIT);
        // Stops at the first error; batches installed before it remain in use.
        if (!translate_now(std::vector<uint32_t>(addresses.begin() + start, addresses.begin() + end), error))
            return false;
    }
    return true;
}

bool sh3_recompiler::translate_now(const std::vector<uint32_t>& batch, std::string& error)
{
    recomp_job local;
    // A batch that yields nothing to translate is not an error.
    if (!generate_module(batch, local))
        return true;
    backend->compile(local);
    if (!local.error.empty()) {
        error = local.error;
        return false;
    }
    // The result is ignored on purpose: a unit discarded as stale is no error either.
    install_module(local);
    return true;
}

bool sh3_recompiler::translate_misses(std::string& error)
{
    // Each call moves the work on by one stage and doesn't wait for a running compile. It must not
    // be called from inside generated code, because it can free modules.
    try {
        if (job && !job_done.load())
            return true;
        // Directory and entries only grow between flushes; past the bound start over.
        if (modules.size() >= RECOMP_MODULE_LIMIT || ents.size() >= RECOMP_ENTRY_LIMIT) {
            if (!growth_flush_logged)
                std::fprintf(stderr, "SH-3 recompiler: %zu modules, %zu entries; dropping all translations\n",
                             modules.size(), ents.size());
            growth_flush_logged = true;
            // The flush empties the miss queue too, so addresses still in use have to miss again.
            flush_translations();
            return true;
        }
        // There is room for one job only, so the finished one is installed before another starts.
        if (job && !collect_job(error))
            return false;
        release_invalidated_code();
        if (miss_queue.empty())
            return true;
        std::vector<uint32_t> batch;
        batch.swap(miss_queue);
        if (options.recomp_debug) {
            std::fprintf(stderr, "translate %zu misses:", batch.size());
            for (size_t i = 0; i < batch.size() && i < 8; ++i)
                std::fprintf(stderr, " %08X", batch[i]);
            std::fprintf(stderr, "\n");
        }
        for (uint32_t a : batch) {
            const uint32_t p = a & RECOMP_ADDRESS_MASK;
            if (!in_code_space(p))
                continue;
            uint8_t& mark = miss_marks[halfword_index(p)];
            // Lets the address be queued again if it still misses later. Mark 1 is kept.
            if (mark == 2)
                mark = 0;
        }
        if (batch.size() > RECOMP_BATCH_LIMIT) {
            // The surplus waits in the queue for a later call.
            miss_queue.assign(batch.begin() + RECOMP_BATCH_LIMIT, batch.end());
            batch.resize(RECOMP_BATCH_LIMIT);
        }
        return start_job(batch, error);
    } catch (const std::bad_alloc&) {
        error = RECOMP_OUT_OF_MEMORY;
        return false;
    }
}

bool sh3_recompiler::collect_job(std::string& error)
{
    if (compile_thread.joinable())
        compile_thread.join();
    std::unique_ptr<recomp_job> done(job);
    // Cleared before the error test, so that a failed job is not collected a second time.
    job = nullptr;
    job_done = 0;
    if (!done->error.empty()) {
        error = done->error;
        return false;
    }
    install_module(*done);
    return true;
}

bool sh3_recompiler::start_job(const std::vector<uint32_t>& batch, std::string& error)
{
    auto fresh = std::make_unique<recomp_job>();
    if (!generate_module(batch, *fresh))
        return true;
    // Reset before the thread starts; a later reset could wipe out the thread's own completion
    // signal.
    job_done = 0;
    if (!async_compile) {
        backend->compile(*fresh);
        // Even when compiled in place, the job is left for the next translate_misses to install,
        // just as with a thread.
        job = fresh.release();
        job_done = 1;
        return true;
    }
    try {
        // The thread gets a plain pointer while fresh keeps ownership, so the job is freed if the
        // thread can't be started.
        compile_thread = std::thread(recomp_compile_thread, this, fresh.get());
    } catch (const std::system_error& e) {
        // The system refuses a thread for want of memory for its stack or
        // of threads; the log says which kind of failure it was.
        const bool resources = e.code() == std::errc::resource_unavailable_try_again;
        error = std::string("could not start the compile thread: ")
                + (resources ? "not enough memory or threads" : e.code().message());
        return false;
    }
    job = fresh.release();
    return true;
}

void sh3_recompiler::release_invalidated_code()
{
    // The emptied modules stay in the list, because entries refer to modules by their position.
    for (recomp_module& module : modules) {
        if (module.valid || !module.m)
            continue;
        delete_tcc(module.tcc);
        module.m = nullptr;
        module.addrs = {};
        module.opcodes = {};
    }
}

bool sh3_recompiler::install_module(recomp_job& j)
{
    // Every record is checked, so that each halfword that changed while the
    // unit compiled counts as rewritten.
    bool stale = false;
    // Compares memory with the opcode that was compiled. A halfword that differs also counts as
    // rewritten.
    auto changed = [&](uint32_t p, uint16_t opcode) {
        if (in_code_space(p) && read_opcode(p) == opcode)
            return false;
        count_rewrite(p);
        return true;
    };
    for (const recomp_insn& r : j.records) {
        const uint32_t p = r.addr & RECOMP_ADDRESS_MASK;
        if (changed(p, r.opcode))
            stale = true;
        if (recomp_kind_has_slot(r.kind) && changed(p + 2, r.slot_opcode))
            stale = true;
        const uint32_t e = in_code_space(p) ? dir[halfword_index(p)] : 0;
        if (e != 0 && ents[e].vaddr == r.addr)
            stale = true;  // already installed
    }
    if (stale) {
        // The records were compiled into one function, so a single stale record discards the whole
        // unit.
        delete_tcc(j.tcc);
        ++discarded_count;
        return false;
    }

    // Every allocation first, so that a failure leaves the tables untouched.
    const uint32_t n = static_cast<uint32_t>(modules.size());
    recomp_module module;
    try {
        // A record covers at most two halfwords, its own and its slot.
        module.addrs.reserve(j.records.size() * 2);
        module.opcodes.reserve(j.records.size() * 2);
        reserve_more(ents, j.records.size());
        reserve_more(modules, 1);
        reserve_more(batch_history, j.batch.size());
    } catch (const std::bad_alloc&) {
        delete_tcc(j.tcc);
        throw;
    }

    j.setup(&ctx, n);
    compile_ms_total += j.compile_ms;
    module.tcc = j.tcc;
    // Ownership passes to the module, so cleaning up the job can't free code in use.
    j.tcc = nullptr;
    module.m = j.m;
    module.valid = 1;
    // Keeps addresses and opcodes in parallel for revalidate_modules. RAM halfwords also enter the
    // code map and widen the range that covers tests first.
    auto cover = [&](uint32_t addr, uint16_t opcode) {
        module.addrs.push_back(addr);
        module.opcodes.push_back(opcode);
        const uint32_t p = addr & RECOMP_ADDRESS_MASK;
        if (!in_ram(p))
            return;
        covered_halfword_added(p);
        module.ram_lo = std::min(module.ram_lo, p);
        module.ram_hi = std::max(module.ram_hi, p);
    };
    for (uint32_t i = 0; i < j.records.size(); ++i) {
        const recomp_insn& r = j.records[i];
        ents.push_back(E_{r.addr, n, i});
        dir[halfword_index(r.addr & RECOMP_ADDRESS_MASK)] = static_cast<uint32_t>(ents.size() - 1);
        cover(r.addr, r.opcode);
        if (recomp_kind_has_slot(r.kind))
            cover(r.addr + 2, r.slot_opcode);
    }
    ctx.dir = dir.data();
    // Reserving may have moved the entries, and generated code would otherwise read the old
    // buffer.
    ctx.ents = ents.data();
    modules.push_back(std::move(module));
    translated_insns += static_cast<uint32_t>(j.records.size());
    installed_modules += 1;
    batch_history.insert(batch_history.end(), j.batch.begin(), j.batch.end());
    return true;
}

// A code-map count saturates at 255 and then stays until the next flush, so
// that writes into code covered by many modules are never missed.
void sh3_recompiler::covered_halfword_added(uint32_t physical)
{
    uint8_t& count = codemap[(physical - ram_base) >> 1];
    if (count < 255)
        ++count;
}

void sh3_recompiler::covered_halfword_removed(uint32_t physical)
{
    uint8_t& count = codemap[(physical - ram_base) >> 1];
    // At 255 the true number is lost: with 300 modules added, counting down would reach 0 while 45
    // still covered the halfword.
    if (count != 0 && count != 255)
        --count;
}

void sh3_recompiler::invalidate_module(uint32_t module_number)
{
    if (module_number >= modules.size() || !modules[module_number].valid)
        return;
    recomp_module& module = modules[module_number];
    module.valid = 0;
    ++invalidations;
    for (uint32_t addr : module.addrs) {
        const uint32_t p = addr & RECOMP_ADDRESS_MASK;
        const uint32_t index = halfword_index(p);
        const uint32_t e = dir[index];
        // Another module may own the slot by now, and its translation must survive.
        if (e != 0 && ents[e].module == module_number) {
            dir[index] = 0;
            // Instruction addresses are even, so an entry with address 1 can't match. It is not
            // erased, since dir refers to entries by position.
            ents[e].vaddr = 1;
        }
        if (in_ram(p))
            covered_halfword_removed(p);
        // Gives the address a fresh start, so that the new contents can be traced.
        miss_marks[index] = 0;
    }
}

bool sh3_recompiler::covers(const recomp_module& module, uint32_t physical) const
{
    // A cheap test that spares most modules the linear search below.
    if (physical < module.ram_lo || physical > module.ram_hi)
        return false;
    for (uint32_t addr : module.addrs)
        if ((addr & RECOMP_ADDRESS_MASK) == physical)
            return true;
    return false;
}

void sh3_recompiler::count_rewrite(uint32_t physical)
{
    if (!in_ram(physical))
        return;
    uint8_t& count = rewrites[(physical - ram_base) >> 1];
    if (count < RECOMP_REWRITE_LIMIT)
        ++count;
}

void sh3_recompiler::on_code_write(uint32_t address, uint32_t size)
{
    // Rounds both ends to halfwords: 4 bytes at 0x0C000003 touch 0x0C000002, 0x0C000004 and
    // 0x0C000006.
    const uint32_t first = address & ~1u;
    const uint32_t last = (address + size - 1) & ~1u;
    // The second test catches a range that wraps past the top of the address space.
    if (size == 0 || last < first)
        return;
    bool invalidated = false;
    for (uint32_t h = first;; h += 2) {
        // The address is used unmasked, so it must be physical. A nonzero count may be a saturated
        // leftover, so the modules themselves are searched.
        if (in_ram(h) && codemap[(h - ram_base) >> 1] != 0) {
            bool dropped = false;
            for (uint32_t n = 0; n < modules.size(); ++n) {
                if (modules[n].valid && covers(modules[n], h)) {
                    invalidate_module(n);
                    dropped = true;
                }
            }
            // Counted once per halfword, however many modules were dropped for it.
            if (dropped)
                count_rewrite(h);
            invalidated = invalidated || dropped;
        }
        // Leaving on equality keeps the loop finite even if last is 0xFFFFFFFE, where h + 2 would
        // wrap to 0.
        if (h == last)
            break;
    }
    if (invalidated)
        ctx.exit_req = 1;
}

// Detects changes that were not reported through on_code_write by comparing every covered
// halfword, slots and ROM included. One difference is enough to drop a module.
void sh3_recompiler::revalidate_modules()
{
    for (uint32_t n = 0; n < modules.size(); ++n) {
        const recomp_module& module = modules[n];
        if (!module.valid)
            continue;
        for (size_t i = 0; i < module.addrs.size(); ++i) {
            const uint32_t p = module.addrs[i] & RECOMP_ADDRESS_MASK;
            if (read_opcode(p) != module.opcodes[i]) {
                invalidate_module(n);
                break;
            }
        }
    }
    ctx.exit_req = 1;
}

// Frees all generated code at once, so none of it may be running. A pending job is thrown away
// without being installed.
void sh3_recompiler::flush_translations()
{
    if (compile_thread.joinable())
        compile_thread.join();
    if (job)
        delete_tcc(job->tcc);
    delete job;
    job = nullptr;
    job_done = 0;
    for (recomp_module& module : modules)
        delete_tcc(module.tcc);
    modules.clear();
    dir.zero();
    miss_marks.zero();
    codemap.zero();
    rewrites.zero();
    ents.assign(1, E_{});
    // Renewed because the assignment may have moved the entries.
    ctx.ents = ents.data();
    miss_queue.clear();
    batch_history.clear();
    translated_insns = 0;
    installed_modules = 0;
    invalidations = 0;
    compile_ms_total = 0;
    c_text_bytes = 0;
}
