/*
 * Checks the log by reading back what it wrote, on captured stderr and in a file inside a
 * temporary folder. The tests open the log, print and compare, covering the time stamp, the length
 * limit, a killed process and a file that cannot be opened.
 */
#include "frontend/log.h"

#include "temp_folder.h"

#include <csignal>
#include <ctime>
#include <regex>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives the time in the form the log stamps its lines with, in local time as the log does.
std::string local_stamp(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

using LogTest = temp_folder_test;

TEST_F(LogTest, WritesStampedLinesToStderrAndTheEmptiedFile)
{
    const std::string path = at("frontend.log");
    write_text(path, "line from an earlier run\n");

    log_open(path.c_str());
    EXPECT_EQ(read_text(path), "");

    // The clock may turn over a second during the call, so the stamp may match the time before or
    // after it: 12:00:00 or 12:00:01.
    const std::time_t before = std::time(nullptr);
    testing::internal::CaptureStderr();
    log_printf("loaded %s in %d ms", "tormek.zip", 12);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::time_t after = std::time(nullptr);

    // The file holds the line as soon as log_printf returns.
    const std::string line = read_text(path);
    EXPECT_EQ(line, err);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(\[(\d\d:\d\d:\d\d)\] loaded tormek\.zip in 12 ms\n)")));
    EXPECT_TRUE(m[1] == local_stamp(before) || m[1] == local_stamp(after)) << m[1];

    log_close();
    log_printf("after close");
    EXPECT_EQ(read_text(path), line);
}

TEST_F(LogTest, CutsLongMessagesAt2047Bytes)
{
    const std::string path = at("frontend.log");
    log_open(path.c_str());
    testing::internal::CaptureStderr();
    log_printf("%s", std::string(5000, 'x').c_str());
    testing::internal::GetCapturedStderr();
    log_close();

    const std::string line = read_text(path);
    // The stamp with its brackets and space takes 11 bytes, the cut message 2047 and the newline
    // 1: 2059 in all.
    ASSERT_EQ(line.size(), std::string("[00:00:00] ").size() + 2047 + 1);
    EXPECT_EQ(line.substr(11), std::string(2047, 'x') + "\n");
}

TEST_F(LogTest, LineSurvivesTheProcessBeingKilled)
{
    const std::string path = at("frontend.log");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        log_open(path.c_str());
        log_printf("last words");
        // SIGKILL runs no exit handlers and flushes no stdio buffers, so the line survives only if
        // log_printf had already passed it to the system.
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(std::regex_match(read_text(path), std::regex(R"(\[\d\d:\d\d:\d\d\] last words\n)")));
}

TEST_F(LogTest, FailedOpenLogsToStderrOnly)
{
    log_open(at("missing/frontend.log").c_str());
    testing::internal::CaptureStderr();
    log_printf("still %s", "here");
    EXPECT_TRUE(std::regex_match(testing::internal::GetCapturedStderr(), std::regex(R"(\[\d\d:\d\d:\d\d\] still here\n)")));
    EXPECT_FALSE(std::filesystem::exists(at("missing")));
}

}  // namespace
