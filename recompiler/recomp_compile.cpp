#include "recompiler/recomp_compile.h"

#include <libtcc.h>

#include <chrono>

#include "recompiler/recomp_callbacks.h"

namespace {

constexpr size_t MESSAGE_LIMIT = 2000;

// TinyCC 0.9.27 takes a memory argument; later releases allocate themselves.
int relocate(TCCState* state)
{
#ifdef TCC_RELOCATE_AUTO
    return tcc_relocate(state, TCC_RELOCATE_AUTO);
#else
    return tcc_relocate(state);
#endif
}

}  // namespace

void recomp_tcc_error(void* collector, const char* message)
{
    std::string& text = *static_cast<std::string*>(collector);
    if (text.size() >= MESSAGE_LIMIT)
        return;
    text += message;
    text += '\n';
}

void recomp_compile_job(recomp_job& job)
{
    const auto start = std::chrono::steady_clock::now();
    TCCState* state = tcc_new();
    if (!state) {
        job.error = "TinyCC could not start";
        return;
    }
    std::string messages;
    tcc_set_error_func(state, &messages, recomp_tcc_error);
    tcc_set_options(state, "-nostdlib -nostdinc");
    tcc_set_output_type(state, TCC_OUTPUT_MEMORY);
    for (const recomp_callback_symbol& symbol : recomp_callback_symbols)
        tcc_add_symbol(state, symbol.name, symbol.address);
    if (tcc_compile_string(state, job.c_text.c_str()) < 0 || relocate(state) < 0) {
        job.error = "TinyCC: " + messages;
        tcc_delete(state);
        return;
    }
    void* m = tcc_get_symbol(state, "m");
    void* setup = tcc_get_symbol(state, "setup");
    if (!m || !setup) {
        job.error = "TinyCC: no entry symbol";
        tcc_delete(state);
        return;
    }
    job.tcc = state;
    job.m = reinterpret_cast<sh3_native_entry>(m);
    job.setup = reinterpret_cast<recomp_setup_fn>(setup);
    std::string().swap(job.c_text);
    job.compile_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
