// ISA-L's igzip and CRC routines and libdeflate behind the seam. The fast
// level is ISA-L's level 1, written as raw deflate inside a zlib header and
// an Adler-32 of libdeflate's (ISA-L's own Adler-32 runs at a fifth of its
// speed). Whole zlib streams are inflated by libdeflate, up to eight times
// faster than ISA-L's inflater on long runs; raw streams fed in pieces by
// ISA-L's. The compact level is libdeflate's level 6: ISA-L's strongest
// level wrote screenshots twice the size of zlib's level 6, libdeflate's
// within a few percent. ISA-L's state structures are large (tens to hundreds
// of KB) and live on the heap, never on a caller's stack.
#include "platform/deflate_stream.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr size_t LIBRARY_LIMIT = UINT32_MAX;  // the library counts bytes in 32 bits

struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using heap_ptr = std::unique_ptr<T, free_deleter>;

// Cleared: the library's initializers leave fields it reads, which would
// make the same input compress differently from call to call.
template <typename T>
heap_ptr<T> allocate(size_t bytes = sizeof(T))
{
    return heap_ptr<T>(static_cast<T*>(std::calloc(1, bytes)));
}

// A false result with its cause in errno.
bool refused(int cause)
{
    errno = cause;
    return false;
}

}  // namespace

size_t zlib_compress_bound(size_t size)
{
    // zlib's compressBound, which also covers the stored blocks ISA-L falls
    // back to when compression does not pay (5 bytes a 64 KB block plus the
    // 2-byte header and 4-byte checksum), or libdeflate's bound where that is
    // larger: it refuses to write into less room than its bound.
    return std::max(size + (size >> 12) + (size >> 14) + (size >> 25) + 13,
                    libdeflate_zlib_compress_bound(nullptr, size));
}

namespace {

bool compact_compress(const void* data, size_t size, uint8_t* out, size_t capacity, size_t* written)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    if (!compressor)
        return refused(ENOMEM);
    *written = libdeflate_zlib_compress(compressor, data, size, out, capacity);
    libdeflate_free_compressor(compressor);
    return *written != 0 || refused(EINVAL);
}

}  // namespace

// The compressor's state: ISA-L's stream, the buffer its level 1 works in
// and the Adler-32 of the input so far.
struct compress_state {
    isal_zstream stream;
    uint8_t level_buffer[ISAL_DEF_LVL1_DEFAULT];
    uint32_t adler;
};

namespace {

// The header of a zlib stream at the fastest level: deflate with a 32 KB
// window and no dictionary (RFC 1950, 2.2). The checksum follows the
// deflate data, most significant byte first.
constexpr uint8_t FAST_HEADER[2] = {0x78, 0x01};
constexpr size_t CHECKSUM_BYTES = 4;

// The library reads no input when there is none, but wants a pointer.
uint8_t no_input = 0;

// Sets the stream up for raw deflate at level 1 into out, the zlib header
// before it written and the checksum's room after it held back.
void begin_fast_stream(compress_state& state, uint8_t* out, size_t capacity)
{
    std::memcpy(out, FAST_HEADER, sizeof FAST_HEADER);
    state.adler = 1;
    isal_zstream& z = state.stream;
    z.level = 1;
    z.level_buf = state.level_buffer;
    z.level_buf_size = uint32_t(sizeof state.level_buffer);
    z.gzip_flag = IGZIP_DEFLATE;
    z.flush = NO_FLUSH;
    z.next_in = &no_input;
    z.next_out = out + sizeof FAST_HEADER;
    z.avail_out = uint32_t(std::min(capacity - sizeof FAST_HEADER - CHECKSUM_BYTES, LIBRARY_LIMIT));
}

// Writes the checksum behind the deflate data; the stream's whole length.
size_t end_fast_stream(const compress_state& state, const uint8_t* out)
{
    uint8_t* end = state.stream.next_out;  // the checksum's room was held back from the library
    for (size_t i = 0; i < CHECKSUM_BYTES; ++i)
        end[i] = uint8_t(state.adler >> (8 * (CHECKSUM_BYTES - 1 - i)));
    return size_t(end + CHECKSUM_BYTES - out);
}

// A whole buffer at the fast level in one call: the library then sees all
// of the input at once and stores what does not compress as it stands,
// where fed in pieces it codes such data as literals.
bool fast_compress_whole(const void* data, size_t size, uint8_t* out, size_t capacity, size_t* written)
{
    if (size > LIBRARY_LIMIT || capacity < sizeof FAST_HEADER + CHECKSUM_BYTES)
        return refused(EINVAL);
    heap_ptr<compress_state> state = allocate<compress_state>();
    if (!state)
        return refused(ENOMEM);
    isal_deflate_stateless_init(&state->stream);
    begin_fast_stream(*state, out, capacity);
    isal_zstream& z = state->stream;
    z.end_of_stream = 1;
    if (size)
        z.next_in = static_cast<uint8_t*>(const_cast<void*>(data));
    z.avail_in = uint32_t(size);
    if (isal_deflate_stateless(&z) != COMP_OK || z.avail_in != 0)
        return refused(EINVAL);
    state->adler = uint32_t(libdeflate_adler32(1, data, size));
    *written = end_fast_stream(*state, out);
    return true;
}

}  // namespace

zlib_compressor::zlib_compressor(uint8_t* out, size_t capacity)
    : state_(allocate<compress_state>().release()),
      out_(out),
      failed_(!state_ || capacity < sizeof FAST_HEADER + CHECKSUM_BYTES)
{
    if (failed_)
        return;
    isal_deflate_init(&state_->stream);
    begin_fast_stream(*state_, out, capacity);
    state_->stream.end_of_stream = 0;
}

zlib_compressor::~zlib_compressor() { std::free(state_); }

// A compressor without its state never had the memory for it.
bool zlib_compressor::add(const void* piece, size_t size)
{
    if (failed_)
        return refused(state_ ? EINVAL : ENOMEM);
    const auto* at = static_cast<const uint8_t*>(piece);
    state_->adler = uint32_t(libdeflate_adler32(state_->adler, at, size));
    isal_zstream& z = state_->stream;
    while (size > 0 && !failed_) {
        // The library takes all the input it is given unless the room runs out.
        const size_t now = std::min(size, LIBRARY_LIMIT);
        z.next_in = const_cast<uint8_t*>(at);
        z.avail_in = uint32_t(now);
        failed_ = isal_deflate(&z) != COMP_OK || z.avail_in != 0;
        at += now;
        size -= now;
    }
    return !failed_ || refused(EINVAL);
}

bool zlib_compressor::finish(size_t* written)
{
    if (failed_)
        return refused(state_ ? EINVAL : ENOMEM);
    isal_zstream& z = state_->stream;
    z.next_in = &no_input;
    z.avail_in = 0;
    z.end_of_stream = 1;
    // The last blocks may come out over several calls; each one that does
    // not end the stream must have written something.
    uint8_t* before = nullptr;
    while (!failed_ && z.internal_state.state != ZSTATE_END && z.next_out != before) {
        before = z.next_out;
        failed_ = isal_deflate(&z) != COMP_OK;
    }
    failed_ = failed_ || z.internal_state.state != ZSTATE_END;
    if (failed_)
        return refused(EINVAL);
    *written = end_fast_stream(*state_, out_);
    failed_ = true;  // ended: nothing more goes in
    return true;
}

bool zlib_compress(const void* data, size_t size, uint8_t* out, size_t capacity, size_t* written, deflate_level level)
{
    if (level == deflate_level::compact)
        return compact_compress(data, size, out, capacity, written);
    return fast_compress_whole(data, size, out, capacity, written);
}

bool zlib_inflate_exact(const uint8_t* stream, size_t stream_size, void* out, size_t size)
{
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater)
        return refused(ENOMEM);
    uint8_t none = 0;
    // Without a count to return, the library refuses a stream that holds
    // fewer or more bytes than the room, besides damage and a bad checksum.
    const libdeflate_result result =
        libdeflate_zlib_decompress(inflater, stream, stream_size, size ? out : &none, size, nullptr);
    libdeflate_free_decompressor(inflater);
    return result == LIBDEFLATE_SUCCESS || refused(EINVAL);
}

raw_inflater::raw_inflater() : state_(allocate<inflate_state>().release()) { reset(); }

raw_inflater::~raw_inflater() { std::free(state_); }

void raw_inflater::reset()
{
    new_stream();
    if (!state_)
        return;
    isal_inflate_init(state_);
    state_->crc_flag = ISAL_DEFLATE;
}

void raw_inflater::feed(const uint8_t* piece, size_t size)
{
    if (!state_)
        return;
    const size_t now = std::min(size, LIBRARY_LIMIT);
    state_->next_in = const_cast<uint8_t*>(piece);
    state_->avail_in = uint32_t(now);
    input_left_ = size - now;
}

bool raw_inflater::needs_input() const
{
    // Output that filled the last room may have more behind it inside the
    // library, and a stream whose input is all decoded may still be giving
    // out its last bytes: both want another call before more input.
    return !ended_ && !damaged_ && state_->avail_in == 0 && input_left_ == 0 && !room_filled_
           && state_->block_state != ISAL_BLOCK_INPUT_DONE;
}

raw_inflater::status raw_inflater::inflate(uint8_t* out, size_t capacity, size_t* produced)
{
    *produced = 0;
    if (damaged_)
        return status::damaged;
    if (ended_)
        return status::ended;
    if (state_->avail_in == 0 && input_left_ > 0) {
        const size_t now = std::min(input_left_, LIBRARY_LIMIT);
        state_->avail_in = uint32_t(now);
        input_left_ -= now;
    }
    const uint32_t room = uint32_t(std::min(capacity, LIBRARY_LIMIT));
    state_->next_out = out;
    state_->avail_out = room;
    const int result = isal_inflate(state_);
    *produced = room - state_->avail_out;
    total_out_ += *produced;
    room_filled_ = room > 0 && state_->avail_out == 0;
    if (result < 0 || result == ISAL_NEED_DICT) {
        damaged_ = true;
        return status::damaged;
    }
    // The final block is decoded and none of its output waits inside.
    if (state_->block_state == ISAL_BLOCK_FINISH && state_->tmp_out_valid == state_->tmp_out_processed) {
        ended_ = true;
        return status::ended;
    }
    return status::more;
}

size_t raw_inflater::input_behind_end() const
{
    // The library may hold whole bytes it read ahead of the stream's end.
    return state_ ? state_->avail_in + input_left_ + size_t(state_->read_in_length > 0 ? state_->read_in_length / 8 : 0)
                  : 0;
}

uint32_t crc32_update(uint32_t crc, const void* data, size_t size)
{
    return size ? crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size) : crc;
}
