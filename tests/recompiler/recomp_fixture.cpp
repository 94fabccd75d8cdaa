/*
 * Generates and compiles units without a C compiler: the text is one line with the record count, a
 * compile hands back host functions, and the shared host_backend can make either step fail and the
 * compile wait.
 */
#include "tests/recompiler/recomp_fixture.h"

#include <new>
#include <thread>

host_backend_state host_backend;

void host_entry(void*, S_*, int32_t) {}

namespace {

void host_setup(C_* context, uint32_t module_number)
{
    host_backend.setup_context = context;
    host_backend.setup_numbers.push_back(module_number);
}

void host_write_unit(sh3_recompiler&, const std::vector<recomp_insn>& records, std::string& text)
{
    if (host_backend.out_of_memory)
        throw std::bad_alloc();
    text = "unit of " + std::to_string(records.size()) + " records\n";
}

void host_compile(recomp_job& job)
{
    while (host_backend.hold.load())
        std::this_thread::yield();
    // The text stays set, so later compiles fail too until it is cleared.
    if (!host_backend.next_error.empty()) {
        job.error = host_backend.next_error;
        return;
    }
    job.m = host_entry;
    job.setup = host_setup;
    job.compile_ms = 1.5;
}

}  // namespace

const recomp_backend host_recomp_backend = {host_write_unit, host_compile};
