// The temporary folder of the tests and the fuzz targets goes away also when
// the program dies: each case is a child that makes a folder with a
// read-only subfolder in it, adds it, and ends as the case says.
#include "tests/scratch_paths.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A fresh folder, with files and a read-only folder holding one, added to
// the scratch paths.
std::string make_added_folder()
{
    std::string folder = (fs::temp_directory_path() / "rq7k-test-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        _exit(90);
    fs::create_directories(folder + "/states/game");
    std::ofstream(folder + "/states/game/slot01.fest") << "x";
    std::ofstream(folder + "/settings.ini") << "x";
    fs::permissions(folder + "/states", fs::perms::owner_read | fs::perms::owner_exec);
    if (!scratch_path_add(folder.c_str()))
        _exit(91);
    return folder;
}

TEST(ScratchPaths, GoWhenTheProgramEndsOrDies)
{
    const struct {
        const char* ending;
        int signal;                // 0: exit(0)
        bool descriptors_used_up;  // as a test of refusals for want of them leaves its process
    } cases[] = {
        {"exit", 0, false},
        {"abort (a finding, a sanitizer's report)", SIGABRT, false},
        {"a fault", SIGSEGV, false},
        {"SIGTERM (a test run's time-out)", SIGTERM, false},
        {"abort with every descriptor used", SIGABRT, true},
    };
    for (const auto& c : cases) {
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(pipe_ends[0]);
            const std::string folder = make_added_folder();
            if (write(pipe_ends[1], folder.c_str(), folder.size()) != ssize_t(folder.size()))
                _exit(92);
            close(pipe_ends[1]);
            if (c.descriptors_used_up) {
                rlimit none{};
                getrlimit(RLIMIT_NOFILE, &none);
                none.rlim_cur = 0;
                setrlimit(RLIMIT_NOFILE, &none);
            }
            if (c.signal == SIGSEGV) {  // a real fault, not a signal sent
                void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                *static_cast<volatile int*>(page) = 1;
            } else if (c.signal == SIGABRT)
                std::abort();
            else if (c.signal)
                raise(c.signal);
            std::exit(0);
        }
        close(pipe_ends[1]);
        char path[SCRATCH_PATH_CAPACITY] = {};
        const ssize_t n = read(pipe_ends[0], path, sizeof path - 1);
        close(pipe_ends[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_GT(n, 0) << c.ending;
        if (c.signal == SIGSEGV)
            EXPECT_TRUE(WIFSIGNALED(status)) << c.ending << ": " << status;  // a sanitizer ends it by abort
        else if (c.signal)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.ending << ": " << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.ending << ": " << status;
        EXPECT_FALSE(fs::exists(path)) << c.ending;
        if (fs::exists(path)) {  // leave nothing behind when the test fails
            fs::permissions(std::string(path) + "/states", fs::perms::owner_all);
            fs::remove_all(path);
        }
    }
}

// A child forked from the program that added a path leaves it alone, as the
// writers and death tests forked by tests do.
TEST(ScratchPaths, AForkedChildLeavesTheParentsPaths)
{
    std::string folder = (fs::temp_directory_path() / "rq7k-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    ASSERT_TRUE(scratch_path_add(folder.c_str()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        std::abort();
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(fs::is_directory(folder));
    scratch_path_remove(folder.c_str());
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
