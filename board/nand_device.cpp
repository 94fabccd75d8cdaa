/*
 * Models the flash chip as a state machine over one flat image. A command byte selects the state,
 * address bytes fill page and column, and data bytes then move as that state allows. Programmed
 * bytes gather in the page buffer and reach the image at the confirm command, while reads come
 * from the image directly. The geometry must be configured before an image is attached, because
 * the buffer, the dirty map and the offsets derive from it. Programming and erasing here don't
 * mark dirty_blocks, yet a saved state holds just the marked blocks, so the caller has to mark
 * them.
 */
#include "board/nand_device.h"

#include <algorithm>
#include <cstring>

#include "core/state_fields.h"

void nand_configure(nand_device* nand)
{
    nand->page_data_size = 2048;
    nand->page_size = 2048 + 64;
    nand->page_count = 65536;
    // 64 pages of 2,112 bytes make a block of 135,168 bytes, and 65,536 pages make 1,024 blocks.
    nand->block_shift = 6;
    const uint8_t id[4] = {0xEC, 0xF1, 0x00, 0x15};
    std::memcpy(nand->id, id, sizeof id);
    nand->id_length = 4;
    nand->column_cycles = 2;
    // Two row bytes reach pages 0 to 65,535, exactly the page count.
    nand->row_cycles = 2;
    nand->sequential_read = 0;
}

void nand_attach_image(nand_device* nand, const shared_memory& pristine)
{
    // Replaces the view, so what was written through the former one is gone. The command state is
    // not touched; nand_reset does that.
    nand->image = cow_view(pristine);
    nand->page_buffer.assign(nand->page_size, 0);
    nand->dirty_blocks.assign(nand->page_count >> nand->block_shift, 0);
}

shared_memory nand_make_image(const nand_device& nand, const uint8_t* data, uint64_t len)
{
    const uint64_t size = nand_image_size(nand);
    // Null data gives a wholly erased image, and data longer than the image is cut.
    const uint64_t copied = data ? std::min(len, size) : 0;
    shared_memory image(size);
    if (copied)
        std::memcpy(image.data(), data, copied);
    // Past the data the image is erased: whole units share one erased unit.
    const uint64_t unit = SHARED_UNIT_BYTES;
    // Rounded up to a whole unit. If the unit were 4,096 and 5,000 bytes were copied, sharing
    // would start at 8,192 and bytes 5,000 to 8,191 would be filled directly.
    const uint64_t shared_from = std::min((copied + unit - 1) / unit * unit, size);
    // Rounded down to a whole unit, but not below shared_from. When the data ends in a partial
    // last unit, both equal the size and nothing is shared.
    const uint64_t shared_to = std::max(size / unit * unit, shared_from);
    std::memset(image.data() + copied, 0xFF, shared_from - copied);
    std::memset(image.data() + shared_to, 0xFF, size - shared_to);
    // One flag per whole unit; a partial unit at the end has none and is filled above.
    std::vector<uint8_t> erased(size / unit, 0);
    for (uint64_t i = shared_from / unit; i < shared_to / unit; ++i)
        erased[i] = 1;
    image.release_pages();
    image.share_uniform_units(unit, 0xFF, std::move(erased));
    return image;
}

void nand_load_image(nand_device* nand, const uint8_t* data, uint64_t len)
{
    nand_attach_image(nand, nand_make_image(*nand, data, len));
}

void nand_revert_block(nand_device* nand, uint32_t block)
{
    const uint64_t size = nand_block_size(*nand);
    // The block's dirty mark stays as it was; the caller has to clear it if it should go.
    nand->image.revert(block * size, size);
}

void nand_reset(nand_device* nand)
{
    nand->state = NAND_IDLE;
    nand->address_mode = 0;
    nand->page = 0;
    nand->column = 0;
    nand->alt_read = 0;
    // Ready and not write-protected. The image and the dirty map survive a reset.
    nand->status = 0xC0;
    nand->cache_status = 0;
    std::fill(nand->page_buffer.begin(), nand->page_buffer.end(), 0);
}

namespace {

// Programming only clears bits: each image byte is ANDed with the buffer.
void program_page(nand_device* nand, bool cache)
{
    // Keeps the write-protect bit and brings in the low bits left by an earlier cache program.
    nand->status = uint8_t((nand->status & 0x80) | nand->cache_status);
    if (nand->page < nand->page_count) {
        uint8_t* dst = nand->image.data() + uint64_t(nand->page) * nand->page_size;
        // An image byte of 0xF0 programmed with 0x3C becomes 0x30. Buffer bytes still at 0xFF
        // change nothing.
        for (uint32_t i = 0; i < nand->page_size; i++)
            dst[i] &= nand->page_buffer[i];
    }
    nand->status |= 0x40;
    nand->cache_status = cache ? uint8_t(nand->status & 0x1F) : 0;
    nand->state = NAND_IDLE;
}

void erase_block(nand_device* nand)
{
    nand->status &= 0x80;
    if (nand->page < nand->page_count) {
        // Clearing the low six bits gives the block's first page: page 130 becomes 128.
        const uint32_t first = nand->page & ~((1u << nand->block_shift) - 1);
        std::memset(nand->image.data() + uint64_t(first) * nand->page_size, 0xFF, nand_block_size(*nand));
    }
    nand->status |= 0x40;
    nand->state = NAND_IDLE;
}

void set_byte(uint32_t& field, uint32_t index, uint8_t byte)
{
    // Replaces one byte and keeps the rest: index 1 with 0xAB turns 0x1234 into 0xAB34. The index
    // must be below 4.
    const uint32_t shift = 8 * index;
    field = (field & ~(0xFFu << shift)) | (uint32_t(byte) << shift);
}

}  // namespace

void nand_command(nand_device* nand, uint8_t byte)
{
    // Commands accepted in this state return from the switch. One that comes out of sequence
    // breaks out and leaves the device idle.
    const uint8_t s = nand->state;
    const bool programming = s == NAND_PROGRAM || s == NAND_RANDOM_INPUT;
    switch (byte) {
    case 0x00:
        // Page and column are kept until address bytes arrive, so reading can go on where it was
        // after a status check.
        nand->state = NAND_READ;
        nand->address_mode = 0;
        nand->address_count = 0;
        return;
    case 0x05:
        // Moves the column within the page being read; the page itself is kept.
        if (s == NAND_READ || s == NAND_RANDOM_OUTPUT) {
            nand->state = NAND_RANDOM_OUTPUT;
            nand->address_count = 0;
            return;
        }
        break;
    case 0x10:
    case 0x15:
        if (programming) {
            program_page(nand, byte == 0x15);
            return;
        }
        break;
    case 0x30:
        // Reads come straight from the image, so the confirm only checks
        // that the whole address arrived.
        if (s == NAND_READ && nand->address_count >= nand->column_cycles + nand->row_cycles)
            return;
        break;
    case 0x60:
        nand->state = NAND_ERASE;
        nand->page = 0;
        nand->address_count = 0;
        return;
    case 0x70: nand->state = NAND_STATUS; return;
    case 0x80:
        nand->address_count = 0;
        nand->write_count = 0;
        nand->state = NAND_PROGRAM;
        // Bytes the program doesn't supply stay 0xFF and so leave the image as it is.
        std::fill(nand->page_buffer.begin(), nand->page_buffer.end(), 0xFF);
        return;
    case 0x85:
        // The buffer is not refilled, so one page can be put together from several pieces before
        // the confirm.
        if (programming) {
            nand->state = NAND_RANDOM_INPUT;
            nand->address_count = 0;
            nand->write_count = 0;
            return;
        }
        break;
    case 0x90:
        nand->state = NAND_ID;
        nand->address_count = 0;
        return;
    case 0xD0:
        if (s == NAND_ERASE) {
            erase_block(nand);
            return;
        }
        break;
    case 0xE0:
        if (s == NAND_RANDOM_OUTPUT)
            return;
        break;
    case 0xFF:
        nand->cache_status = 0;
        nand->state = NAND_IDLE;
        nand->address_mode = 0;
        nand->status = uint8_t((nand->status & 0x80) | 0x40);
        nand->alt_read = 0;
        return;
    default: break;
    }
    nand->state = NAND_IDLE;
}

void nand_address(nand_device* nand, uint8_t byte)
{
    const uint32_t n = nand->address_count;
    switch (nand->state) {
    case NAND_READ:
    case NAND_PROGRAM:
        // The column comes first and then the page, low byte first: 0x00, 0x08, 0x05, 0x01 give
        // column 2,048 and page 261. Further bytes are counted but ignored.
        if (n == 0)
            nand->page = 0;
        if (n < 2)
            set_byte(nand->column, n, byte);
        else if (n < 4)
            set_byte(nand->page, n - 2, byte);
        break;
    case NAND_ERASE:
        // An erase takes row bytes only; command 0x60 has already zeroed the page.
        if (n < 2)
            set_byte(nand->page, n, byte);
        break;
    case NAND_ID:
        if (n == 0)
            nand->column = byte;
        break;
    case NAND_RANDOM_INPUT:
    case NAND_RANDOM_OUTPUT:
        if (n < 2)
            set_byte(nand->column, n, byte);
        break;
    default: return;
    }
    nand->address_count = n + 1;
}

void nand_write_data(nand_device* nand, uint8_t byte)
{
    if (nand->state != NAND_PROGRAM && nand->state != NAND_RANDOM_INPUT)
        return;
    // A column set past the page by the address bytes has no buffer byte.
    if (nand->write_count < nand->page_size && nand->column < nand->page_size)
        nand->page_buffer[nand->column] = byte;
    // Counts dropped bytes too, so after page_size bytes the wrapped column can't overwrite the
    // start of the buffer.
    nand->write_count++;
    if (++nand->column == nand->page_size)
        nand->column = 0;
}

uint8_t nand_read_data(nand_device* nand)
{
    switch (nand->state) {
    case NAND_READ:
    case NAND_RANDOM_OUTPUT: {
        uint8_t value = 0xFF;
        if (nand->column < nand->page_size && nand->page < nand->page_count)
            value = nand->image[uint64_t(nand->page) * nand->page_size + nand->column];
        // Advances past the page end as well. With sequential_read at 0, reads there return 0xFF
        // until a new address is given.
        nand->column++;
        if (nand->sequential_read && nand->column == nand->page_size) {
            nand->column = 0;
            nand->page = nand->page + 1 < nand->page_count ? nand->page + 1 : 0;
        }
        return value;
    }
    // Passes bits 7, 6 and 0; the other status bits stay internal.
    case NAND_STATUS: return nand->status & 0xC1;
    case NAND_ID: {
        // ID reads past the last ID byte return 0.
        const uint8_t value = nand->column < nand->id_length ? nand->id[nand->column] : 0;
        nand->column++;
        return value;
    }
    default: return 0;
    }
}

bool nand_is_busy(const nand_device* nand) { return (nand->status & 0x40) == 0; }

namespace {

// The record's fixed fields, in their saved order.
template <typename Io, typename Nand>
void nand_fields(Io& io, Nand& nand)
{
    // Saving and loading both run through this list, so changing its order or a field's width
    // makes existing states unreadable.
    io(nand.state);
    io(nand.address_mode);
    io(nand.page);
    io(nand.column);
    io(nand.address_count);
    io(nand.write_count);
    io(nand.status);
    io(nand.cache_status);
    io(nand.alt_read);
    io.bytes(nand.page_buffer, nand.page_size);
}

}  // namespace

void nand_state_write(const nand_device* nand, state_stream& out)
{
    state_saver io{out};
    nand_fields(io, *nand);

    // The reader needs the number of blocks first, so this test must match the one in the loop
    // below.
    const uint32_t count =
        uint32_t(std::count_if(nand->dirty_blocks.begin(), nand->dirty_blocks.end(), [](uint8_t d) { return d != 0; }));
    state_put_u32(out, count);
    const uint32_t block_size = nand_block_size(*nand);
    for (uint32_t b = 0; b < nand->dirty_blocks.size(); b++) {
        if (!nand->dirty_blocks[b])
            continue;
        state_put_u32(out, b);
        state_put_bytes(out, nand->image.data() + uint64_t(b) * block_size, block_size);
    }
}

void nand_state_read(nand_device* nand, state_reader& in)
{
    state_loader io{in};
    nand_fields(io, *nand);
    // Any nonzero saved value becomes 1.
    nand->alt_read = nand->alt_read != 0;
    // The page is checked against the geometry, which is not part of the record.
    if (nand->page >= nand->page_count)
        in.failed = 1;

    uint32_t count = 0;
    state_reader_u32(in, count);
    const uint32_t block_size = nand_block_size(*nand);
    // Stops at the first failure: the caller undoes the load, and a damaged
    // count must not run on through billions of zero-filled entries.
    for (uint32_t i = 0; i < count && !in.failed; i++) {
        uint32_t block = 0;
        state_reader_u32(in, block);
        if (in.failed)
            break;
        // Checked before the copy, since the index becomes an offset into the image.
        if (block >= nand->dirty_blocks.size()) {
            in.failed = 1;
            break;
        }
        state_reader_bytes(in, nand->image.data() + uint64_t(block) * block_size, block_size);
        // Marks the block as changed, so the next save includes it.
        nand->dirty_blocks[block] = 1;
    }
}
