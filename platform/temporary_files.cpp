#include "platform/temporary_files.h"
#include "platform/same_file.h"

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

}  // namespace

bool backup_name(char* out, const char* path)
{
    const int n = std::snprintf(out, PATH_CAPACITY, "%s%s", path, BACKUP_SUFFIX);
    return n >= 0 && size_t(n) <= WRITABLE_PATH_MAX;
}

bool names_replaced_file(std::string_view target)
{
    const std::string_view suffix(BACKUP_SUFFIX);
    return target.size() > suffix.size() && target.substr(target.size() - suffix.size()) == suffix;
}

bool next_temporary_name(char* out, size_t size, const char* target)
{
    return temporary_name(out, size, target, long(getpid()), temporary_counter.fetch_add(1)) == 1;
}

namespace {

// A new file at name, with its writer's lock: a finisher that looked at the
// name between its making and its lock may hold it or have removed it, and
// then another name is tried. -1 with errno; EEXIST for another try.
int create_locked(const char* name)
{
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    const lock_try lock = lock_as_writer(fd);
    struct stat made, named;
    const bool ours = fstat(fd, &made) == 0 && lstat(name, &named) == 0 && same_file(made, named);
    if (lock == lock_try::refused || (lock == lock_try::taken && ours))
        return fd;
    if (ours)
        unlink(name);  // a finisher holds it: it is no one's
    close(fd);
    errno = EEXIST;
    return -1;
}

}  // namespace

int create_temporary(const char* path, char* temp, size_t size)
{
    return make_temporary(path, temp, size, create_locked);
}

FILE* create_temporary_stream(const char* path, char* temp, size_t size, const char* mode)
{
    const int fd = create_temporary(path, temp, size);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, mode);
    if (!file) {
        const int cause = errno;
        close(fd);
        unlink(temp);
        errno = cause;
    }
    return file;
}

bool temporary_writer_may_run(long pid, time_t changed)
{
    if (pid > INT_MAX || (kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return false;
    time_t started = 0;
    // Boot time and start ticks are whole seconds apart from the clock:
    // a margin of two seconds keeps a writer that started just before.
    return !process_start_time(pid, &started) || started <= changed + 2;
}

// A hard link keeps the file's modification time and renews its status
// change: the later of the two is when a writer last touched the name.
time_t temporary_last_change(const struct stat& st) { return st.st_mtime > st.st_ctime ? st.st_mtime : st.st_ctime; }

int temporary_name(char* out, size_t size, const char* target, long pid, unsigned counter)
{
    const int n = std::snprintf(out, size, "%s%s%ld-%u%s", target, TEMPORARY_MARK, pid, counter, TEMPORARY_SUFFIX);
    return n >= 0 && size_t(n) < size ? 1 : 0;
}

bool parse_temporary_name(const char* name, size_t* target_length, long* pid)
{
    // Taken apart from its end (".tmp", the counter behind a dash, the pid
    // behind the mark), then formed again: only temporary_name's own form
    // counts.
    std::string_view rest(name);
    const std::string_view suffix(TEMPORARY_SUFFIX), mark(TEMPORARY_MARK);
    if (rest.size() <= suffix.size() || rest.substr(rest.size() - suffix.size()) != suffix)
        return false;
    rest.remove_suffix(suffix.size());
    const auto number_behind = [&rest](std::string_view separator, unsigned long max, unsigned long* value) {
        const size_t at = rest.rfind(separator);
        if (at == std::string_view::npos || !digits_value(rest.substr(at + separator.size()), max, value))
            return false;
        rest = rest.substr(0, at);
        return true;
    };
    unsigned long counter = 0, writer = 0;
    if (!number_behind("-", std::numeric_limits<unsigned>::max(), &counter)
        || !number_behind(mark, std::numeric_limits<int>::max(), &writer) || writer == 0 || rest.empty())
        return false;
    char formed[PATH_CAPACITY];
    const std::string target(rest);
    if (!temporary_name(formed, sizeof formed, target.c_str(), long(writer), unsigned(counter))
        || std::strcmp(formed, name) != 0)
        return false;
    *target_length = rest.size();
    *pid = long(writer);
    return true;
}

temporary_writer judge_temporary_writer(int dir, const char* name, long pid, const struct stat& st, leftover_look* look)
{
    switch (look->look(dir, name)) {
    case writer_seen::gone: return temporary_writer::gone;
    case writer_seen::running: return temporary_writer::running;
    case writer_seen::unopened: return temporary_writer::may_run;  // nothing tells: its writer's
    case writer_seen::refused: break;
    }
    return temporary_writer_may_run(pid, temporary_last_change(st)) ? temporary_writer::may_run
                                                                    : temporary_writer::gone;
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
        size_t target_length = 0;
        if (!parse_temporary_name(found->d_name, &target_length, &pid)
            || names_replaced_file(std::string_view(found->d_name, target_length)))
            continue;
        struct stat st;
        if (fstatat(fd, found->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        leftover_look look;
        if (judge_temporary_writer(fd, found->d_name, pid, st, &look) != temporary_writer::gone
            || (!look.holds() && now - st.st_mtime < STALE_TEMPORARY_AGE_SECONDS))
            continue;
        if (names_file(fd, found->d_name, look.holds() ? look.file() : st) && unlinkat(fd, found->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}
