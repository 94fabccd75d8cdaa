#include "platform/standard_streams.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the program's own stderr lines go: descriptor 2, or a description of
// the same pipe or terminal opened again, non-blocking, so that a full pipe
// or a stopped terminal fails a write at once. Descriptor 2's own description
// is shared with the shell and other programs and is never changed.
int stderr_out = STDERR_FILENO;
bool out_own = false;     // stderr_out is that own non-blocking description
bool out_socket = false;  // a socket: sent to with MSG_DONTWAIT instead
bool stderr_given_up = false;

// The end of a line stderr took only part of; it goes first at the next write.
char unfinished[STDERR_LINE_MAX];
size_t unfinished_size = 0;
unsigned long lines_left_out = 0;  // since stderr last took a line

// Writes what stderr takes without waiting: the count written, or -1 with
// errno (EAGAIN when it has no room now).
ssize_t write_now(const char* text, size_t size)
{
    for (;;) {
        ssize_t written;
        if (out_socket) {
            written = send(stderr_out, text, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        } else {
            if (!out_own) {  // a description that blocks: write only where there is room
                pollfd room{stderr_out, POLLOUT, 0};
                const int ready = poll(&room, 1, 0);
                if (ready == 0 || (ready < 0 && errno == EINTR)) {
                    errno = EAGAIN;
                    return -1;
                }
            }
            written = write(stderr_out, text, size);
        }
        if (written >= 0 || errno != EINTR)
            return written;
    }
}

// Offers text to stderr: true when it takes some or all of it (the rest is
// kept in unfinished); false when it takes none, stderr given up on a failure
// other than a lack of room.
bool offer(const char* text, size_t size)
{
    const ssize_t written = write_now(text, size);
    if (written < 0) {
        stderr_given_up = errno != EAGAIN && errno != EWOULDBLOCK;
        return false;
    }
    unfinished_size = size - size_t(written);
    std::memmove(unfinished, text + written, unfinished_size);
    return true;
}

// Writes the end of a line stderr took in part, then the count of the lines
// left out since: true when both went whole and a new line may follow.
bool catch_up()
{
    if (unfinished_size) {
        char rest[sizeof unfinished];
        const size_t rest_size = unfinished_size;
        std::memcpy(rest, unfinished, rest_size);
        if (!offer(rest, rest_size) || unfinished_size)
            return false;
    }
    if (lines_left_out) {
        char note[96];
        const int n = std::snprintf(note, sizeof note, "(%lu line%s left out here: stderr took no writes)\n",
                                    lines_left_out, lines_left_out == 1 ? "" : "s");
        if (!offer(note, size_t(n)))
            return false;
        lines_left_out = 0;
        return unfinished_size == 0;
    }
    return true;
}

// Writes one line, or counts it left out when stderr cannot take it now.
void put_line(const char* line, size_t size)
{
    if (!catch_up() || !offer(line, size))
        lines_left_out++;
}

}  // namespace

void standard_streams_settle()
{
    // In order, so that open's lowest free number is the one closed.
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    struct stat st;
    if (fstat(STDERR_FILENO, &st) != 0)
        return;
    if (S_ISSOCK(st.st_mode)) {
        out_socket = true;
    } else if (S_ISFIFO(st.st_mode) || isatty(STDERR_FILENO)) {
        // Opening the pipe or terminal again gives a description of the
        // program's own. Where that is refused (a pipe without a reader, a
        // terminal of another user) the poll for room stands in.
        const int own = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (own >= 0) {
            stderr_out = own;
            out_own = true;
        }
    }
}

bool stdout_flushed(const char* what)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    if (errno != EPIPE)
        stderr_printf("%s: the text could not be written: %s\n", what, std::strerror(errno));
    return false;
}

void stderr_printf(const char* format, ...)
{
    if (stderr_given_up)
        return;
    char line[STDERR_LINE_MAX];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0)
        return;
    size_t size = size_t(n);
    if (size >= sizeof line) {  // cut, keeping its line end
        size = sizeof line - 1;
        line[size - 1] = '\n';
    }
    put_line(line, size);
}
