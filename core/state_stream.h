// Save-state stream: writers append raw little-endian fields to one growable
// byte vector; the bounded reader takes them back without ever reading past
// the end of its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using state_stream = std::vector<uint8_t>;

void state_put_bytes(state_stream& out, const void* data, size_t n);
void state_put_u8(state_stream& out, uint8_t v);
void state_put_u16(state_stream& out, uint16_t v);
void state_put_u32(state_stream& out, uint32_t v);
void state_put_u64(state_stream& out, uint64_t v);
inline void state_put_i8(state_stream& out, int8_t v) { state_put_u8(out, uint8_t(v)); }
inline void state_put_i32(state_stream& out, int32_t v) { state_put_u32(out, uint32_t(v)); }
inline void state_put_i64(state_stream& out, int64_t v) { state_put_u64(out, uint64_t(v)); }
// A double goes out as its 64-bit IEEE pattern.
void state_put_f64(state_stream& out, double v);

// Reads n bytes when n <= size - pos; otherwise the destination is zeroed,
// pos stays and failed is set. Once failed, every later read yields zeros,
// so a field never holds stray bytes from a damaged stream.
struct state_reader {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
    uint8_t failed = 0;
};

inline state_reader state_reader_over(const void* data, uint64_t size)
{
    return state_reader{static_cast<const uint8_t*>(data), size, 0, 0};
}

void state_reader_bytes(state_reader& r, void* dst, uint64_t n);
void state_reader_u8(state_reader& r, uint8_t& out);
void state_reader_u16(state_reader& r, uint16_t& out);
void state_reader_u32(state_reader& r, uint32_t& out);
void state_reader_u64(state_reader& r, uint64_t& out);
void state_reader_i8(state_reader& r, int8_t& out);
void state_reader_i32(state_reader& r, int32_t& out);
void state_reader_i64(state_reader& r, int64_t& out);
void state_reader_f64(state_reader& r, double& out);

// A reader over the next n bytes of r, which moves past them. When fewer
// than n remain, r fails and so does the sub-reader, whose reads then all
// yield zeros: a piece of a section is read whole or not at all.
state_reader state_reader_sub(state_reader& r, uint64_t n);
