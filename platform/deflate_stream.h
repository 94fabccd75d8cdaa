// Compressed streams and CRC-32 for the whole program: zlib streams
// (RFC 1950) written and read whole, raw deflate streams (RFC 1951) read in
// pieces, and the CRC-32 of zip and PNG. What is written is a standard
// stream any zlib reads; what any zlib writes reads back. The libraries
// behind it are named in its source alone.
#pragma once

#include <cstddef>
#include <cstdint>

// How hard the compressor works: fast for states and rewind entries (speed
// over size), compact for files kept for long, such as screenshots.
enum class deflate_level { fast, compact };

// The most bytes zlib_compress writes for size input bytes at either level
// (never less than zlib's compressBound of the same size).
size_t zlib_compress_bound(size_t size);

// Where a compressor or inflater below gives false, errno tells memory that
// ran out (ENOMEM) from data it refuses or room too small (EINVAL), so that
// a caller never takes short memory for damage.

// Compresses data[0, size) into one zlib stream in out[0, capacity); true
// with its length in *written. False when the stream does not fit (a
// capacity of zlib_compress_bound(size) always does) or memory runs out.
bool zlib_compress(const void* data, size_t size, uint8_t* out, size_t capacity, size_t* written,
                   deflate_level level = deflate_level::fast);

// One zlib stream at the fast level written from pieces of input given one
// after another (such as tiles gathered a batch at a time, so that no buffer
// of the whole input is made), into room the caller holds: the stream of the
// pieces together is the one zlib_compress writes of their concatenation in
// form, and zlib_compress_bound of their total size always holds it.
//
//   zlib_compressor packer(room, capacity);
//   for each piece: if (!packer.add(piece, n)) fail;
//   size_t written; if (!packer.finish(&written)) fail;
class zlib_compressor {
public:
    zlib_compressor(uint8_t* out, size_t capacity);
    ~zlib_compressor();
    zlib_compressor(const zlib_compressor&) = delete;
    zlib_compressor& operator=(const zlib_compressor&) = delete;

    // Compresses the next piece, which may be reused once this returns.
    // False when the room or memory ran out; every later call fails then.
    // The library holds some output back, so a room too small may show
    // only at a later piece or at the end.
    bool add(const void* piece, size_t size);
    // Ends the stream: true with its whole length in *written. Nothing may
    // be added after it.
    bool finish(size_t* written);

private:
    struct compress_state* state_;
    uint8_t* out_;
    bool failed_;
};

// Inflates the zlib stream in stream[0, stream_size) into out, which it must
// fill exactly: true when the stream is whole, its checksum right and it
// holds exactly size bytes. A damaged stream, one cut short, or one that
// holds fewer or more bytes is refused (out then holds no meaning). Bytes
// after the stream's end are ignored, as zlib's uncompress does.
bool zlib_inflate_exact(const uint8_t* stream, size_t stream_size, void* out, size_t size);

// A raw deflate stream inflated piece by piece, for a zip member read in
// chunks: feed it each piece of the stream as it comes, take the output in
// buffers of the caller's size, until it reports the end. One inflater is
// reused for any number of streams by reset().
//
//   raw_inflater in;
//   while (true) {
//       if (in.needs_input()) { read a piece; if none is left: cut short; in.feed(piece, n); }
//       size_t n; auto s = in.inflate(out, room, &n);  // n bytes now in out
//       if (s == raw_inflater::status::damaged) refuse;
//       if (s == raw_inflater::status::ended) break;
//   }
class raw_inflater {
public:
    enum class status { more, ended, damaged };

    raw_inflater();
    ~raw_inflater();
    raw_inflater(const raw_inflater&) = delete;
    raw_inflater& operator=(const raw_inflater&) = delete;

    // False when memory for the inflater ran out; every other call then
    // reports the stream damaged.
    bool usable() const { return state_ != nullptr; }

    // Ready for a new stream; the last piece fed is forgotten.
    void reset();

    // The next piece of the stream. The inflater reads from it until
    // needs_input(), so the piece must stay in place until then.
    void feed(const uint8_t* piece, size_t size);

    // True when the inflater can go no further without the next piece: the
    // piece fed last is used up and nothing decoded waits to come out.
    bool needs_input() const;

    // Inflates into out[0, capacity), *produced bytes: more (feed the next
    // piece when needs_input(), else call again for the rest of the output),
    // ended (the final block is out, in this call's bytes or earlier ones;
    // further input is ignored), damaged (the stream is not valid deflate;
    // stays so until reset). With capacity > 0 each call either produces
    // bytes, uses up the piece or reaches one of the ends.
    status inflate(uint8_t* out, size_t capacity, size_t* produced);

    // Bytes produced since the stream began.
    uint64_t total_out() const { return total_out_; }

    // Once the stream has ended: how many bytes of the piece fed last lie
    // behind its end.
    size_t input_behind_end() const;

private:
    // The counts and flags of a stream not yet begun.
    void new_stream()
    {
        total_out_ = 0;
        damaged_ = state_ == nullptr;
        ended_ = false;
        room_filled_ = false;
        input_left_ = 0;
    }

    struct inflate_state* state_;
    uint64_t total_out_ = 0;
    bool damaged_ = false;
    bool ended_ = false;
    bool room_filled_ = false;  // the last call filled all the room it had
    size_t input_left_ = 0;     // of the piece fed, beyond what the library holds
};

// The CRC-32 of zip, PNG and zlib's crc32: starts from 0 and continues from
// an earlier result over the next bytes, so any split of the data gives the
// value of the whole.
uint32_t crc32_update(uint32_t crc, const void* data, size_t size);
