// The files and folders that a test program or a fuzz target makes in the
// system's temporary folder. Each path added is removed, with everything in
// it, when the process ends without having removed it: on return from main
// or exit, and when a crash signal, an abort (the sanitizers end by abort),
// SIGTERM, SIGINT or SIGHUP ends it. Only the process that added a path
// removes it, never a child forked from it. (A sanitizer's report ends the
// process by abort only with abort_on_error=1, as tools/dev.sh sets it.)
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

inline constexpr int SCRATCH_PATHS_MAX = 8;
inline constexpr size_t SCRATCH_PATH_CAPACITY = 4096;
inline constexpr int SCRATCH_DEPTH_MAX = 64;

struct scratch_list {
    char paths[SCRATCH_PATHS_MAX][SCRATCH_PATH_CAPACITY];
    volatile sig_atomic_t used[SCRATCH_PATHS_MAX];
    pid_t owner;
};

inline scratch_list& scratch_paths()
{
    static scratch_list list;
    return list;
}

// Removes what is at name in the folder dir (a descriptor, or AT_FDCWD):
// a file or link, or a folder with its contents, to SCRATCH_DEPTH_MAX
// levels. Allocates no memory, so that it can run in a signal handler;
// folders are made writable first, so a test's read-only folder goes too.
inline void scratch_remove_at(int dir, const char* name, int depth)
{
    if (unlinkat(dir, name, 0) == 0 || (errno != EISDIR && errno != EPERM) || depth >= SCRATCH_DEPTH_MAX)
        return;
    const int folder = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    fchmod(folder, S_IRWXU);
    alignas(dirent64) char buffer[1024];
    for (;;) {
        const ssize_t n = getdents64(folder, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                scratch_remove_at(folder, entry->d_name, depth + 1);
        }
    }
    close(folder);
    unlinkat(dir, name, AT_REMOVEDIR);
}

inline void scratch_remove_all()
{
    scratch_list& list = scratch_paths();
    if (list.owner != getpid())
        return;
    // A test that ends with its descriptors used up (one that lowered its
    // limit to see a refusal) could open no folder to empty it.
    rlimit descriptors{};
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
        descriptors.rlim_cur = descriptors.rlim_max;
        setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    for (int i = 0; i < SCRATCH_PATHS_MAX; i++)
        if (list.used[i]) {
            scratch_remove_at(AT_FDCWD, list.paths[i], 0);
            list.used[i] = 0;
        }
}

namespace scratch_detail {

inline constexpr int SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGHUP};
inline struct sigaction previous[sizeof SIGNALS / sizeof SIGNALS[0]];

// Removes the paths, then hands the signal on to what stood before (a
// sanitizer's or libFuzzer's handler, or the default end): a fault of the
// process itself comes again as the handler returns; a signal sent to it
// (kill, raise and abort) is raised again.
inline void on_signal(int sig, siginfo_t* info, void*)
{
    const int saved_errno = errno;
    scratch_remove_all();
    for (size_t i = 0; i < sizeof SIGNALS / sizeof SIGNALS[0]; i++)
        if (SIGNALS[i] == sig)
            sigaction(sig, &previous[i], nullptr);
    const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
    if (!fault || info->si_code <= 0)
        raise(sig);
    errno = saved_errno;
}

inline void install()
{
    std::atexit(scratch_remove_all);
    struct sigaction action {};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof SIGNALS / sizeof SIGNALS[0]; i++)
        if (sigaction(SIGNALS[i], &action, &previous[i]) == 0 && previous[i].sa_handler == SIG_IGN)
            sigaction(SIGNALS[i], &previous[i], nullptr);  // an ignored signal stays ignored
}

}  // namespace scratch_detail

// Adds path (at most SCRATCH_PATH_CAPACITY - 1 bytes); false when it does
// not fit or the list is full.
inline bool scratch_path_add(const char* path)
{
    scratch_list& list = scratch_paths();
    if (list.owner != getpid()) {
        static const bool installed = (scratch_detail::install(), true);
        (void)installed;
        for (int i = 0; i < SCRATCH_PATHS_MAX; i++)
            list.used[i] = 0;  // a forked child's copy: not its to remove
        list.owner = getpid();
    }
    if (std::strlen(path) >= SCRATCH_PATH_CAPACITY)
        return false;
    for (int i = 0; i < SCRATCH_PATHS_MAX; i++)
        if (!list.used[i]) {
            std::memcpy(list.paths[i], path, std::strlen(path) + 1);
            list.used[i] = 1;
            return true;
        }
    return false;
}

// Removes path now, with everything in it, and forgets it.
inline void scratch_path_remove(const char* path)
{
    scratch_list& list = scratch_paths();
    scratch_remove_at(AT_FDCWD, path, 0);
    for (int i = 0; i < SCRATCH_PATHS_MAX; i++)
        if (list.used[i] && std::strcmp(list.paths[i], path) == 0)
            list.used[i] = 0;
}
