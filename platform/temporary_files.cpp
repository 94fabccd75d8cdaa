#include "platform/temporary_files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporary files are named "<target>.<pid>.<counter>.tmp" (temporary_name):
// the pid keeps two processes apart, the counter two writes of one process,
// and the pid tells later whether the writer may still run.
constexpr const char* TEMPORARY_SUFFIX = ".tmp";

// A temporary file younger than this is never taken for stale: a writer in
// another pid namespace (a container sharing the folder) cannot be asked
// about, and its file is never older than one write.
constexpr time_t STALE_TEMPORARY_AGE_SECONDS = 60;

std::atomic<unsigned> temporary_counter{0};

// The decimal number of at most max that text holds, digits only.
bool digits_value(std::string_view text, unsigned long max, unsigned long* value)
{
    if (text.empty() || text.size() > size_t(std::numeric_limits<unsigned long>::digits10))
        return false;
    unsigned long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + unsigned(c - '0');
    }
    *value = n;
    return n <= max;
}

// The wall-clock second at which process pid started, from /proc; false
// when it cannot be told.
bool process_start_time(long pid, time_t* started)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* file = std::fopen(path, "re");
    if (!file)
        return false;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // The command name, in parentheses, may hold blanks: fields count from
    // its closing parenthesis, the start time being the 20th behind it.
    const char* at = read ? std::strrchr(line, ')') : nullptr;
    if (!at)
        return false;
    unsigned long long ticks = 0;
    for (int field = 0; field < 20; ++field) {
        at = std::strchr(at + 1, ' ');
        if (!at)
            return false;
    }
    if (std::sscanf(at + 1, "%llu", &ticks) != 1)
        return false;
    FILE* stat = std::fopen("/proc/stat", "re");
    if (!stat)
        return false;
    unsigned long long boot = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, stat))
        found = std::sscanf(line, "btime %llu", &boot) == 1;
    std::fclose(stat);
    const long hertz = sysconf(_SC_CLK_TCK);
    if (!found || hertz <= 0)
        return false;
    *started = time_t(boot + ticks / (unsigned long long)hertz);
    return true;
}

// Whether the process pid may be the one that last wrote a file at
// modified: it runs and did not start after that (a pid taken again by a
// later process is no writer of an older file). Unsure counts as may.
bool may_be_writer(long pid, time_t modified)
{
    if (pid > INT_MAX || (kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return false;
    time_t started = 0;
    // Boot time and start ticks are whole seconds apart from the clock:
    // a margin of two seconds keeps a writer that started just before.
    return !process_start_time(pid, &started) || started <= modified + 2;
}

}  // namespace

bool next_temporary_name(char* out, size_t size, const char* target)
{
    return temporary_name(out, size, target, long(getpid()), temporary_counter.fetch_add(1)) == 1;
}

int create_temporary(const char* path, char* temp, size_t size)
{
    return make_temporary(path, temp, size, [](const char* name) {
        return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
}

int temporary_name(char* out, size_t size, const char* target, long pid, unsigned counter)
{
    const int n = std::snprintf(out, size, "%s.%ld.%u%s", target, pid, counter, TEMPORARY_SUFFIX);
    return n >= 0 && size_t(n) < size ? 1 : 0;
}

bool temporary_name_writer(const char* name, long* pid)
{
    // Taken apart from its end (".tmp", the counter, the pid, each behind a
    // dot), then formed again: only temporary_name's own form counts.
    std::string_view rest(name);
    const std::string_view suffix(TEMPORARY_SUFFIX);
    if (rest.size() <= suffix.size() || rest.substr(rest.size() - suffix.size()) != suffix)
        return false;
    rest.remove_suffix(suffix.size());
    const auto number_behind = [&rest](unsigned long max, unsigned long* value) {
        const size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos || !digits_value(rest.substr(dot + 1), max, value))
            return false;
        rest = rest.substr(0, dot);
        return true;
    };
    unsigned long counter = 0, writer = 0;
    if (!number_behind(std::numeric_limits<unsigned>::max(), &counter)
        || !number_behind(std::numeric_limits<int>::max(), &writer) || writer == 0 || rest.empty())
        return false;
    char formed[PATH_CAPACITY];
    const std::string target(rest);
    if (!temporary_name(formed, sizeof formed, target.c_str(), long(writer), unsigned(counter))
        || std::strcmp(formed, name) != 0)
        return false;
    *pid = long(writer);
    return true;
}

int remove_stale_temporaries(const char* folder, time_t now)
{
    if (!path_fits(folder))
        return 0;
    DIR* dir = opendir(*folder ? folder : ".");
    if (!dir)
        return 0;
    const int fd = dirfd(dir);
    int removed = 0;
    while (const dirent* found = readdir(dir)) {
        long pid = 0;
        if (!temporary_name_writer(found->d_name, &pid))
            continue;
        struct stat st;
        if (fstatat(fd, found->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (now - st.st_mtime < STALE_TEMPORARY_AGE_SECONDS || may_be_writer(pid, st.st_mtime))
            continue;
        if (unlinkat(fd, found->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}
