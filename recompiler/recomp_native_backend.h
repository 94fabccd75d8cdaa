// The back end that turns traced records into native code: C text from the
// template table, compiled in memory by TinyCC.
#pragma once

#include "recompiler/sh3_recompiler.h"

extern const recomp_backend recomp_native_backend;

// The CPU's lookup hook over a recompiler passed as the context.
sh3_native_entry recomp_native_lookup(void* recompiler, uint32_t pc, int32_t* label, S_* state);
