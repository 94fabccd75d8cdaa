#include "platform/platform_files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool path_fits(const char* path) { return path && strnlen(path, PATH_CAPACITY) < PATH_CAPACITY; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// A growable malloc'd array of dir_entry; running out of memory leaves the
// entries gathered so far.
struct entry_list {
    dir_entry* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;

    bool reserve(size_t wanted)
    {
        if (wanted <= capacity)
            return true;
        size_t grown = capacity ? capacity * 2 : 64;
        while (grown < wanted)
            grown *= 2;
        void* bigger = std::realloc(items, grown * sizeof(dir_entry));
        if (!bigger)
            return false;
        items = static_cast<dir_entry*>(bigger);
        capacity = grown;
        return true;
    }

    bool add(const char* name, int32_t is_dir)
    {
        const size_t len = std::strlen(name);
        if (len >= sizeof(dir_entry::name))
            return true;  // cannot be named in an entry; left out
        if (!reserve(count + 1))
            return false;
        std::memcpy(items[count].name, name, len + 1);
        items[count].is_dir = is_dir;
        ++count;
        return true;
    }
};

// The folder's visible files and sub-folders, unsorted; with every, also
// whatever else stands at a visible name. False when the folder cannot be
// opened.
bool gather_dir(const char* folder, entry_list& list, bool every = false)
{
    if (!path_fits(folder))
        return false;
    DIR* dir = opendir(*folder ? folder : ".");
    if (!dir)
        return false;
    const int fd = dirfd(dir);
    while (const dirent* found = readdir(dir)) {
        if (found->d_name[0] == '.')
            continue;  // hidden, and "." and ".."
        struct stat st;
        const bool seen = fstatat(fd, found->d_name, &st, 0) == 0;
        if (!every && (!seen || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))))
            continue;  // broken links, vanished names, sockets, FIFOs, devices
        if (!list.add(found->d_name, seen && S_ISDIR(st.st_mode) ? 1 : 0))
            break;
    }
    closedir(dir);
    return true;
}

void sort_entries(dir_entry* items, size_t count)
{
    if (count > 1)
        std::qsort(items, count, sizeof(dir_entry), dir_entry_compare);
}

int sorted_listing(const char* folder, dir_entry** out, bool every)
{
    entry_list list;
    if (!list.reserve(64))
        return -1;
    if (!gather_dir(folder, list, every)) {
        std::free(list.items);
        return -1;
    }
    sort_entries(list.items, list.count);
    *out = list.items;
    return int(list.count);
}

// Appends every sub-folder of base, as full paths, sorted.
bool add_locations_under(const std::string& base, entry_list& list)
{
    entry_list found;
    if (!gather_dir(base.c_str(), found))
        return true;
    sort_entries(found.items, found.count);
    bool ok = true;
    for (size_t i = 0; i < found.count && ok; ++i) {
        if (!found.items[i].is_dir)
            continue;
        char full[sizeof(dir_entry::name)];
        if (path_join(full, sizeof full, base.c_str(), found.items[i].name))
            ok = list.add(full, 1);
    }
    std::free(found.items);
    return ok;
}

std::string user_name()
{
    const char* user = std::getenv("USER");
    if (user && *user)
        return user;
    const passwd* pw = getpwuid(geteuid());
    return pw && pw->pw_name ? pw->pw_name : "";
}

void sync_folder_of(const char* path)
{
    char folder[PATH_CAPACITY];
    path_dirname(path, folder, sizeof folder);
    const int fd = open(*folder ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Temporary files are named "<target>.<pid>.<counter>.tmp" (temporary_name):
// the pid keeps two processes apart, the counter two writes of one process,
// and the pid tells later whether the writer may still run.
constexpr const char* TEMPORARY_SUFFIX = ".tmp";
constexpr int TEMPORARY_NAME_TRIES = 64;

// A temporary file younger than this is never taken for stale: a writer in
// another pid namespace (a container sharing the folder) cannot be asked
// about, and its file is never older than one write.
constexpr time_t STALE_TEMPORARY_AGE_SECONDS = 60;

std::atomic<unsigned> temporary_counter{0};

// Makes a new entry of this process beside target, exclusively, by make
// (given the name; -1 with errno on failure), its name in temp; make's
// result, or -1 with errno.
template <typename maker>
int make_temporary(const char* target, char* temp, size_t size, maker make)
{
    for (int i = 0; i < TEMPORARY_NAME_TRIES; ++i) {
        if (!temporary_name(temp, size, target, long(getpid()), temporary_counter.fetch_add(1))) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int made = make(temp);
        if (made >= 0 || errno != EEXIST)
            return made;
        // The name is taken by a file an earlier process of this pid left.
    }
    return -1;  // errno is EEXIST
}

}  // namespace

int create_temporary(const char* path, char* temp, size_t size)
{
    return make_temporary(path, temp, size, [](const char* name) {
        return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
}

namespace {

// Writes the data whole into a new temporary file beside path, synced and
// closed, its name in temp; false with errno (the file removed) on failure.
bool write_temporary(const char* path, const void* data, size_t length, char* temp, size_t size)
{
    const int fd = create_temporary(path, temp, size);
    if (fd < 0)
        return false;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        close(fd);
        unlink(temp);
        errno = error;
        return false;
    }
    // Cleaning up keeps the errno of the step that failed.
    int error = 0;
    const auto step = [&error](bool done) {
        if (!done && !error)
            error = errno ? errno : EIO;
        return done;
    };
    errno = 0;
    bool ok = step(std::fwrite(data, 1, length, file) == length);
    ok = step(std::fflush(file) == 0) && ok;
    ok = ok && step(fsync(fileno(file)) == 0);
    ok = step(std::fclose(file) == 0) && ok;
    if (!ok) {
        unlink(temp);
        errno = error;
    }
    return ok;
}

// Whether a failed link says the file system makes no hard links (as
// against the file's own state, such as its being gone).
bool links_unsupported(int cause)
{
    return cause == EPERM || cause == EOPNOTSUPP || cause == ENOSYS || cause == EMLINK;
}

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

FILE* fopen_utf8(const char* path, const char* mode)
{
    if (!path_fits(path) || !mode || strnlen(mode, 8) >= 8)
        return nullptr;
    return std::fopen(path, mode);
}

FILE* fopen_read_regular(const char* path)
{
    if (!path_fits(path)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // Non-blocking open and a second check on the open file: the path may
    // have been replaced by a FIFO since the stat.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (!file)
        close(fd);
    return file;
}

int path_join(char* out, size_t size, const char* folder, const char* name)
{
    const size_t folder_len = std::strlen(folder);
    int written;
    if (folder_len == 0)
        written = std::snprintf(out, size, "%s", name);
    else if (folder[folder_len - 1] == '/')
        written = std::snprintf(out, size, "%s%s", folder, name);
    else
        written = std::snprintf(out, size, "%s/%s", folder, name);
    return written >= 0 && size_t(written) < size ? 1 : 0;
}

const char* path_basename(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void path_dirname(const char* path, char* out, size_t size)
{
    if (size == 0)
        return;
    std::snprintf(out, size, "%s", path);
    char* slash = std::strrchr(out, '/');
    if (!slash)
        out[0] = '\0';
    else if (slash == out)
        out[1] = '\0';
    else
        *slash = '\0';
}

int path_is_file(const char* path)
{
    struct stat st;
    return path_fits(path) && stat(path, &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

int path_is_regular(const char* path)
{
    struct stat st;
    return path_fits(path) && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int path_is_non_regular(const char* path)
{
    struct stat st;
    return path_fits(path) && lstat(path, &st) == 0 && !S_ISREG(st.st_mode) ? 1 : 0;
}

int path_is_dir(const char* path)
{
    struct stat st;
    return path_fits(path) && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int path_full(const char* path, char* out, size_t size)
{
    std::string joined;
    bool ok = path && *path && size > 0;
    if (ok && path[0] != '/') {
        char cwd[PATH_CAPACITY];
        ok = getcwd(cwd, sizeof cwd) != nullptr;
        if (ok)
            joined = std::string(cwd) + "/";
    }
    std::string folded;
    if (ok) {
        joined += path;
        size_t pos = 0;
        while (pos < joined.size()) {
            size_t end = joined.find('/', pos);
            if (end == std::string::npos)
                end = joined.size();
            const std::string_view part(joined.data() + pos, end - pos);
            if (part == "..") {
                const size_t last = folded.rfind('/');
                folded.resize(last == std::string::npos ? 0 : last);
            } else if (!part.empty() && part != ".") {
                folded.push_back('/');
                folded.append(part);
            }
            pos = end + 1;
        }
        if (folded.empty())
            folded.push_back('/');
        ok = folded.size() < size && folded.size() < PATH_CAPACITY;
    }
    if (ok) {
        std::memcpy(out, folded.c_str(), folded.size() + 1);
        return 1;
    }
    if (path && out != path && size > 0)
        std::snprintf(out, size, "%s", path);
    return 0;
}

int make_dirs(const char* path)
{
    if (!path_fits(path) || !*path) {
        errno = path ? (*path ? ENAMETOOLONG : ENOENT) : EINVAL;
        return 0;
    }
    char buf[PATH_CAPACITY];
    std::snprintf(buf, sizeof buf, "%s", path);
    size_t len = std::strlen(buf);
    while (len > 1 && buf[len - 1] == '/')
        buf[--len] = '\0';
    // Each folder on the way, then the folder itself; the first that cannot
    // be made or entered ends it with its own reason (those behind it would
    // only fail for want of it).
    for (size_t i = 1; i <= len; ++i) {
        if (i < len && buf[i] != '/')
            continue;
        buf[i] = '\0';
        if (!path_is_dir(buf)) {
            const int made = mkdir(buf, 0777) == 0 ? 0 : errno;
            // Not mkdir's result: "already exists" may also mean a file sits
            // there, and another process may have made the folder meanwhile.
            if (!path_is_dir(buf)) {
                errno = made == 0 || made == EEXIST ? ENOTDIR : made;
                return 0;
            }
        }
        if (i < len)
            buf[i] = '/';
    }
    return 1;
}

int open_file_size(FILE* file, uint64_t* size)
{
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || st.st_size < 0)
        return 0;
    *size = uint64_t(st.st_size);
    return 1;
}

int write_file_atomic(const char* path, const void* data, size_t length)
{
    return write_file_atomic_keeping(path, data, length, nullptr, nullptr);
}

int write_file_atomic_keeping(const char* path, const void* data, size_t length, const char* backup, int* backup_error)
{
    int kept_error = 0;
    if (backup && strnlen(backup, PATH_CAPACITY) > WRITABLE_PATH_MAX) {
        kept_error = ENAMETOOLONG;
        backup = nullptr;
    }
    if (backup_error)
        *backup_error = kept_error;
    char temp[PATH_CAPACITY];
    if (!path || strnlen(path, PATH_CAPACITY) > WRITABLE_PATH_MAX) {
        errno = ENAMETOOLONG;
        return 0;
    }
    if (!write_temporary(path, data, length, temp, sizeof temp))
        return 0;
    // The old file's second name beside the backup, until the new file is
    // in place. Only a regular file is kept: a link or folder is not the file.
    char linked[PATH_CAPACITY] = "";
    bool moved_aside = false;
    struct stat old_file;
    if (backup && (lstat(path, &old_file) != 0 || !S_ISREG(old_file.st_mode)))
        backup = nullptr;
    if (backup
        && make_temporary(backup, linked, sizeof linked, [path](const char* name) { return link(path, name); }) != 0) {
        linked[0] = '\0';
        kept_error = errno == ENOENT ? 0 : errno;  // ENOENT: no old file to keep
        if (links_unsupported(kept_error)) {
            moved_aside = std::rename(path, backup) == 0;
            kept_error = moved_aside || errno == ENOENT ? 0 : errno;
        }
    }
    if (std::rename(temp, path) != 0) {
        const int error = errno;
        if (moved_aside)
            std::rename(backup, path);
        unlink(temp);
        if (linked[0])
            unlink(linked);
        errno = error;
        return 0;
    }
    if (linked[0] && std::rename(linked, backup) != 0) {
        kept_error = errno;
        unlink(linked);
    }
    sync_folder_of(path);  // best effort: the new file is already in place
    if (backup_error)
        *backup_error = kept_error;
    return 1;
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

namespace {

// The password database's home folder of the user running the program.
int account_home(char* out, size_t size)
{
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (error != 0 || !found || !found->pw_dir)
        return 0;
    return std::snprintf(out, size, "%s", found->pw_dir) < int(size);
}

// Copies the path when it fits.
int copy_fitting(const char* path, char* out, size_t size)
{
    const size_t len = std::strlen(path);
    if (len >= size)
        return 0;
    std::memcpy(out, path, len + 1);
    return 1;
}

}  // namespace

account_home_lookup home_dir_account_lookup = account_home;

int home_dir(char* out, size_t size)
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return copy_fitting(home, out, size);
    char account[PATH_CAPACITY];
    return home_dir_account_lookup(account, sizeof account) && account[0] == '/' && copy_fitting(account, out, size);
}

int list_dir(const char* folder, dir_entry** out) { return sorted_listing(folder, out, false); }

int list_dir_every_name(const char* folder, dir_entry** out) { return sorted_listing(folder, out, true); }

int list_drives(dir_entry** out)
{
    entry_list list;
    bool ok = list.add("/", 1);
    const std::string user = user_name();
    if (ok && !user.empty())
        ok = add_locations_under("/media/" + user, list) && add_locations_under("/run/media/" + user, list);
    if (ok)
        add_locations_under("/mnt", list);
    if (list.count == 0) {
        std::free(list.items);
        return -1;
    }
    *out = list.items;
    return int(list.count);
}

int dir_entry_compare(const void* a, const void* b)
{
    const dir_entry& x = *static_cast<const dir_entry*>(a);
    const dir_entry& y = *static_cast<const dir_entry*>(b);
    if (x.is_dir != y.is_dir)
        return y.is_dir - x.is_dir;
    for (size_t i = 0;; ++i) {
        const unsigned char cx = (unsigned char)ascii_lower(x.name[i]);
        const unsigned char cy = (unsigned char)ascii_lower(y.name[i]);
        if (cx != cy)
            return cx < cy ? -1 : 1;
        if (cx == 0)
            break;
    }
    // Names equal but for letter case: a fixed order all the same.
    return std::strcmp(x.name, y.name);
}
