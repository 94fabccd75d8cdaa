// Caps the size of any file this process writes while it lives, as a disk
// that fills up part way through a write: writes past the cap fail with
// EFBIG (SIGXFSZ is ignored meanwhile, so they fail rather than end the
// process). For tests of failed writes that must keep the old file in place.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

class small_file_size_limit {
public:
    explicit small_file_size_limit(rlim_t bytes)
    {
        signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~small_file_size_limit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, SIG_DFL);
    }
    small_file_size_limit(const small_file_size_limit&) = delete;
    small_file_size_limit& operator=(const small_file_size_limit&) = delete;

private:
    rlimit saved{};
};
