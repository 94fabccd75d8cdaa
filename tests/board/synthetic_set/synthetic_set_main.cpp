// Makes the synthetic set: synthetic_set_make PROGRAM.bin OUT.zip
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_read.h"
#include "platform/file_saving.h"
#include "tests/board/synthetic_set/synthetic_set.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: synthetic_set_make PROGRAM.bin OUT.zip\n");
        // Status 2 means wrong usage, 1 a file that could not be read or written.
        return 2;
    }
    size_t size = 0;
    char* program = read_whole_file(argv[1], &size);
    if (!program) {
        std::fprintf(stderr, "synthetic_set_make: %s cannot be read\n", argv[1]);
        return 1;
    }
    // The vector copies the file's bytes and the archive is complete when this returns, so the
    // buffer can be freed before the write and no failure there leaks it.
    const std::vector<uint8_t> archive = synthetic_set_archive(std::vector<uint8_t>(program, program + size));
    std::free(program);
    if (!write_file_atomic(argv[2], archive.data(), archive.size())) {
        std::fprintf(stderr, "synthetic_set_make: %s not written: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    return 0;
}
