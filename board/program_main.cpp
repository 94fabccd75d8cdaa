// Process entry: the command line is UTF-8 on this platform as it stands.
#include "board/game_adapters.h"

int main(int argc, char** argv) { return program_main(argc, argv, run_frontend_editions); }
