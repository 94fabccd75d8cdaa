// Runs a piece of a test as an ordinary user, whom permissions refuse: in a
// forked child that, when the tests run as root (who is never refused a
// file), takes the user and group "nobody" (65534) first. For tests of
// folders and files a user may not write or read. The child reports by the
// text it returns; the piece must not use the test framework's assertions.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

// The piece's text, or nothing when the child could not become an ordinary
// user (the test then skips); a child that fails otherwise gives a text
// that says so, which no test expects.
inline std::optional<std::string> as_ordinary_user(const std::function<std::string()>& piece)
{
    constexpr uid_t NOBODY = 65534;
    constexpr int NO_USER = 2;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(pipe_ends[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
            _exit(NO_USER);
        const std::string text = piece();
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(pipe_ends[1], text.data() + done, text.size() - done);
            if (n <= 0)
                _exit(3);
            done += size_t(n);
        }
        _exit(0);
    }
    close(pipe_ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == NO_USER)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(the child failed with status " + std::to_string(status) + ")";
    return text;
}
