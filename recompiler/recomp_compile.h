// Compiles a unit's C text in memory with TinyCC. Touches only the job and
// TinyCC, so it may run on the compile thread; TinyCC must never be used by
// two threads at once.
#pragma once

#include <cstddef>

#include "recompiler/sh3_recompiler.h"

// Fills the job's TinyCC state, m, setup and compile time and releases its
// text; or sets its error text and leaves no TinyCC state. Throws nothing:
// running out of memory anywhere, TinyCC's allocations included, gives the
// error RECOMP_OUT_OF_MEMORY.
void recomp_compile_job(recomp_job& job) noexcept;

// The messages TinyCC's error callback collects during one compile, one a
// line, until the text holds 2000 characters. A fixed buffer, since the
// callback runs inside TinyCC and may neither allocate nor throw.
struct recomp_tcc_messages {
    static constexpr size_t LIMIT = 2000;
    static constexpr size_t MESSAGE_MAX = 2047;  // TinyCC formats a message into 2048 bytes
    char text[LIMIT + MESSAGE_MAX + 2] = {};     // room for the line feed and the terminator
    size_t size = 0;
};

// TinyCC's error callback; the collector is a recomp_tcc_messages.
void recomp_tcc_error(void* collector, const char* message) noexcept;
