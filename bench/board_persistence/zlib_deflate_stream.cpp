// The compressed-stream seam over zlib, the reference the benchmark sets
// beside the build's library: linked into the benchmark's zlib twin ahead
// of the platform library, it stands in for every function of the seam
// (zlib's level 1 for the fast level, its level 6 for the compact one).
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "platform/deflate_stream.h"

size_t zlib_compress_bound(size_t size) { return compressBound(uLong(size)); }

bool zlib_compress(const void* data, size_t size, uint8_t* out, size_t capacity, size_t* written, deflate_level level)
{
    uLongf length = uLongf(capacity);
    // length goes in as the capacity and comes back as the bytes written; when the output does not
    // fit, the call fails and *written stays untouched.
    if (compress2(out, &length, static_cast<const Bytef*>(data), uLong(size), level == deflate_level::fast ? 1 : 6)
        != Z_OK)
        return false;
    *written = length;
    return true;
}

// The seam's opaque compressor state, here zlib's stream.
struct compress_state {
    z_stream z;
};

zlib_compressor::zlib_compressor(uint8_t* out, size_t capacity)
    : state_(static_cast<compress_state*>(std::calloc(1, sizeof(compress_state)))), out_(out), failed_(!state_)
{
    // calloc's zeroes select zlib's default allocators. After a failed init the state is freed and
    // nulled, so the destructor does not call deflateEnd on it.
    if (failed_ || deflateInit(&state_->z, 1) != Z_OK) {
        std::free(state_);
        state_ = nullptr;
        failed_ = true;
        return;
    }
    state_->z.next_out = out;
    state_->z.avail_out = uInt(std::min<size_t>(capacity, UINT32_MAX));
}

zlib_compressor::~zlib_compressor()
{
    if (state_)
        deflateEnd(&state_->z);
    std::free(state_);
}

bool zlib_compressor::add(const void* piece, size_t size)
{
    // An empty piece skips deflate, which can answer Z_BUF_ERROR when it has nothing to do and
    // would mark the stream failed.
    if (failed_ || size == 0)
        return !failed_;
    state_->z.next_in = static_cast<Bytef*>(const_cast<void*>(piece));
    state_->z.avail_in = uInt(size);
    // Input left over means the output is full. A failure sticks: later calls to add and finish
    // return false.
    failed_ = deflate(&state_->z, Z_NO_FLUSH) != Z_OK || state_->z.avail_in != 0;
    return !failed_;
}

bool zlib_compressor::finish(size_t* written)
{
    if (failed_)
        return false;
    // Set before the last deflate so that finish works once, and add is refused afterwards,
    // whether or not it succeeds.
    failed_ = true;
    if (deflate(&state_->z, Z_FINISH) != Z_STREAM_END)
        return false;
    *written = size_t(state_->z.next_out - out_);
    return true;
}

bool zlib_inflate_exact(const uint8_t* stream, size_t stream_size, void* out, size_t size)
{
    // Gives uncompress a valid pointer when size is 0 and out may be null.
    uint8_t none = 0;
    uLongf length = uLongf(size);
    // Z_OK alone would accept a short result: 80 bytes inflated for a size of 100 must fail.
    return uncompress(size ? static_cast<Bytef*>(out) : &none, &length, stream, uLong(stream_size)) == Z_OK
           && length == size;
}

// The seam's opaque inflater state, here zlib's stream.
struct inflate_state {
    z_stream z;
};

raw_inflater::raw_inflater() : state_(static_cast<inflate_state*>(std::calloc(1, sizeof(inflate_state))))
{
    // Negative window bits select raw deflate data, with no zlib header or checksum.
    if (state_ && inflateInit2(&state_->z, -MAX_WBITS) != Z_OK) {
        std::free(state_);
        state_ = nullptr;
    }
    reset();
}

raw_inflater::~raw_inflater()
{
    if (state_)
        inflateEnd(&state_->z);
    std::free(state_);
}

void raw_inflater::reset()
{
    new_stream();
    if (state_) {
        inflateReset(&state_->z);
        // inflateReset leaves avail_in alone, so unread input of the previous stream is dropped
        // here.
        state_->z.avail_in = 0;
    }
}

void raw_inflater::feed(const uint8_t* piece, size_t size)
{
    if (!state_)
        return;
    state_->z.next_in = const_cast<Bytef*>(piece);
    state_->z.avail_in = uInt(std::min<size_t>(size, UINT32_MAX));
    // zlib counts input in 32 bits; the excess waits here and inflate hands it over later. The
    // piece is not copied, so it must outlive the reading.
    input_left_ = size - state_->z.avail_in;
}

bool raw_inflater::needs_input() const
{
    // When the last call filled its output, zlib may hold more to deliver without new input, so
    // inflate must be called again first.
    return !ended_ && !damaged_ && state_->z.avail_in == 0 && input_left_ == 0 && !room_filled_;
}

size_t raw_inflater::input_behind_end() const { return state_ ? state_->z.avail_in + input_left_ : 0; }

raw_inflater::status raw_inflater::inflate(uint8_t* out, size_t capacity, size_t* produced)
{
    *produced = 0;
    if (damaged_)
        return status::damaged;
    if (ended_)
        return status::ended;
    if (state_->z.avail_in == 0 && input_left_ > 0) {
        state_->z.avail_in = uInt(std::min<size_t>(input_left_, UINT32_MAX));
        input_left_ -= state_->z.avail_in;
    }
    const uInt room = uInt(std::min<size_t>(capacity, UINT32_MAX));
    state_->z.next_out = out;
    state_->z.avail_out = room;
    const int result = ::inflate(&state_->z, Z_NO_FLUSH);
    *produced = room - state_->z.avail_out;
    total_out_ += *produced;
    room_filled_ = room > 0 && state_->z.avail_out == 0;
    if (result == Z_STREAM_END) {
        ended_ = true;
        return status::ended;
    }
    // Z_BUF_ERROR just means no progress was possible, for lack of input or room, so the caller
    // can go on.
    if (result != Z_OK && result != Z_BUF_ERROR) {
        damaged_ = true;
        return status::damaged;
    }
    return status::more;
}

uint32_t crc32_update(uint32_t crc, const void* data, size_t size)
{
    // crc32_z takes a size_t length, where crc32 would cut it to 32 bits.
    return uint32_t(crc32_z(crc, static_cast<const Bytef*>(data), size));
}
