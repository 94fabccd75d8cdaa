// The back end that turns traced records into native code (declared with
// the recompiler, its default), and the CPU's lookup hook over a recompiler.
#pragma once

#include "recompiler/sh3_recompiler.h"

sh3_native_entry recomp_native_lookup(void* recompiler, uint32_t pc, int32_t* label, S_* state);
