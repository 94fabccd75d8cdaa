// Process entry: the command line is UTF-8 on this platform as it stands.
#include "board/game_adapters.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv)
{
    standard_streams_settle();  // before SDL, the log or any file takes a descriptor
    return program_main(argc, argv, run_frontend_editions);
}
