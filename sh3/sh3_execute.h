// The SH-3 interpreter's engine: one timeslice of the run loop, and the
// single-instruction step that native code also uses for instructions it
// has no translation for.
#pragma once

#include <cstdint>

#include "sh3/sh3_core.h"

// Runs until S_::icount is used up, at least one instruction (or one native
// entry) per call. Before every instruction outside a delay slot the lookup
// hook may hand over to native code; interrupts are accepted after every
// interpreted instruction that leaves no branch pending.
void sh3_execute(sh3_core& cpu);

// Executes one already fetched instruction: pc has been advanced (to the
// next address, or to the pending branch target for a slot instruction).
// Charges only the instruction's cycles beyond the caller's one.
void sh3_execute_one(sh3_core& cpu, uint16_t opcode);

// For the callbacks of native code, inside their catch block: keeps the
// exception being handled and makes the native code return at the end of
// its current instruction; the run loop throws it again once the native
// code has returned. Native code has no unwind information, so nothing may
// be thrown through it (running out of memory in a device, for one).
void sh3_native_fault(sh3_core& cpu) noexcept;
