// The back end that turns traced records into native code: C text from the
// template table, compiled in memory by TinyCC.
#pragma once

#include "recompiler/sh3_recompiler.h"

extern const recomp_backend recomp_native_backend;
