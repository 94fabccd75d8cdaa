/*
 * Runs log_open, log_printf and log_close against real files in a temporary folder and compares
 * what reaches stderr, the named file and its ".1" neighbour. Stderr is captured around the
 * log_printf calls whose output matters, and split_log_line takes the resulting line apart so that
 * the clock-dependent stamp can be judged apart from the message. Where a test needs a process to
 * die or several to compete, it forks and reads the outcome from the child's exit status and the
 * files left behind.
 */
#include "platform/log.h"

#include "tests/temp_folder.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string local_stamp(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

using Log = temp_folder_test;

// Splits a log line "[HH:MM:SS] message\n" into its stamp and message;
// false when the line does not have that shape.
bool split_log_line(const std::string& line, std::string& stamp, std::string& message)
{
    // Twelve bytes are the 11 of "[HH:MM:SS] " plus the newline, so an empty message still passes.
    // The size test must come first, since the indexes after it rely on it.
    if (line.size() < 12 || line[0] != '[' || line[9] != ']' || line[10] != ' ' || line.back() != '\n')
        return false;
    // Only digits are asked for, not a valid time: 99:99:99 would pass.
    for (int i : {1, 2, 4, 5, 7, 8})
        if (line[i] < '0' || line[i] > '9')
            return false;
    if (line[3] != ':' || line[6] != ':')
        return false;
    // For "[12:34:56] hi\n", 14 bytes long, the stamp is the 8 bytes from 1 and the message the 14
    // - 12 = 2 bytes from 11. The outputs stay untouched when the line is refused.
    stamp = line.substr(1, 8);
    message = line.substr(11, line.size() - 12);
    return true;
}

TEST_F(Log, WritesStampedLinesToStderrAndTheEmptiedFile)
{
    const std::string path = at("frontend.log");
    write_text(path, "line from an earlier run\n");

    EXPECT_EQ(log_open(path.c_str()), 1);
    EXPECT_EQ(read_text(path), "");

    // The clock may tick while the line is written, so the stamp may match the second before or
    // the second after.
    const std::time_t before = std::time(nullptr);
    testing::internal::CaptureStderr();
    log_printf("loaded %s in %d ms", "tormek.zip", 12);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::time_t after = std::time(nullptr);

    // The file holds the line as soon as log_printf returns.
    const std::string line = read_text(path);
    // Equal text, stamp included, means both outputs got the very same line.
    EXPECT_EQ(line, err);
    std::string stamp, message;
    ASSERT_TRUE(split_log_line(line, stamp, message)) << line;
    EXPECT_EQ(message, "loaded tormek.zip in 12 ms");
    EXPECT_TRUE(stamp == local_stamp(before) || stamp == local_stamp(after)) << stamp;

    log_close();
    // Logging after the close is allowed, but must leave the file as it was.
    log_printf("after close");
    EXPECT_EQ(read_text(path), line);
}

TEST_F(Log, CutsLongMessagesAt2047Bytes)
{
    const std::string path = at("frontend.log");
    log_open(path.c_str());
    testing::internal::CaptureStderr();
    log_printf("%s", std::string(5000, 'x').c_str());
    testing::internal::GetCapturedStderr();
    log_close();

    const std::string line = read_text(path);
    // 11 bytes of stamp, 2047 of message and the newline make 2059: the newline comes on top of
    // the cut message and is not lost to it.
    ASSERT_EQ(line.size(), std::string("[00:00:00] ").size() + 2047 + 1);
    EXPECT_EQ(line.substr(11), std::string(2047, 'x') + "\n");
}

TEST_F(Log, LineSurvivesTheProcessBeingKilled)
{
    const std::string path = at("frontend.log");
    // The kill has to hit a separate process, or it would end the test run itself.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        log_open(path.c_str());
        log_printf("last words");
        // SIGKILL cannot be caught, so no exit handler or stream flush runs. The line survives
        // only if log_printf has already handed it to the system.
        raise(SIGKILL);
        // Reached only if raise fails; the normal exit then trips the WIFSIGNALED check below.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string stamp, message;
    EXPECT_TRUE(split_log_line(read_text(path), stamp, message));
    EXPECT_EQ(message, "last words");
}

TEST_F(Log, KeepsThePreviousRunsLogAsOneGeneration)
{
    const std::string path = at("frontend.log");
    // The second run moves "first" to ".1", and the third replaces it there with "second", so
    // "first" is gone at the end.
    for (const char* run : {"first", "second", "third"}) {
        log_open(path.c_str());
        testing::internal::CaptureStderr();
        log_printf("%s run", run);
        testing::internal::GetCapturedStderr();
        log_close();
    }
    std::string stamp, message;
    ASSERT_TRUE(split_log_line(read_text(path), stamp, message));
    EXPECT_EQ(message, "third run");
    ASSERT_TRUE(split_log_line(read_text(path + ".1"), stamp, message));
    EXPECT_EQ(message, "second run");
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));
}

// A link standing at the log's name is neither followed nor kept.
TEST_F(Log, NeverWritesThroughALinkAtItsName)
{
    const std::string target = at("precious.txt");
    const std::string path = at("frontend.log");
    // A dangling link is its own case because an ordinary creating open would follow it and create
    // the target.
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        // On a link, remove takes the link and not what it points to. The name must be free, as
        // create_symlink fails on an existing one.
        std::filesystem::remove(path);
        std::filesystem::remove(target);
        if (!dangling)
            write_text(target, "keep me\n");
        std::filesystem::create_symlink(target, path);

        log_open(path.c_str());
        testing::internal::CaptureStderr();
        log_printf("a line");
        testing::internal::GetCapturedStderr();
        log_close();

        // is_symlink looks at the name itself without following it, so this shows the link was
        // replaced by a file of the log's own.
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_FALSE(std::filesystem::is_symlink(path + ".1"));
        std::string stamp, message;
        EXPECT_TRUE(split_log_line(read_text(path), stamp, message));
        if (dangling)
            EXPECT_FALSE(std::filesystem::exists(target));
        else
            EXPECT_EQ(read_text(target), "keep me\n");
    }
}

TEST_F(Log, FailedOpenTellsWhyAndLogsToStderrOnly)
{
    // The inner folder makes the directory non-empty and shows below that it was not moved aside
    // or removed.
    std::filesystem::create_directories(at("folder.log/inside"));
    // Cleared so that the value checked next cannot be left over from an earlier call.
    errno = 0;
    EXPECT_EQ(log_open(at("folder.log").c_str()), 0);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(at("folder.log/inside")));
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
    errno = 0;
    EXPECT_EQ(log_open(at("missing/frontend.log").c_str()), 0);
    EXPECT_EQ(errno, ENOENT);
    testing::internal::CaptureStderr();
    log_printf("still %s", "here");
    std::string stamp, message;
    EXPECT_TRUE(split_log_line(testing::internal::GetCapturedStderr(), stamp, message));
    EXPECT_EQ(message, "still here");
    EXPECT_FALSE(std::filesystem::exists(at("missing")));
}

// Instances starting at once on one data folder: each keeps another's log
// as the previous one or has its own kept by another, and every one of them
// still gets a log of its own, however often they meet.
TEST_F(Log, ProcessesOpeningOneLogAtOnceEachGetOne)
{
    const std::string path = at("frontend.log");
    constexpr int OPENERS = 8;
    constexpr int OPENS = 400;
    // The pipe is a starting gate: nothing is written to it, and its end of file is the signal.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t opener[OPENERS];
    for (pid_t& child : opener) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char go;
            // A child that kept its inherited write end would wait forever, since read sees end of
            // file only once every copy of that end is closed.
            close(start[1]);
            const bool started = read(start[0], &go, 1) == 0;  // all start when the pipe closes
            int failed = 0;
            for (int i = 0; started && i < OPENS; ++i)
                failed += log_open(path.c_str()) ? 0 : 1;
            log_close();
            // 0 means all opens worked, 1 that at least one failed, 2 that the start signal did
            // not arrive as end of file. _exit keeps the child from running the parent's test
            // cleanup.
            _exit(started ? (failed > 0 ? 1 : 0) : 2);
        }
    }
    close(start[0]);
    // Closing the parent's write end, after all forks, lets the children go.
    close(start[1]);
    for (const pid_t child : opener) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an open failed: " << status;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_TRUE(std::filesystem::is_regular_file(path + ".1"));
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

}  // namespace
