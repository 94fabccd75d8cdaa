// Whether a process is stopped by a signal (state T in /proc), for tests
// that freeze the program part way through and let it go on later.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

// False for a process that runs, is traced or has ended, also when it ends
// while its record is read (the read then fails with ESRCH).
inline bool process_stopped(pid_t pid)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char record[1024];
    const ssize_t length = read(fd, record, sizeof record);
    close(fd);
    if (length <= 0)
        return false;
    const std::string stat(record, size_t(length));
    const size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && stat.compare(name_end, 3, ") T") == 0;
}
