/*
 * Joins the magic, the clock's EEPROM image and the NAND change list into one blob, and tells by
 * length and magic whether a block of bytes can be loaded as one.
 */
#include "board/nvram_blob.h"

#include <cstring>

#include "board/board_state.h"

namespace {

constexpr char NVRAM_MAGIC[4] = {'Q', 'E', 'M', 'N'};

}  // namespace

void nvram_build(const board_state& board, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> eeprom, changes;
    rtc9701_export_eeprom(board.rtc, eeprom);
    board_nand_changes(board, changes);
    out.clear();
    out.reserve(sizeof NVRAM_MAGIC + eeprom.size() + changes.size());
    out.insert(out.end(), NVRAM_MAGIC, NVRAM_MAGIC + sizeof NVRAM_MAGIC);
    out.insert(out.end(), eeprom.begin(), eeprom.end());
    out.insert(out.end(), changes.begin(), changes.end());
}

bool nvram_blob_marked(const uint8_t* data, size_t length)
{
    return data && length >= sizeof NVRAM_MAGIC && std::memcmp(data, NVRAM_MAGIC, sizeof NVRAM_MAGIC) == 0;
}

bool nvram_blob_accepted(const uint8_t* data, size_t length)
{
    return length >= NVRAM_LIST_OFFSET && nvram_blob_marked(data, length);
}

void nvram_drop_nand_changes(std::vector<uint8_t>& blob)
{
    // A longer blob is cut and a 516-byte one grows; zeroing bytes 516 to 519 then makes the count
    // read 0.
    blob.resize(NVRAM_EMPTY_BLOB);
    std::memset(blob.data() + NVRAM_LIST_OFFSET, 0, NVRAM_EMPTY_BLOB - NVRAM_LIST_OFFSET);
}
