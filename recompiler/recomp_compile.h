// Compiles a unit's C text in memory with TinyCC. Touches only the job and
// TinyCC, so it may run on the compile thread; TinyCC must never be used by
// two threads at once.
#pragma once

#include <string>

#include "recompiler/sh3_recompiler.h"

// Fills the job's TinyCC state, m, setup and compile time and releases its
// text; or sets its error text and leaves no TinyCC state.
void recomp_compile_job(recomp_job& job);

// TinyCC's error callback: collects messages, one a line, until the text
// holds 2000 characters.
void recomp_tcc_error(void* collector, const char* message);
