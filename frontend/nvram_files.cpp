// Stand-ins until NVRAM files exist: nothing is kept across runs.
#include "frontend/nvram_files.h"

void nvram_file_save() {}
void nvram_file_restore() {}
