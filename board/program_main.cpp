// Process entry: the command line is UTF-8 on this platform as it stands.
#include <malloc.h>

#include "board/game_adapters.h"
#include "platform/standard_streams.h"

// The C library gives each thread that allocates an arena of its own, up to
// eight a core, and each arena reserves 64 MB of address space: the
// renderer's threads alone held over a gigabyte of it, which a limit on
// address space (ulimit -v) then refused the game's own memory. The threads
// that allocate much are few (the main thread and the recompiler's compile
// thread); the others share.
constexpr int MALLOC_ARENAS = 4;

int main(int argc, char** argv)
{
    mallopt(M_ARENA_MAX, MALLOC_ARENAS);  // before any thread starts
    standard_streams_settle();            // before SDL, the log or any file takes a descriptor
    return program_main(argc, argv, run_frontend_editions);
}
