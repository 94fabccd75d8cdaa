/*
 * Does integer arithmetic on times held as seconds plus attoseconds, and converts frequencies and
 * cycle counts to times. The functions share no mutable state and rely on attoseconds lying in [0,
 * 10^18), which carries and borrows maintain. Saving and loading go through one field list, so
 * their order cannot drift apart, and a time that fails the range check on loading becomes zero.
 */
#include "core/sim_time.h"

#include "core/state_fields.h"

const sim_time never_time{NEVER_SECONDS, 0};

namespace {

constexpr int64_t S = ATTOSECONDS_PER_SECOND;
// Serves both as the limit for never and as the base that splits attoseconds in time_mul and
// time_div, which works because G * G equals S.
constexpr int64_t G = NEVER_SECONDS;

}  // namespace

sim_time time_add(sim_time a, sim_time b)
{
    if (a.seconds >= G || b.seconds >= G)
        return never_time;
    int64_t as = a.attoseconds + b.attoseconds;
    int64_t carry = 0;
    if (as >= S) {
        as -= S;
        carry = 1;
    }
    const int64_t seconds = int64_t(a.seconds) + b.seconds + carry;
    if (seconds >= G)
        return never_time;
    return sim_time{int32_t(seconds), as};
}

sim_time time_sub(sim_time a, sim_time b)
{
    if (a.seconds >= G)
        return never_time;
    int64_t as = a.attoseconds - b.attoseconds;
    int64_t seconds = int64_t(a.seconds) - b.seconds;
    // Borrow one second: 3.2 s - 1.5 s leaves -3 * 10^17, which becomes 7 * 10^17 with seconds
    // going from 2 to 1.
    if (as < 0) {
        as += S;
        seconds -= 1;
    }
    // Callers subtract earlier times from later ones; anything else comes out
    // as it falls (wrapped to 32 bits).
    return sim_time{int32_t(uint32_t(uint64_t(seconds))), as};
}

void time_mul(sim_time& t, uint32_t factor)
{
    if (time_is_never(t))
        return;
    if (factor == 0) {
        t = sim_time{};
        return;
    }
    // Split the attoseconds so that no product exceeds 64 bits.
    const uint64_t high_part = uint64_t(t.attoseconds) / G;
    const uint64_t low_part = uint64_t(t.attoseconds) % G;
    const uint64_t low = low_part * factor;
    const uint64_t high = high_part * factor + low / G;
    // Carries move up from low to high to seconds: 1.5 s times 3 has high = 1.5 * 10^9, so 1 joins
    // the 3 seconds and 5 * 10^8 stays, giving 4.5 s.
    const int64_t seconds = int64_t(t.seconds) * factor + int64_t(high / G);
    if (uint64_t(seconds) > uint64_t(G - 1)) {  // negative inputs land here too
        t = never_time;
        return;
    }
    t = sim_time{int32_t(seconds), int64_t((high % G) * G + low % G)};
}

void time_div(sim_time& t, uint32_t divisor)
{
    if (time_is_never(t) || divisor == 0)
        return;
    const uint32_t seconds = uint32_t(t.seconds) / divisor;
    const uint64_t r = uint32_t(t.seconds) % divisor;
    const uint64_t high_part = uint64_t(t.attoseconds) / G;
    const uint64_t low_part = uint64_t(t.attoseconds) % G;
    // Long division in base G: each remainder is below the 32-bit divisor, so its product with G
    // fits in 64 bits. For 7 s / 2, r = 1 and q1 = 5 * 10^8, giving 3.5 s.
    const uint64_t t1 = r * G + high_part;
    const uint64_t q1 = t1 / divisor;
    const uint64_t r1 = t1 % divisor;
    const uint64_t u = low_part + r1 * G;
    const uint64_t q2 = u / divisor;
    const uint64_t r2 = u % divisor;
    int64_t as = int64_t(q1 * G + q2);
    // Round up from half the divisor (rounded down); an exact quotient stays.
    if (r2 != 0 && r2 >= (divisor >> 1))
        as += 1;
    // Rounding can reach a full second: 1.999999999999999999 s / 2 becomes {1, 0}.
    if (as >= S) {
        t = sim_time{int32_t(seconds + 1), 0};
        return;
    }
    t = sim_time{int32_t(seconds), as};
}

sim_time time_from_frequency(double hz)
{
    if (!(hz > 0))  // zero, negative and NaN
        return never_time;
    if (hz > 1)
        return sim_time{0, int64_t(1e18 / hz)};
    const double period = 1 / hz;
    if (period >= double(G))
        return never_time;
    const double whole = double(int64_t(period));
    return sim_time{int32_t(whole), int64_t((period - whole) * 1e18)};
}

sim_time time_from_cycles(uint64_t cycles, uint32_t clock)
{
    if (clock == 0)
        return never_time;
    // Truncated to whole attoseconds, but whole seconds are split off below, so the loss never
    // builds up beyond one second's cycles.
    const int64_t per = S / clock;
    if (cycles < clock)
        return sim_time{0, int64_t(cycles) * per};
    const uint64_t seconds = cycles / clock;
    if (seconds >= uint64_t(G))
        return never_time;
    return sim_time{int32_t(seconds), int64_t(cycles % clock) * per};
}

uint64_t time_to_cycles(sim_time t, uint32_t clock)
{
    // The attosecond product can pass 64 bits, hence the 128-bit steps; a partial cycle is
    // dropped.
    const __int128 whole = __int128(clock) * t.seconds;
    const __int128 part = __int128(clock) * t.attoseconds / S;
    return uint64_t(whole + part);
}

namespace {

template <typename Io, typename Time>
void time_fields(Io& io, Time& t)
{
    io(t.seconds);
    io(t.attoseconds);
}

}  // namespace

void state_put_time(state_stream& out, const sim_time& t)
{
    state_saver io{out};
    time_fields(io, t);
}

void state_reader_time(state_reader& r, sim_time& out)
{
    sim_time t;
    state_loader io{r};
    time_fields(io, t);
    // A half-read time (the reader failed on the attoseconds) is not kept either.
    const bool valid =
        !r.failed && t.seconds >= 0 && t.attoseconds >= 0 && t.attoseconds < S && (t.seconds < G || t == never_time);
    if (!valid) {
        r.failed = 1;
        t = sim_time{};
    }
    out = t;
}
