// sh3run's ELF loader: the input is the file; an accepted one is loaded
// into the machine's ROM and RAM. (It is not run: a program may reach the
// CPU's fatal paths, which end the process by design.)
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/sh3run/sh3_elf.h"
#include "tools/sh3run/sh3_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    sh3_elf_image image;
    std::string error;
    if (!sh3_elf_parse(file, sh3_machine::memory_areas, image, error)) {
        fuzz_require(!error.empty(), "a refused file gives no message");
        return 0;
    }
    size_t bytes = 0;
    for (const sh3_elf_segment& segment : image.segments)
        bytes += segment.bytes.size();
    fuzz_require(bytes <= sh3_machine::ROM_SIZE + sh3_machine::RAM_SIZE, "segments larger than the memory");
    sh3_machine machine;
    fuzz_require(machine.load(image, error), "an accepted file does not load");
    return 0;
}
