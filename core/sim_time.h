// Emulated time: whole seconds plus attoseconds (10^18 a second). Any value
// of 10^9 seconds or more means "never"; operations that produce never
// produce exactly {10^9, 0}.
#pragma once

#include <cstdint>

#include "core/state_stream.h"

struct sim_time {
    int32_t seconds = 0;
    int64_t attoseconds = 0;
};

inline constexpr int64_t ATTOSECONDS_PER_SECOND = 1000000000000000000LL;
inline constexpr int32_t NEVER_SECONDS = 1000000000;

extern const sim_time never_time;

inline bool time_is_never(const sim_time& t) { return t.seconds >= NEVER_SECONDS; }

inline bool operator==(const sim_time& a, const sim_time& b)
{
    return a.seconds == b.seconds && a.attoseconds == b.attoseconds;
}
inline bool operator<(const sim_time& a, const sim_time& b)
{
    return a.seconds < b.seconds || (a.seconds == b.seconds && a.attoseconds < b.attoseconds);
}
inline bool operator>(const sim_time& a, const sim_time& b) { return b < a; }
inline bool operator<=(const sim_time& a, const sim_time& b) { return !(b < a); }
inline bool operator>=(const sim_time& a, const sim_time& b) { return !(a < b); }

sim_time time_add(sim_time a, sim_time b);
sim_time time_sub(sim_time a, sim_time b);
void time_mul(sim_time& t, uint32_t factor);
void time_div(sim_time& t, uint32_t divisor);
sim_time time_from_frequency(double hz);
sim_time time_from_cycles(uint64_t cycles, uint32_t clock);
uint64_t time_to_cycles(sim_time t, uint32_t clock);

// The in-place forms of time_add and time_sub.
inline sim_time& operator+=(sim_time& a, sim_time b) { return a = time_add(a, b); }
inline sim_time& operator-=(sim_time& a, sim_time b) { return a = time_sub(a, b); }

// Save states: seconds (4 bytes) then attoseconds (8 bytes).
void state_put_time(state_stream& out, const sim_time& t);
// Reads a time; one outside the valid range (negative seconds, attoseconds
// outside [0, 10^18), or a never other than exactly {10^9, 0}) fails the read.
// Takes no memory.
void state_reader_time(state_reader& r, sim_time& out);
