// The id of a process that has ended: a writer that no longer runs, for
// tests of what the program makes of files such a writer left.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

// The pid of a child made and waited for; -1 when none could be made.
inline pid_t ended_process_id()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return child;
}
