// The compressed-stream seam against zlib, the reference: what it writes
// zlib reads back byte for byte, what zlib writes it reads, what zlib
// refuses it refuses, and its CRC-32 is zlib's over any split.
#include "platform/deflate_stream.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

// Room for large outputs that only the written part of touches.
struct buffer {
    explicit buffer(size_t n) : data(new uint8_t[n ? n : 1]), size(n) {}
    std::unique_ptr<uint8_t[]> data;
    size_t size;
};

bytes noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    bytes b(n);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const uint32_t v = rng();
        std::memcpy(&b[i], &v, 4);
    }
    return b;
}

// 4 KB pages of main memory in use: zeros, small numbers, pointers, noise.
bytes ram_pages(size_t n)
{
    std::mt19937 rng(56);
    bytes b(n);
    for (size_t page = 0; page < n / 4096; ++page) {
        uint8_t* p = &b[page * 4096];
        const unsigned kind = page % 4;
        for (size_t i = 0; i < 4096; i += 4) {
            const uint32_t v = kind == 0   ? 0
                               : kind == 1 ? rng() % 100
                               : kind == 2 ? 0x0C000000 + (rng() & 0xFFFC)
                                           : rng();
            std::memcpy(p + i, &v, 4);
        }
    }
    return b;
}

// 16-bit sprite tiles: runs of a few colours between transparent gaps.
bytes sprite_tiles(size_t n)
{
    std::mt19937 rng(12);
    bytes b(n);
    for (size_t i = 0; i + 2 <= n;) {
        const size_t run = 2 * (1 + rng() % 24);
        const uint16_t colour = rng() % 3 == 0 ? 0 : uint16_t(0x8000 | (rng() % 8) * 0x0421);
        for (size_t j = 0; j < run && i + 2 <= n; j += 2, i += 2)
            std::memcpy(&b[i], &colour, 2);
    }
    return b;
}

struct named_data {
    std::string name;
    bytes data;
};

const std::vector<named_data>& table()
{
    static const std::vector<named_data> t = {
        {"empty", {}},
        {"one byte", {0x5A}},
        {"noise", noise(16 << 20, 1)},
        {"a run of one byte", bytes(100000, 0x33)},
        {"RAM-like pages", ram_pages(4 << 20)},
        {"sprite-like tiles", sprite_tiles(4 << 20)},
        {"an erased NAND image", bytes(138412032, 0xFF)},
    };
    return t;
}

bytes zlib_compressed(const bytes& data, int level)
{
    uLongf size = compressBound(uLong(data.size()));
    buffer out(size);
    EXPECT_EQ(compress2(out.data.get(), &size, data.data(), uLong(data.size()), level), Z_OK);
    return bytes(out.data.get(), out.data.get() + size);
}

bytes seam_compressed(const bytes& data, deflate_level level)
{
    buffer out(zlib_compress_bound(data.size()));
    size_t size = 0;
    EXPECT_TRUE(zlib_compress(data.data(), data.size(), out.data.get(), out.size, &size, level));
    return bytes(out.data.get(), out.data.get() + size);
}

// A raw deflate stream of the data, as a zip member holds it.
bytes raw_deflated(const bytes& data)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    bytes out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(DeflateStream, ZlibReadsWhatItWritesAndItReadsWhatZlibWrites)
{
    for (const named_data& c : table()) {
        SCOPED_TRACE(c.name);
        const size_t n = c.data.size();
        buffer out(n);
        for (deflate_level level : {deflate_level::fast, deflate_level::compact}) {
            const bytes packed = seam_compressed(c.data, level);
            EXPECT_LE(packed.size(), compressBound(uLong(n)));
            uLongf size = uLongf(n);
            ASSERT_EQ(uncompress(out.data.get(), &size, packed.data(), uLong(packed.size())), Z_OK);
            ASSERT_EQ(size, n);
            EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), out.data.get()));
        }
        for (int level : {1, 6}) {
            const bytes packed = zlib_compressed(c.data, level);
            std::memset(out.data.get(), 0xA5, n);
            ASSERT_TRUE(zlib_inflate_exact(packed.data(), packed.size(), out.data.get(), n));
            EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), out.data.get()));
        }
    }
}

TEST(DeflateStream, PiecesCompressedOneAfterAnotherMakeOneStreamOfThemAll)
{
    for (const named_data& c : table()) {
        if (c.data.size() > (16 << 20))
            continue;
        SCOPED_TRACE(c.name);
        const size_t n = c.data.size();
        buffer out(n);
        for (size_t piece : {size_t(1), size_t(4096), size_t(100003), size_t(256 << 10)}) {
            if (piece == 1 && n > 100000)
                continue;
            buffer packed(zlib_compress_bound(n));
            zlib_compressor packer(packed.data.get(), packed.size);
            for (size_t at = 0; at < n; at += piece)
                ASSERT_TRUE(packer.add(c.data.data() + at, std::min(piece, n - at))) << piece;
            size_t written = 0;
            ASSERT_TRUE(packer.finish(&written)) << piece;
            EXPECT_FALSE(packer.add(c.data.data(), n ? 1 : 0)) << "nothing goes in after the end";
            uLongf size = uLongf(n);
            ASSERT_EQ(uncompress(out.data.get(), &size, packed.data.get(), uLong(written)), Z_OK) << piece;
            ASSERT_EQ(size, n);
            EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), out.data.get())) << piece;
        }
    }
}

TEST(DeflateStream, CompressionRefusesARoomTooSmall)
{
    const bytes data = noise(10000, 3);
    bytes out(100);
    size_t size = 0;
    EXPECT_FALSE(zlib_compress(data.data(), data.size(), out.data(), out.size(), &size));
    // In pieces, the stream does not end: the room runs out at a piece or
    // at the end, as far as the library has written.
    zlib_compressor packer(out.data(), out.size());
    for (size_t at = 0; at < data.size(); at += 1000)
        packer.add(data.data() + at, 1000);
    EXPECT_FALSE(packer.finish(&size));
    for (size_t room : {size_t(0), size_t(5)}) {
        zlib_compressor tiny(out.data(), room);
        EXPECT_FALSE(tiny.finish(&size)) << room;
    }
}

TEST(DeflateStream, WholeInflationRefusesWhatZlibRefusesAndOtherSizes)
{
    const bytes data = sprite_tiles(3000);
    const bytes packed = zlib_compressed(data, 6);
    bytes out(data.size() + 1);
    // Holding fewer or more bytes than asked is refused.
    EXPECT_FALSE(zlib_inflate_exact(packed.data(), packed.size(), out.data(), data.size() - 1));
    EXPECT_FALSE(zlib_inflate_exact(packed.data(), packed.size(), out.data(), data.size() + 1));
    // Every cut is refused; bytes after the end are ignored, as by zlib.
    for (size_t cut = 0; cut < packed.size(); ++cut)
        ASSERT_FALSE(zlib_inflate_exact(packed.data(), cut, out.data(), data.size())) << cut;
    bytes longer = packed;
    longer.push_back(0x42);
    EXPECT_TRUE(zlib_inflate_exact(longer.data(), longer.size(), out.data(), data.size()));
    // Every damaged byte zlib refuses is refused; what it accepts (a flip in
    // an unused bit) gives the same bytes.
    for (size_t at = 0; at < packed.size(); ++at)
        for (uint8_t flip : {0x01, 0x10, 0x80, 0xFF}) {
            bytes damaged = packed;
            damaged[at] ^= flip;
            bytes reference(data.size());
            uLongf size = uLongf(reference.size());
            const bool zlib_ok = uncompress(reference.data(), &size, damaged.data(), uLong(damaged.size())) == Z_OK
                                 && size == data.size();
            const bool ok = zlib_inflate_exact(damaged.data(), damaged.size(), out.data(), data.size());
            ASSERT_EQ(ok, zlib_ok) << "byte " << at << " ^ " << int(flip);
            if (ok) {
                ASSERT_EQ(std::memcmp(out.data(), reference.data(), reference.size()), 0);
            }
        }
}

// Inflates a raw stream fed in pieces of `piece` bytes into buffers of
// `room` bytes; false when it is damaged or cut short.
bool inflate_in_pieces(raw_inflater& in, const bytes& stream, size_t piece, size_t room, bytes* out)
{
    out->clear();
    bytes chunk(room);
    size_t fed = 0;
    while (true) {
        if (in.needs_input()) {
            if (fed == stream.size())
                return false;
            const size_t n = std::min(piece, stream.size() - fed);
            in.feed(stream.data() + fed, n);
            fed += n;
        }
        size_t produced = 0;
        const raw_inflater::status s = in.inflate(chunk.data(), chunk.size(), &produced);
        out->insert(out->end(), chunk.begin(), chunk.begin() + produced);
        if (s == raw_inflater::status::damaged)
            return false;
        if (s == raw_inflater::status::ended)
            return true;
    }
}

TEST(DeflateStream, RawStreamsInflateInAnyPieces)
{
    raw_inflater in;  // one inflater for every stream, reset between them
    for (const named_data& c : table()) {
        if (c.data.size() > (16 << 20))
            continue;  // the large run goes whole below
        SCOPED_TRACE(c.name);
        const bytes stream = raw_deflated(c.data);
        for (size_t piece : {size_t(1), size_t(1000), size_t(256 << 10)})
            for (size_t room : {size_t(1), size_t(4096), size_t(1 << 20)}) {
                if ((piece == 1 || room == 1) && c.data.size() > 100000)
                    continue;  // byte by byte only where it stays quick
                in.reset();
                bytes out;
                ASSERT_TRUE(inflate_in_pieces(in, stream, piece, room, &out)) << piece << " " << room;
                ASSERT_EQ(out, c.data) << piece << " " << room;
                EXPECT_EQ(in.total_out(), c.data.size());
            }
    }
    const bytes& erased = table().back().data;
    const bytes stream = raw_deflated(erased);
    in.reset();
    bytes out;
    out.reserve(erased.size());
    ASSERT_TRUE(inflate_in_pieces(in, stream, 256 << 10, 256 << 10, &out));
    EXPECT_EQ(out, erased);
}

TEST(DeflateStream, RawStreamsCutOrDamagedNeverEnd)
{
    const bytes data = sprite_tiles(50000);
    bytes stream = raw_deflated(data);
    raw_inflater in;
    bytes out;
    for (size_t cut : {size_t(0), size_t(1), stream.size() / 2, stream.size() - 1}) {
        in.reset();
        EXPECT_FALSE(inflate_in_pieces(in, bytes(stream.begin(), stream.begin() + cut), 100, 4096, &out)) << cut;
    }
    // A block of the reserved type, and a stored block whose length and
    // its complement disagree.
    for (const bytes& bad : {bytes{0x07, 0, 0, 0}, bytes{0x01, 0x05, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5}}) {
        in.reset();
        EXPECT_FALSE(inflate_in_pieces(in, bad, 100, 4096, &out));
    }
    // Input behind the end is left alone, and counted.
    in.reset();
    ASSERT_TRUE(inflate_in_pieces(in, stream, stream.size(), 4096, &out));
    EXPECT_EQ(in.input_behind_end(), 0u);
    const size_t whole = stream.size();
    stream.insert(stream.end(), 100, 0xEE);
    for (size_t piece : {size_t(333), stream.size()}) {
        in.reset();
        ASSERT_TRUE(inflate_in_pieces(in, stream, piece, 4096, &out));
        EXPECT_EQ(out, data);
        const size_t fed = std::min((whole + piece - 1) / piece * piece, stream.size());
        EXPECT_EQ(in.input_behind_end(), fed - whole) << piece;
    }
}

TEST(DeflateStream, Crc32IsZlibsOverEveryPieceSize)
{
    const bytes data = noise(3000, 9);
    const uint32_t whole = uint32_t(crc32_z(0, data.data(), data.size()));
    EXPECT_EQ(crc32_update(0, data.data(), data.size()), whole);
    for (size_t piece = 1; piece <= data.size(); ++piece) {
        uint32_t crc = 0;
        for (size_t at = 0; at < data.size(); at += piece)
            crc = crc32_update(crc, data.data() + at, std::min(piece, data.size() - at));
        ASSERT_EQ(crc, whole) << piece;
    }
    EXPECT_EQ(crc32_update(0, nullptr, 0), 0u);
    EXPECT_EQ(crc32_update(0x12345678, nullptr, 0), 0x12345678u);
    const bytes& erased = table().back().data;
    EXPECT_EQ(crc32_update(0, erased.data(), erased.size()), uint32_t(crc32_z(0, erased.data(), erased.size())));
}

}  // namespace
