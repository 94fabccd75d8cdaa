// Stand-in until the version screens exist: there is no status to refresh.
#include "frontend/rom_status.h"

void rom_status_update() {}
