/*
 * Turns three environment strings into a run_options value.
 */
#include "core/run_options.h"

#include <cstdlib>

run_options run_options_from(const char* blit_thread, const char* recomp_debug, const char* recomp_dump)
{
    run_options options;
    // Unset and empty both keep the worker thread. Only the first character counts, so "01" turns
    // it off as well.
    options.blit_thread = !(blit_thread && blit_thread[0] == '0');
    options.recomp_debug = recomp_debug != nullptr;
    options.recomp_dump = recomp_dump != nullptr;
    if (recomp_dump)
        options.recomp_dump_folder = recomp_dump;
    return options;
}

run_options run_options_from_environment()
{
    return run_options_from(std::getenv("RQ7K_BLIT_THREAD"), std::getenv("RQ7K_RECOMP_DEBUG"),
                            std::getenv("RQ7K_RECOMP_DUMP"));
}
