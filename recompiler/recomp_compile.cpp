/*
 * Turns a job's C text into callable code in memory: creates a TinyCC state, binds the callback
 * symbols, compiles, relocates and looks up the two entry points. These steps run in order through
 * one tcc_session, and the first that runs short of memory ends the job with RECOMP_OUT_OF_MEMORY.
 * TinyCC's messages gather in a stack buffer and reach the job only when compiling or linking
 * fails.
 */
#include "recompiler/recomp_compile.h"

#include <libtcc.h>

#include <chrono>
#include <cstring>
#include <new>
#include <type_traits>

#include "recompiler/recomp_callbacks.h"
#include "recompiler/recomp_tcc_guard.h"

namespace {

// TinyCC 0.9.27 takes a memory argument; later releases allocate themselves.
int relocate(TCCState* state)
{
#ifdef TCC_RELOCATE_AUTO
    return tcc_relocate(state, TCC_RELOCATE_AUTO);
#else
    return tcc_relocate(state);
#endif
}

// Makes TinyCC calls and tells whether memory lasted through them: false when
// TinyCC was stopped part way or its allocations needed the reserve.
class tcc_session {
public:
    // The count is taken at construction, so reserve grants made during an earlier compile do not
    // fail this one.
    tcc_session() : grants(recomp_tcc_reserve_grants()) {}

    template <class Calls>
    bool run(Calls&& calls)
    {
        using body_type = std::remove_reference_t<Calls>;
        const auto body = [](void* context) { (*static_cast<body_type*>(context))(); };
        void* context = const_cast<void*>(static_cast<const void*>(&calls));
        return recomp_tcc_run(body, context) && recomp_tcc_reserve_grants() == grants;
    }

private:
    uint64_t grants;
};

// A TinyCC stopped part way may hold its state in any shape: it is left
// alone. Otherwise deleting the state gives back what it took from the reserve.
void fail_out_of_memory(recomp_job& job, TCCState* state)
{
    if (state && !recomp_tcc_given_up())
        tcc_delete(state);
    job.error = RECOMP_OUT_OF_MEMORY;
}

}  // namespace

void recomp_tcc_error(void* collector, const char* message) noexcept
{
    auto& messages = *static_cast<recomp_tcc_messages*>(collector);
    if (messages.size >= recomp_tcc_messages::LIMIT)
        return;
    // A message starting at size 1999 and cut to 2047 bytes puts its line feed at 4046 and the
    // terminator at 4047, inside the 4049 bytes.
    const size_t length = strnlen(message, recomp_tcc_messages::MESSAGE_MAX);
    std::memcpy(messages.text + messages.size, message, length);
    messages.size += length;
    messages.text[messages.size++] = '\n';
    messages.text[messages.size] = '\0';
}

void recomp_compile_job(recomp_job& job) noexcept
{
    const auto start = std::chrono::steady_clock::now();
    if (recomp_tcc_given_up()) {
        job.error = RECOMP_OUT_OF_MEMORY;
        return;
    }
    recomp_tcc_make_reserve(RECOMP_TCC_RESERVE_BYTES);
    tcc_session tcc;
    TCCState* state = nullptr;
    // The state may be set though run says false, when tcc_new finished on the reserve; it is
    // deleted then.
    if (!tcc.run([&] { state = tcc_new(); }))
        return fail_out_of_memory(job, state);
    if (!state) {
        job.error = "TinyCC could not start";
        return;
    }
    recomp_tcc_messages messages;
    const bool set_up = tcc.run([&] {
        tcc_set_error_func(state, &messages, recomp_tcc_error);
        // Must precede tcc_set_output_type, which adds TinyCC's standard include paths unless
        // -nostdinc is already in force.
        tcc_set_options(state, "-nostdlib -nostdinc");
        tcc_set_output_type(state, TCC_OUTPUT_MEMORY);
        for (const recomp_callback_symbol& symbol : recomp_callback_symbols)
            tcc_add_symbol(state, symbol.name, symbol.address);
    });
    if (!set_up)
        return fail_out_of_memory(job, state);
    int result = 0;
    if (!tcc.run([&] { result = tcc_compile_string(state, job.c_text.c_str()); }))
        return fail_out_of_memory(job, state);
    void* m = nullptr;
    void* setup = nullptr;
    const auto link = [&] {
        result = relocate(state);
        if (result < 0)
            return;
        m = tcc_get_symbol(state, "m");
        setup = tcc_get_symbol(state, "setup");
    };
    if (result >= 0 && !tcc.run(link))
        return fail_out_of_memory(job, state);
    if (result < 0 || !m || !setup) {
        // The messages lie outside the state, so they can still be copied after it is deleted.
        tcc_delete(state);
        try {
            job.error = result < 0 ? "TinyCC: " + std::string(messages.text, messages.size) : "TinyCC: no entry symbol";
        } catch (const std::bad_alloc&) {
            job.error = RECOMP_OUT_OF_MEMORY;
        }
        return;
    }
    // The job takes over the state, which owns the memory that m and setup point into: deleting it
    // invalidates both.
    job.tcc = state;
    job.m = reinterpret_cast<sh3_native_entry>(m);
    job.setup = reinterpret_cast<recomp_setup_fn>(setup);
    // Swapping with an empty string frees the text's buffer, which clear() would keep.
    std::string().swap(job.c_text);
    job.compile_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
