// Stand-in for the frontend's main until the window and main loop exist:
// there is nothing to run yet, so the run ends normally.
#include "frontend/frontend_entry.h"

int fe_main(int, const char* const*)
{
    return 0;
}
