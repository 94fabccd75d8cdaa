/*
 * Appends fields to a byte vector in little-endian order and takes them back through a
 * bounds-checked cursor. Integers and doubles are assembled byte by byte, so the format does not
 * depend on the host. Reads of one or more bytes pass through state_reader_bytes, whose failed
 * flag stays set, so callers can read a whole section and check once at the end.
 */
#include "core/state_stream.h"

#include <bit>
#include <cstring>

void state_put_bytes(state_stream& out, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

namespace {

template <typename T>
void put_le(state_stream& out, T v)
{
    uint8_t b[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); i++)
        b[i] = uint8_t(uint64_t(v) >> (8 * i));
    out.insert(out.end(), b, b + sizeof(T));
}

template <typename T>
void get_le(state_reader& r, T& out)
{
    uint8_t b[sizeof(T)];
    state_reader_bytes(r, b, sizeof(T));
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); i++)
        v |= uint64_t(b[i]) << (8 * i);
    // A failed read left b all zeros, so out becomes 0; for signed types the narrowing restores
    // the sign, 0xFF to -1.
    out = T(v);
}

}  // namespace

void state_put_u8(state_stream& out, uint8_t v) { out.push_back(v); }
void state_put_u16(state_stream& out, uint16_t v) { put_le(out, v); }
void state_put_u32(state_stream& out, uint32_t v) { put_le(out, v); }
void state_put_u64(state_stream& out, uint64_t v) { put_le(out, v); }
void state_put_f64(state_stream& out, double v) { put_le(out, std::bit_cast<uint64_t>(v)); }

void state_reader_bytes(state_reader& r, void* dst, uint64_t n)
{
    // An empty read succeeds even on a failed reader and never touches dst, which may then be
    // null.
    if (n == 0)
        return;
    // Testing pos first keeps size - pos from wrapping, and comparing n with it avoids overflow in
    // pos + n.
    if (r.failed || r.pos > r.size || n > r.size - r.pos) {
        r.failed = 1;
        std::memset(dst, 0, n);
        return;
    }
    std::memcpy(dst, r.data + r.pos, n);
    r.pos += n;
}

void state_reader_u8(state_reader& r, uint8_t& out) { get_le(r, out); }
void state_reader_u16(state_reader& r, uint16_t& out) { get_le(r, out); }
void state_reader_u32(state_reader& r, uint32_t& out) { get_le(r, out); }
void state_reader_u64(state_reader& r, uint64_t& out) { get_le(r, out); }
void state_reader_i8(state_reader& r, int8_t& out) { get_le(r, out); }
void state_reader_i32(state_reader& r, int32_t& out) { get_le(r, out); }
void state_reader_i64(state_reader& r, int64_t& out) { get_le(r, out); }

void state_reader_f64(state_reader& r, double& out)
{
    uint64_t bits = 0;
    get_le(r, bits);
    out = std::bit_cast<double>(bits);
}

state_reader state_reader_sub(state_reader& r, uint64_t n)
{
    if (r.failed || r.pos > r.size || n > r.size - r.pos) {
        r.failed = 1;
        return state_reader{nullptr, 0, 0, 1};
    }
    // Borrows the same bytes, which must outlive it. Its failed flag is its own: a later failure
    // inside sub does not reach r.
    const state_reader sub{r.data + r.pos, n, 0, 0};
    r.pos += n;
    return sub;
}
