// What the environment asks of a run, read once when the program sets up and
// handed to the parts that use it:
//   RQ7K_BLIT_THREAD  a value starting with "0" runs the blitter's command
//                     lists on the emulation thread instead of its worker;
//   RQ7K_RECOMP_DEBUG set (to anything): the recompiler prints each batch of
//                     addresses it sends to translation on stderr;
//   RQ7K_RECOMP_DUMP  set: the recompiler writes the C text of every unit to
//                     that folder (empty: the working folder).
#pragma once

#include <string>

struct run_options {
    bool blit_thread = true;
    bool recomp_debug = false;
    bool recomp_dump = false;
    std::string recomp_dump_folder;  // when recomp_dump; empty: the working folder
};

// The options from the three variables' values (null: not set).
run_options run_options_from(const char* blit_thread, const char* recomp_debug, const char* recomp_dump);

// The options from the process environment.
run_options run_options_from_environment();
