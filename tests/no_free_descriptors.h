// Makes every opening of a file fail while it lives, as in a process that has
// used up its file descriptors (EMFILE); files already open, such as the log,
// go on working. For tests of failed writes that must keep the old file in
// place, which no folder or permission can do for root.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

class no_free_descriptors {
public:
    no_free_descriptors()
    {
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        const int lowest_free = open("/dev/null", O_RDONLY | O_CLOEXEC);
        EXPECT_GE(lowest_free, 0);
        close(lowest_free);
        rlimit capped = saved;
        capped.rlim_cur = rlim_t(lowest_free);
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &capped), 0);
    }
    ~no_free_descriptors() { setrlimit(RLIMIT_NOFILE, &saved); }
    no_free_descriptors(const no_free_descriptors&) = delete;
    no_free_descriptors& operator=(const no_free_descriptors&) = delete;

private:
    rlimit saved{};
};
