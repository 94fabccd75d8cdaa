// ROM sets from zip archives: the input is the archive, read whole into
// memory and opened there by the loader.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz/rom_load.h"
#include "tests/scratch_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/rq7k-fuzz-zip-XXXXXX";
        const int fd = mkstemp(name);
        fuzz_require(fd >= 0, "cannot make the temporary archive");
        close(fd);
        fuzz_require(scratch_path_add(name), "cannot keep the temporary archive's name");
        return std::string(name);
    }();
    FILE* file = std::fopen(path.c_str(), "wb");
    fuzz_require(file && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
                 "cannot write the temporary archive");
    fuzz_load_rom_set(path.c_str());
    return 0;
}
