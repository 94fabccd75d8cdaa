/*
 * Makes and applies the compressed deltas that take the board back in time. Making one writes the
 * partial state, finds changed RAM pages by comparing with the base and changed tiles by the dirty
 * map, and moves the base only once the finished block exists. Applying one parses the whole
 * content before it touches RAM or video memory, then copies the base back and, with step, patches
 * the base with the delta's older contents. Both directions use rewind_work as their buffer, so
 * neither may count on what the other left there.
 */
#include "board/rewind.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "blitter/ep1c12_state.h"
#include "board/board_frame.h"
#include "board/board_state.h"
#include "board/save_state.h"
#include "platform/deflate_stream.h"
#include "platform/scratch_buffer.h"

namespace {

constexpr uint32_t TILES_PER_ROW = EP1C12_VRAM_WIDTH / EP1C12_TILE_SIZE;
// RAM is addressed in 8-byte words, 512 to a page: page 3 starts at word 1536.
constexpr uint32_t PAGE_WORDS = REWIND_PAGE_BYTES / 8;
constexpr size_t VRAM_PIXELS = size_t(EP1C12_VRAM_WIDTH) * EP1C12_VRAM_HEIGHT;

constexpr uint64_t CACHE_PAGES = BOARD_RAM_SIZE / STATE_CACHE_PAGE_BYTES;

// Built byte by byte, so the address needs no alignment and the host's byte order does not matter:
// 10 02 00 00 (hex) reads as 528.
uint32_t read_le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_le32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Tiles are numbered along each row of tiles, then downwards: tile TILES_PER_ROW + 2 starts 32
// pixel rows down and 64 pixels in.
uint32_t* tile_origin(uint32_t* pixels, uint32_t tile)
{
    return pixels + size_t(tile / TILES_PER_ROW) * EP1C12_TILE_SIZE * EP1C12_VRAM_WIDTH
           + size_t(tile % TILES_PER_ROW) * EP1C12_TILE_SIZE;
}

// A tile's 32 rows of 32 pixels, top row first, as 4,096 bytes.
void append_tile(state_stream& out, uint32_t* pixels, uint32_t tile)
{
    const uint32_t* row = tile_origin(pixels, tile);
    for (int32_t y = 0; y < EP1C12_TILE_SIZE; ++y, row += EP1C12_VRAM_WIDTH)
        state_put_bytes(out, row, EP1C12_TILE_SIZE * sizeof(uint32_t));
}

void store_tile(uint32_t* pixels, uint32_t tile, const uint8_t* bytes)
{
    uint32_t* row = tile_origin(pixels, tile);
    for (int32_t y = 0; y < EP1C12_TILE_SIZE; ++y, row += EP1C12_VRAM_WIDTH)
        std::memcpy(row, bytes + size_t(y) * EP1C12_TILE_SIZE * 4, EP1C12_TILE_SIZE * sizeof(uint32_t));
}

void copy_tile(uint32_t* to, uint32_t* from, uint32_t tile)
{
    uint32_t* dst = tile_origin(to, tile);
    const uint32_t* src = tile_origin(from, tile);
    for (int32_t y = 0; y < EP1C12_TILE_SIZE; ++y, dst += EP1C12_VRAM_WIDTH, src += EP1C12_VRAM_WIDTH)
        std::memcpy(dst, src, EP1C12_TILE_SIZE * sizeof(uint32_t));
}

// One listed page or tile: its number and where its 4,096 bytes start.
struct listed {
    uint32_t number;
    const uint8_t* bytes;
};

// Reads a count and that many {number, 4,096 bytes}; false when a number is
// not below `limit` or the data ends early.
bool read_list(state_reader& r, uint32_t limit, uint32_t entry_bytes, std::vector<listed>& out)
{
    uint32_t count = 0;
    state_reader_u32(r, count);
    // Dividing the bytes left avoids an overflowing product: with 4,096-byte entries, 8,200 bytes
    // left allow a count of 2 but not 3. The test also bounds the reserve below and lets the loop
    // advance without checking the length again.
    if (r.failed || count > (r.size - r.pos) / (4 + uint64_t(entry_bytes)))
        return false;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t number = 0;
        state_reader_u32(r, number);
        if (number >= limit)
            return false;
        // The entry points into the reader's data instead of copying it, so that buffer must
        // outlive the list.
        out.push_back({number, r.data + r.pos});
        r.pos += entry_bytes;
    }
    return true;
}

}  // namespace

// Each listed block, page or tile takes 4 more bytes for its number, and the two lone 4s are the
// page and tile counts. rewind_apply_delta refuses a larger raw size before it allocates a buffer
// for it.
const uint64_t REWIND_MAX_RAW_SIZE =
    STATE_SMALL_RECORDS_MAX + SH3_STATE_SIZE + YMZ770_STATE_SIZE + EP1C12_STATE_FIXED_BYTES
    + STATE_MAX_ACTIVE_TIMERS * STATE_TRANSIENT_ENTRY_BYTES + STATE_NAND_BLOCKS_MAX * (4 + STATE_NAND_BLOCK_BYTES)
    + CACHE_PAGES * (4 + STATE_CACHE_PAGE_BYTES) + 4 + REWIND_PAGES * (4 + uint64_t(REWIND_PAGE_BYTES)) + 4
    + uint64_t(EP1C12_TILE_COUNT) * (4 + REWIND_TILE_BYTES);

void rewind_take_base(board_state& board)
{
    board_state& b = board;
    ep1c12_wait_idle(b.blitter);
    b.rewind_ram_base.assign(b.ram, b.ram + BOARD_RAM_WORDS);
    const uint32_t* pixels = b.blitter.vram->pixels;
    b.rewind_vram_base.assign(pixels, pixels + VRAM_PIXELS);
    // Cleared together with the copy, because the map is the one record of which tiles differ from
    // the base; RAM has none and is compared instead.
    std::fill(b.blitter.dirty_tiles.begin(), b.blitter.dirty_tiles.end(), uint8_t(0));
    b.rewind_base_valid = 1;
}

uint8_t* rewind_make_delta(board_state& board, size_t& length)
{
    board_state& b = board;
    // A base taken just now matches RAM and has a clear dirty map, which leaves the first delta no
    // page or tile to list.
    if (!b.rewind_base_valid)
        rewind_take_base(b);
    ep1c12_wait_idle(b.blitter);

    state_stream& content = b.rewind_work;
    content.clear();
    if (!state_write(b, content, true))
        return nullptr;
    std::vector<uint32_t> pages, tiles;
    for (uint32_t p = 0; p < REWIND_PAGES; ++p)
        if (std::memcmp(b.ram + size_t(p) * PAGE_WORDS, b.rewind_ram_base.data() + size_t(p) * PAGE_WORDS,
                        REWIND_PAGE_BYTES)
            != 0)
            pages.push_back(p);
    for (uint32_t t = 0; t < uint32_t(EP1C12_TILE_COUNT); ++t)
        if (b.blitter.dirty_tiles[t] == 1)
            tiles.push_back(t);
    // The 8 is for the two counts. Tiles are as large as pages, so one entry size serves both: two
    // pages and one tile add 8 + 3 x 4,100 = 12,308 bytes.
    content.reserve(content.size() + 8 + (pages.size() + tiles.size()) * (4 + REWIND_PAGE_BYTES));
    state_put_u32(content, uint32_t(pages.size()));
    for (uint32_t p : pages) {
        state_put_u32(content, p);
        // The base's bytes are stored, not the present ones: stepping back needs what stood here
        // at the snapshot before, and the base is overwritten further down.
        state_put_bytes(content, b.rewind_ram_base.data() + size_t(p) * PAGE_WORDS, REWIND_PAGE_BYTES);
    }
    state_put_u32(content, uint32_t(tiles.size()));
    for (uint32_t t : tiles) {
        state_put_u32(content, t);
        append_tile(content, b.rewind_vram_base.data(), t);
    }

    // Compressed into a kept scratch buffer and copied out at its size: a
    // block of the bound's size would be fresh memory at every step.
    const scratch_buffer packed(zlib_compress_bound(content.size()));
    size_t packed_size = 0;
    if (!state_compress(content.data(), content.size(), packed.data(), packed.size(), &packed_size))
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(REWIND_HEADER_BYTES + packed_size));
    if (!block)
        return nullptr;
    put_le32(block, uint32_t(content.size()));
    put_le32(block + 4, uint32_t(packed_size));
    std::memcpy(block + REWIND_HEADER_BYTES, packed.data(), packed_size);
    // Set after the last step that can fail; from here on there are only copies, so base and dirty
    // map move together.
    length = REWIND_HEADER_BYTES + packed_size;

    // The block exists: the base moves to now.
    for (uint32_t p : pages)
        std::memcpy(b.rewind_ram_base.data() + size_t(p) * PAGE_WORDS, b.ram + size_t(p) * PAGE_WORDS,
                    REWIND_PAGE_BYTES);
    for (uint32_t t : tiles) {
        copy_tile(b.rewind_vram_base.data(), b.blitter.vram->pixels, t);
        b.blitter.dirty_tiles[t] = 0;
    }
    return block;
}

bool rewind_apply_delta(board_state& board, const uint8_t* data, uint64_t length, bool step)
{
    board_state& b = board;
    if (!b.rewind_base_valid || !data || length < REWIND_HEADER_BYTES)
        return false;
    const uint32_t raw_size = read_le32(data), packed_size = read_le32(data + 4);
    // The subtraction cannot wrap, as length was found to be at least the header's size. Bytes
    // beyond packed_size are accepted and not read.
    if (length - REWIND_HEADER_BYTES < packed_size || raw_size > REWIND_MAX_RAW_SIZE)
        return false;
    const scratch_buffer content(raw_size);
    if (!zlib_inflate_exact(data + REWIND_HEADER_BYTES, packed_size, content.data(), raw_size))
        return false;
    if (!state_check_header(b, content.data(), raw_size))
        return false;
    ep1c12_wait_idle(b.blitter);

    // A state that does not read, or lists that do not, put the partial
    // state back and leave RAM, video memory, dirty map and base alone.
    state_stream& backup = b.rewind_work;
    backup.clear();
    if (!state_write(b, backup, true))
        return false;
    auto restore_backup = [&] {
        state_reader again = state_reader_over(backup.data(), backup.size());
        state_read(b, again, true);
    };
    state_reader r = state_reader_over(content.data(), raw_size);
    std::vector<listed> pages, tiles;
    // The order follows the content: partial state, pages, tiles, and then nothing more. The lists
    // only gather pointers, so once state_read has run, putting the partial state back undoes
    // everything, also when memory runs out midway.
    try {
        if (!state_read(b, r, true) || !read_list(r, REWIND_PAGES, REWIND_PAGE_BYTES, pages)
            || !read_list(r, uint32_t(EP1C12_TILE_COUNT), REWIND_TILE_BYTES, tiles) || r.pos != r.size) {
            restore_backup();
            return false;
        }
    } catch (const std::bad_alloc&) {
        restore_backup();
        throw;
    }

    // RAM has no dirty map, so all of it is copied; video memory needs only its marked tiles.
    std::memcpy(b.ram, b.rewind_ram_base.data(), BOARD_RAM_SIZE);
    uint32_t* vram = b.blitter.vram->pixels;
    for (uint32_t t = 0; t < uint32_t(EP1C12_TILE_COUNT); ++t) {
        if (b.blitter.dirty_tiles[t] != 1)
            continue;
        copy_tile(vram, b.rewind_vram_base.data(), t);
        b.blitter.dirty_tiles[t] = 0;
        b.blitter.written_tiles[t] = 1;
    }
    // Board and base are equal here. Take snapshots A and then B: B's delta holds A's contents of
    // what changed between them, so applying it with step leaves the board at B and the base at A,
    // ready for A's delta.
    if (step) {
        for (const listed& page : pages)
            std::memcpy(b.rewind_ram_base.data() + size_t(page.number) * PAGE_WORDS, page.bytes, REWIND_PAGE_BYTES);
        for (const listed& tile : tiles) {
            store_tile(b.rewind_vram_base.data(), tile.number, tile.bytes);
            // Pages need no mark, since the next comparison finds them, but a tile that differs
            // from the base is seen only through this map.
            b.blitter.dirty_tiles[tile.number] = 1;
        }
    }
    // Must follow the RAM copy, which replaced memory under the recompiler.
    if (b.recompiler)
        b.recompiler->revalidate_modules();
    if (b.render_enabled)
        board_render_screen(&b);
    return true;
}
