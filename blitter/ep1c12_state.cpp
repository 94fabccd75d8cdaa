#include "blitter/ep1c12_state.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "core/state_fields.h"
#include "platform/deflate_stream.h"
#include "platform/scratch_buffer.h"

static_assert(std::endian::native == std::endian::little,
              "tiles are stored as little-endian pixel words straight from memory");

namespace {

constexpr size_t TILE_BYTES = 32 * 32 * sizeof(uint32_t);
constexpr size_t MAP_BYTES = EP1C12_TILE_COUNT / 8;
constexpr uint64_t VRAM_BYTES = uint64_t(EP1C12_VRAM_WIDTH) * EP1C12_VRAM_HEIGHT * 4;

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

uint64_t ep1c12_state_full_max()
{
    const size_t raw_max = size_t(EP1C12_TILE_COUNT) * EP1C12_TILE_SIZE * EP1C12_TILE_SIZE * sizeof(uint32_t);
    return EP1C12_STATE_FIXED_BYTES + MAP_BYTES + 2 * sizeof(uint64_t) + zlib_compress_bound(raw_max);
}

bool ep1c12_state_write(ep1c12_device& d, state_stream& out, bool full)
{
    ep1c12_wait_idle(d);
    state_saver io{out};
    fixed_fields(io, d);
    if (!full)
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
    // The tiles gathered into one buffer of their size, and compressed
    // from there: no buffer grows or is cleared before it is written.
    const size_t raw_size = stored.size() * TILE_BYTES;
    const scratch_buffer raw(raw_size);
    uint8_t* to = raw.data();
    for (int32_t t : stored)
        for (int32_t r = 0; r < 32; ++r, to += 32 * sizeof(uint32_t))
            std::memcpy(to, tile_row(vram, t, r), 32 * sizeof(uint32_t));
    const scratch_buffer packed(zlib_compress_bound(raw_size));
    size_t packed_size = 0;
    if (!zlib_compress(raw.data(), raw_size, packed.data(), packed.size(), &packed_size, deflate_level::fast))
        return false;
    out.reserve(out.size() + map.size() + 2 * sizeof(uint64_t) + packed_size);
    state_put_bytes(out, map.data(), map.size());
    state_put_u64(out, raw_size);
    state_put_u64(out, packed_size);
    state_put_bytes(out, packed.data(), packed_size);
    return true;
}

void ep1c12_state_read(ep1c12_device& d, state_reader& in, bool full)
{
    ep1c12_wait_idle(d);
    state_loader io{in};
    fixed_fields(io, d);
    if (!full)
        return;

    std::vector<uint8_t> map(MAP_BYTES, 0);
    state_reader_bytes(in, map.data(), map.size());
    uint64_t raw_size = 0, packed_size = 0;
    state_reader_u64(in, raw_size);
    state_reader_u64(in, packed_size);
    uint64_t stored = 0;
    for (uint8_t byte : map)
        stored += uint64_t(std::popcount(byte));
    if (in.failed || raw_size > VRAM_BYTES || raw_size != stored * TILE_BYTES || packed_size > in.size - in.pos
        || !d.vram)
        return fail(in);

    const scratch_buffer raw{size_t(raw_size)};
    if (!zlib_inflate_exact(in.data + in.pos, size_t(packed_size), raw.data(), size_t(raw_size)))
        return fail(in);
    in.pos += packed_size;

    pixel_bitmap& vram = *d.vram;
    const uint8_t* from = raw.data();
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
