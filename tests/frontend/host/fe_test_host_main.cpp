// fe_test_host: the frontend hosting the test game, for runs from outside
// (the command line as users give it, a real display, signals). With
// FE_TEST_CALLS set, the adapter's call log is written to that file at exit,
// one call a line; with FE_TEST_FAIL_AT=N, run_frame fails at frame N.
#include <cstdio>
#include <cstdlib>

#include "frontend/game_adapter.h"
#include "tests/frontend/test_adapter.h"

int main(int argc, char** argv)
{
    test_adapter_config config;
    if (const char* frame = getenv("FE_TEST_FAIL_AT"))
        config.fail_at_frame = atoi(frame);
    test_adapter_configure(config);
    const int code = run_frontend_editions(test_adapter_set(), argc, argv);
    if (const char* path = getenv("FE_TEST_CALLS")) {
        if (FILE* f = fopen(path, "w")) {
            for (const std::string& call : test_adapter_calls())
                fprintf(f, "%s\n", call.c_str());
            fclose(f);
        }
    }
    return code;
}
