// The bytes this process has read from files so far (the kernel's count of
// what read calls returned, /proc/self/io "rchar"): a test takes it before
// and after a step to see how much of a large file the step read, which no
// load on the machine can change. 0 when the system does not tell it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

inline uint64_t bytes_read_so_far()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}
