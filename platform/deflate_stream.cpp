// ISA-L's igzip and CRC routines behind the seam: its level 1 for the fast
// level, its inflater for both stream kinds, its CRC-32. The compact level
// is libdeflate's level 6: ISA-L's strongest level wrote screenshots twice
// the size of zlib's level 6, libdeflate's within a few percent. ISA-L's
// state structures are large (tens to hundreds of KB) and live on the heap,
// never on a caller's stack.
#include "platform/deflate_stream.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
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
        return false;
    *written = libdeflate_zlib_compress(compressor, data, size, out, capacity);
    libdeflate_free_compressor(compressor);
    return *written != 0;
}

}  // namespace

bool zlib_compress(const void* data, size_t size, uint8_t* out, size_t capacity, size_t* written, deflate_level level)
{
    if (level == deflate_level::compact)
        return compact_compress(data, size, out, capacity, written);
    if (size > LIBRARY_LIMIT)
        return false;
    const size_t level_bytes = ISAL_DEF_LVL1_DEFAULT;
    heap_ptr<isal_zstream> stream = allocate<isal_zstream>();
    heap_ptr<uint8_t> level_buffer = allocate<uint8_t>(level_bytes);
    if (!stream || !level_buffer)
        return false;
    isal_deflate_stateless_init(stream.get());
    stream->level = 1;
    stream->level_buf = level_buffer.get();
    stream->level_buf_size = uint32_t(level_bytes);
    stream->gzip_flag = IGZIP_ZLIB;
    stream->end_of_stream = 1;
    stream->flush = NO_FLUSH;
    // The library reads no input when there is none, but wants a pointer.
    static uint8_t none = 0;
    stream->next_in = size ? static_cast<uint8_t*>(const_cast<void*>(data)) : &none;
    stream->avail_in = uint32_t(size);
    stream->next_out = out;
    stream->avail_out = uint32_t(std::min(capacity, LIBRARY_LIMIT));
    if (isal_deflate_stateless(stream.get()) != COMP_OK || stream->avail_in != 0)
        return false;
    *written = stream->total_out;
    return true;
}

bool zlib_inflate_exact(const uint8_t* stream, size_t stream_size, void* out, size_t size)
{
    if (size > LIBRARY_LIMIT)
        return false;
    heap_ptr<inflate_state> state = allocate<inflate_state>();
    if (!state)
        return false;
    isal_inflate_init(state.get());
    uint8_t none = 0;
    state->next_in = const_cast<uint8_t*>(stream);
    state->avail_in = uint32_t(std::min(stream_size, LIBRARY_LIMIT));
    state->next_out = size ? static_cast<uint8_t*>(out) : &none;
    state->avail_out = uint32_t(size);
    state->crc_flag = ISAL_ZLIB;
    // Anything but the whole stream with its checksum checked is refused:
    // damage, input that ends first, output that runs out first.
    return isal_inflate_stateless(state.get()) == ISAL_DECOMP_OK && state->total_out == size;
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

uint32_t crc32_update(uint32_t crc, const void* data, size_t size)
{
    return size ? crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size) : crc;
}
