// Writes a save-state slot file of a board whose memory is in use, for
// timing F5 and F9 in the real program: the first edition of the set booted
// on the interpreter, its memory filled as bench_board_persistence's "used
// memory" row fills it, wrapped in the frontend's own container.
//   bench_used_slot SET SLOT_FILE
#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/board_persistence/used_board.h"
#include "board/board_state.h"
#include "board/game_adapters.h"
#include "frontend/base/frontend_state.h"
#include "frontend/files/festate.h"
#include "platform/file_saving.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_used_slot SET SLOT_FILE\n");
        return 2;
    }
    const game_adapter& game = adapter_editions().adapters[0];
    adapter_interpreter = true;
    char message[512] = "";
    if (!game.load_rom(argv[1], message, sizeof message)) {
        std::fprintf(stderr, "bench_used_slot: %s\n", message);
        return 1;
    }
    board_state& b = *adapter_board;
    std::mt19937 rng(1);
    fill_used_ram(b, rng);
    draw_sprite_tiles(b, rng);

    fe.adapter = &game;
    size_t length = 0;
    uint8_t* container = festate_write(&length);
    const bool written = container && write_file_atomic(argv[2], container, length);
    std::free(container);
    game.unload();
    if (!written) {
        std::fprintf(stderr, "bench_used_slot: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("bench_used_slot: %s, %zu bytes\n", argv[2], length);
    return 0;
}
