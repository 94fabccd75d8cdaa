// The editions' ROM status shown by Select Version and ROM Configuration.
#pragma once

void rom_status_update();
