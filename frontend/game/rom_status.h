// The editions' ROM status shown by Select Version and ROM Configuration.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/base/game_types.h"

// Refreshes edition_status and edition_status_text of every edition of the
// hosted set (after copying rom_path into the current edition's entry).
// check_rom is never asked about the current edition while its ROM is
// loaded. Only called while a set is hosted.
void rom_status_update();
