#include "blitter/ep1c12_state.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "core/state_fields.h"
#include "platform/deflate_stream.h"
#include "platform/scratch_buffer.h"

static_assert(std::endian::native == std::endian::little,
              "tiles are stored as little-endian pixel words straight from memory");

namespace {

constexpr size_t TILE_BYTES = 32 * 32 * sizeof(uint32_t);
constexpr size_t MAP_BYTES = EP1C12_TILE_COUNT / 8;

// Row r of tile t.
uint32_t* tile_row(pixel_bitmap& vram, int32_t t, int32_t r)
{
    const size_t x = size_t(t & 255) * 32, y = size_t(t >> 8) * 32 + size_t(r);
    return vram.pixels + y * size_t(vram.pitch) + x;
}

// Tiles never written since video memory was made hold only zeros; the
// others are looked at. Without a map every tile is looked at.
bool may_be_written(const ep1c12_device& d, int32_t t) { return d.written_tiles.empty() || d.written_tiles[size_t(t)]; }

bool tile_is_empty(pixel_bitmap& vram, int32_t t)
{
    for (int32_t r = 0; r < 32; ++r) {
        const uint32_t* row = tile_row(vram, t, r);
        for (int32_t x = 0; x < 32; ++x)
            if (row[x])
                return false;
    }
    return true;
}

void fail(state_reader& in) { in.failed = 1; }

// After a compressor or inflater gave false: memory that ran out is thrown,
// never taken for tiles that do not compress or a damaged stream.
void throw_if_out_of_memory()
{
    if (errno == ENOMEM)
        throw std::bad_alloc();
}

// The fixed part's fields, in their saved order.
template <typename Io, typename Device>
void fixed_fields(Io& io, Device& d)
{
    io(d.list_addr);
    io(d.scroll_x);
    io(d.scroll_y);
    io(d.clip_x);
    io(d.clip_y);
    io(d.run_addr);
    io(d.run_clip_x);
    io(d.run_clip_y);
    io(d.clip.min_x);
    io(d.clip.max_x);
    io(d.clip.min_y);
    io(d.clip.max_y);
    io(d.busy);
    io(d.busy_ns);
    io(d.cheap_count);
    io(d.config_count);
    io(d.config_last);
    io(d.fpga_revision);
    io.bytes(d.config_bits, EP1C12_CONFIG_BYTES);
}

}  // namespace

namespace {

// The most bytes a section with at most `tiles` tiles stored takes.
uint64_t section_bound(uint64_t tiles, ep1c12_tiles form)
{
    if (form == ep1c12_tiles::left_out)
        return EP1C12_STATE_FIXED_BYTES;
    const uint64_t raw = tiles * TILE_BYTES;
    return EP1C12_STATE_FIXED_BYTES + MAP_BYTES + 2 * sizeof(uint64_t)
           + (form == ep1c12_tiles::compressed ? zlib_compress_bound(size_t(raw)) : raw);
}

}  // namespace

uint64_t ep1c12_state_full_max() { return section_bound(EP1C12_TILE_COUNT, ep1c12_tiles::compressed); }

uint64_t ep1c12_state_room(const ep1c12_device& device, ep1c12_tiles tiles)
{
    const std::vector<uint8_t>& written = device.written_tiles;
    const uint64_t may_hold =
        written.empty() ? uint64_t(EP1C12_TILE_COUNT)
                        : uint64_t(written.size() - size_t(std::count(written.begin(), written.end(), uint8_t(0))));
    return section_bound(may_hold, tiles);
}

namespace {

// Tiles go out a batch at a time through one buffer, gathered from their
// rows and compressed or appended from there, instead of through a buffer
// of them all in memory fresh from the system. A batch is large enough for
// the compressor to store what does not compress as it stands: in smaller
// pieces it codes noise as literals, slower both ways.
constexpr size_t BATCH_TILES = 1024;

template <typename Sink>
bool gather_tiles(pixel_bitmap& vram, const std::vector<int32_t>& stored, Sink sink)
{
    const scratch_buffer batch(BATCH_TILES * TILE_BYTES);
    for (size_t first = 0; first < stored.size(); first += BATCH_TILES) {
        const size_t count = std::min(BATCH_TILES, stored.size() - first);
        uint8_t* to = batch.data();
        for (size_t i = first; i < first + count; ++i)
            for (int32_t r = 0; r < 32; ++r, to += 32 * sizeof(uint32_t))
                std::memcpy(to, tile_row(vram, stored[i], r), 32 * sizeof(uint32_t));
        if (!sink(batch.data(), count * TILE_BYTES))
            return false;
    }
    return true;
}

// Puts the stored tiles into video memory from `from` (4,096 bytes each, in
// the map's order), clears the tiles that may hold pixels and are not
// stored, and makes the written map the stored one.
void place_tiles(ep1c12_device& d, const std::vector<uint8_t>& map, const uint8_t* from)
{
    pixel_bitmap& vram = *d.vram;
    for (int32_t t = 0; t < EP1C12_TILE_COUNT; ++t) {
        const bool present = map[size_t(t) >> 3] & (1u << (t & 7));
        if (!present && !may_be_written(d, t))
            continue;
        if (!d.written_tiles.empty())
            d.written_tiles[size_t(t)] = present;
        if (!present && tile_is_empty(vram, t))
            continue;  // already zero: leave untouched pages unmapped
        for (int32_t r = 0; r < 32; ++r) {
            uint32_t* row = tile_row(vram, t, r);
            if (present) {
                std::memcpy(row, from, 32 * sizeof(uint32_t));
                from += 32 * sizeof(uint32_t);
            } else {
                std::memset(row, 0, 32 * sizeof(uint32_t));
            }
        }
    }
}

}  // namespace

bool ep1c12_state_write(ep1c12_device& d, state_stream& out, ep1c12_tiles tiles)
{
    ep1c12_wait_idle(d);
    state_saver io{out};
    fixed_fields(io, d);
    if (tiles == ep1c12_tiles::left_out)
        return true;

    pixel_bitmap& vram = *d.vram;
    std::vector<uint8_t> map(MAP_BYTES, 0);
    std::vector<int32_t> stored;
    for (int32_t t = 0; t < EP1C12_TILE_COUNT; ++t) {
        if (!may_be_written(d, t) || tile_is_empty(vram, t))
            continue;
        map[size_t(t) >> 3] |= uint8_t(1u << (t & 7));
        stored.push_back(t);
    }
    const size_t raw_size = stored.size() * TILE_BYTES;
    if (tiles == ep1c12_tiles::plain) {
        out.reserve(out.size() + map.size() + sizeof(uint64_t) + raw_size);
        state_put_bytes(out, map.data(), map.size());
        state_put_u64(out, raw_size);
        return gather_tiles(vram, stored, [&out](const uint8_t* batch, size_t size) {
            state_put_bytes(out, batch, size);
            return true;
        });
    }
    const scratch_buffer packed(zlib_compress_bound(raw_size));
    zlib_compressor packer(packed.data(), packed.size());
    size_t packed_size = 0;
    if (!gather_tiles(vram, stored, [&packer](const uint8_t* batch, size_t size) { return packer.add(batch, size); })
        || !packer.finish(&packed_size)) {
        throw_if_out_of_memory();
        return false;
    }
    out.reserve(out.size() + map.size() + 2 * sizeof(uint64_t) + packed_size);
    state_put_bytes(out, map.data(), map.size());
    state_put_u64(out, raw_size);
    state_put_u64(out, packed_size);
    state_put_bytes(out, packed.data(), packed_size);
    return true;
}

void ep1c12_state_read(ep1c12_device& d, state_reader& in, ep1c12_tiles tiles)
{
    ep1c12_wait_idle(d);
    state_loader io{in};
    fixed_fields(io, d);
    if (tiles == ep1c12_tiles::left_out)
        return;

    std::vector<uint8_t> map(MAP_BYTES, 0);
    state_reader_bytes(in, map.data(), map.size());
    uint64_t raw_size = 0, packed_size = 0;
    state_reader_u64(in, raw_size);
    if (tiles == ep1c12_tiles::compressed)
        state_reader_u64(in, packed_size);
    uint64_t stored = 0;
    for (uint8_t byte : map)
        stored += uint64_t(std::popcount(byte));
    const uint64_t data_size = tiles == ep1c12_tiles::compressed ? packed_size : raw_size;
    if (in.failed || raw_size > EP1C12_VRAM_BYTES || raw_size != stored * TILE_BYTES || data_size > in.size - in.pos
        || !d.vram)
        return fail(in);

    if (tiles == ep1c12_tiles::plain) {
        place_tiles(d, map, in.data + in.pos);
        in.pos += raw_size;
        return;
    }
    const scratch_buffer raw{size_t(raw_size)};
    if (!zlib_inflate_exact(in.data + in.pos, size_t(packed_size), raw.data(), size_t(raw_size))) {
        throw_if_out_of_memory();
        return fail(in);
    }
    in.pos += packed_size;
    place_tiles(d, map, raw.data());
}
