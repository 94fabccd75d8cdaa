// The board's NAND flash: 65,536 pages of 2,048 data bytes plus 64 spare
// bytes, erased in blocks of 64 pages, driven byte by byte through its data,
// command and address lanes. Every operation completes at once, so the ready
// line is always up when the CPU looks.
#pragma once

#include <cstdint>
#include <vector>

#include "core/shared_memory.h"
#include "core/state_stream.h"

struct nand_device {
    // One byte per erase block, 1 when the block changed since the image was
    // loaded; set by the board's command-lane handler and by state restores.
    std::vector<uint8_t> dirty_blocks;
    uint32_t page_data_size = 0;
    uint32_t page_size = 0;  // data plus spare bytes
    uint32_t page_count = 0;
    uint32_t block_shift = 0;  // pages per block = 1 << block_shift
    cow_view image;            // page p at p * page_size; written pages are the device's own
    uint8_t state = 0;         // one of the nand_state values
    uint8_t address_mode = 0;  // column modifier of small-page parts; always 0 here
    uint32_t page = 0;
    uint32_t column = 0;  // byte within the page; for ID reads the ID byte index
    uint32_t address_count = 0;
    uint8_t status = 0;                // bit 7 not write-protected, bit 6 ready, bit 0 failed
    uint8_t cache_status = 0;          // status bits 0-4 carried from a cache program
    std::vector<uint8_t> page_buffer;  // page_size bytes being programmed
    uint8_t id[4] = {};
    uint8_t alt_read = 0;  // alternate read area of other geometries; kept for save states
    uint32_t write_count = 0;
    uint32_t id_length = 0;
    uint32_t column_cycles = 0;
    uint32_t row_cycles = 0;
    uint32_t sequential_read = 0;  // 0: reads stop at the page end
};

enum nand_state : uint8_t {
    NAND_IDLE = 0,
    NAND_READ = 1,
    NAND_PROGRAM = 2,
    NAND_ERASE = 3,
    NAND_STATUS = 4,
    NAND_ID = 5,
    NAND_RANDOM_INPUT = 7,
    NAND_RANDOM_OUTPUT = 8,
};

inline uint32_t nand_block_size(const nand_device& nand) { return nand.page_size << nand.block_shift; }

void nand_configure(nand_device* nand);
// The image size of the configured geometry.
inline uint64_t nand_image_size(const nand_device& nand) { return uint64_t(nand.page_count) * nand.page_size; }
// Allocates page buffer and dirty map from the configured geometry; the
// image becomes a view of pristine, which is of the geometry's image size.
// Nothing is copied: the device's writes stay its own, and the pristine
// image never changes.
void nand_attach_image(nand_device* nand, const shared_memory& pristine);
// A pristine image of the configured geometry: the first bytes of data and
// 0xFF beyond them.
shared_memory nand_make_image(const nand_device& nand, const uint8_t* data, uint64_t len);
// nand_attach_image of a nand_make_image.
void nand_load_image(nand_device* nand, const uint8_t* data, uint64_t len);
// The block's bytes are the pristine image's again.
void nand_revert_block(nand_device* nand, uint32_t block);
void nand_reset(nand_device* nand);

void nand_command(nand_device* nand, uint8_t byte);
void nand_address(nand_device* nand, uint8_t byte);
void nand_write_data(nand_device* nand, uint8_t byte);
uint8_t nand_read_data(nand_device* nand);
bool nand_is_busy(const nand_device* nand);

// The record: fixed fields, page buffer, then every dirty block with its
// index and bytes. The reader marks the blocks it restores dirty; blocks it
// does not name are left as the caller prepared them. It takes memory only
// for a page buffer nand_load_image has not made: an allocation failure
// there throws std::bad_alloc with the fixed fields already replaced.
void nand_state_write(const nand_device* nand, state_stream& out);
void nand_state_read(nand_device* nand, state_reader& in);
