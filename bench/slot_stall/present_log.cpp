// Preloaded into the real program for timing its frame loop: appends to the
// file named by PRESENT_LOG, in CLOCK_MONOTONIC nanoseconds,
//   P <ns> <faults>      each SDL_RenderPresent, once it returns, with the
//                        process's page faults so far (minor and major)
//   K <scancode> <ns>    each F5 or F9 key-down SDL_PollEvent hands over
//   S <start ns> <ns>    each fsync or fdatasync, from any thread, and its length
// A line a write() to a file opened for appending, so lines of threads never
// mix and the log is whole whenever the program ends.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

int log_file()
{
    static std::once_flag opened;
    static int fd = -1;
    std::call_once(opened, [] {
        if (const char* path = std::getenv("PRESENT_LOG"))
            fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    });
    return fd;
}

long long now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

void add_line(const char* line)
{
    const int fd = log_file();
    if (fd >= 0 && write(fd, line, std::strlen(line)) < 0) {
        // A line lost: the measurement lacks it, the program goes on.
    }
}

template <typename Function>
Function next_definition(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int timed_sync(const char* name, int fd)
{
    const auto real = next_definition<int (*)(int)>(name);
    const long long start = now_ns();
    const int result = real(fd);
    char line[64];
    std::snprintf(line, sizeof line, "S %lld %lld\n", start, now_ns() - start);
    add_line(line);
    return result;
}

}  // namespace

void SDL_RenderPresent(SDL_Renderer* renderer)
{
    static const auto real = next_definition<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    real(renderer);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    char line[64];
    std::snprintf(line, sizeof line, "P %lld %ld\n", now_ns(), usage.ru_minflt + usage.ru_majflt);
    add_line(line);
}

int SDL_PollEvent(SDL_Event* event)
{
    static const auto real = next_definition<int (*)(SDL_Event*)>("SDL_PollEvent");
    const int got = real(event);
    if (got && event && event->type == SDL_KEYDOWN && !event->key.repeat
        && (event->key.keysym.scancode == SDL_SCANCODE_F5 || event->key.keysym.scancode == SDL_SCANCODE_F9)) {
        char line[48];
        std::snprintf(line, sizeof line, "K %d %lld\n", int(event->key.keysym.scancode), now_ns());
        add_line(line);
    }
    return got;
}

int fsync(int fd) { return timed_sync("fsync", fd); }
int fdatasync(int fd) { return timed_sync("fdatasync", fd); }
