// Keeps TinyCC from ending the process when memory runs out. TinyCC calls
// exit(1) when an allocation fails outside a compile, and its clean-up after
// a failure inside one is not safe, so the build renames its malloc, calloc,
// realloc, free and exit to the functions here (recompiler/CMakeLists.txt):
// - an allocation the system refuses is served from a reserve set aside
//   beforehand, so TinyCC never sees a failure and finishes the call; the
//   caller sees the reserve was needed and fails the compile, and deleting
//   that TinyCC state gives the reserve back whole;
// - when the reserve cannot serve it either, and when TinyCC calls exit,
//   control returns to the recomp_tcc_run that made the call, without running
//   any more of TinyCC. Its state is then left as it is (never deleted) and
//   TinyCC is not used again: recomp_tcc_given_up() is true for good.
// TinyCC is used by one thread at a time, which these functions rely on.
#pragma once

#include <cstddef>
#include <cstdint>

// Enough for TinyCC to compile the largest unit the trace makes from its
// first allocation on. Pages cost memory only once a compile touches them,
// and they are given back when the reserve empties.
inline constexpr size_t RECOMP_TCC_RESERVE_BYTES = size_t{128} << 20;

// Sets the reserve aside; the first call that succeeds decides its size for
// the whole process (0: no reserve), later calls change nothing. While the
// system refuses the memory, each call tries again.
void recomp_tcc_make_reserve(size_t bytes);

// The number of allocations the reserve has served so far: a change across
// TinyCC calls means that memory ran out during them.
uint64_t recomp_tcc_reserve_grants();

// Runs body(context), which calls TinyCC. False when TinyCC was stopped part
// way (see above).
bool recomp_tcc_run(void (*body)(void* context), void* context);

// TinyCC has been stopped part way once and is not to be called again.
bool recomp_tcc_given_up();

extern "C" {
void* recomp_tcc_malloc(size_t size);
void* recomp_tcc_calloc(size_t count, size_t size);
void* recomp_tcc_realloc(void* p, size_t size);
void recomp_tcc_free(void* p);
[[noreturn]] void recomp_tcc_exit(int status);
}
