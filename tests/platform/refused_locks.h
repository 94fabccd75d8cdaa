// A file system that keeps no file locks, as the writer's locks meet one: while
// set, every open-file-description lock this test program asks for is
// refused (EINVAL), as a kernel or file system without them refuses it.
#pragma once

#include <atomic>

extern std::atomic<bool> file_locks_refused;

// Sets file_locks_refused for as long as it lives.
class refused_file_locks {
public:
    explicit refused_file_locks(bool refused = true) { file_locks_refused = refused; }
    ~refused_file_locks() { file_locks_refused = false; }
    refused_file_locks(const refused_file_locks&) = delete;
    refused_file_locks& operator=(const refused_file_locks&) = delete;
};
