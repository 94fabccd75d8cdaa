// Save-state slots: the FESTATE1 container, the slot files and their index.
#pragma once

#include <cstddef>
#include <cstdint>

struct slot_info;

// Checks a container held in memory; the payload inside data and its length,
// or null with the reason in error. Fills slot when given.
const uint8_t* festate_read(const uint8_t* data, size_t length, slot_info* slot, size_t* payload_length,
                            char* error, size_t error_size);
// Saves the running game into slot 0 (autosave) to 10.
void slot_save(int32_t slot);
// Loads the slot into the running game; 1 on success.
int32_t slot_load(int32_t slot);
// Reads all eleven slots into the index.
void slot_index_refresh();
// Destroys the slots' thumbnails and empties the index.
void slot_info_clear();
