/*
 * Checks how text is fitted into a limited number of bytes without losing what matters. The first
 * tests call path_shorten_middle, text_escape and text_escaped_length directly. Later ones go
 * through message_format and log_printf, where an argument wrapped in message_path is the part
 * that shrinks and gets escaped while the plain arguments stay whole. Expected results are mostly
 * compared as a start and an end, because the middle is where a path is cut.
 */
#include "platform/message_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/log.h"
#include "tests/temp_folder.h"

namespace {

// The size test guards the subtraction, which would wrap round for a text shorter than the end. An
// empty end matches any text.
bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Also checks on each call that the returned length is that of the text written, without its
// terminator.
std::string shortened(const std::string& path, size_t max)
{
    char out[2048];
    const size_t n = path_shorten_middle(out, sizeof out, path.c_str(), max);
    EXPECT_EQ(n, std::string(out).size());
    return out;
}

// A path gives way in its middle: its start and its last part stay, a
// control character is written escaped and never split, nor is a UTF-8
// character.
TEST(MessageText, PathsGiveWayInTheirMiddle)
{
    const std::string long_name = "/r/" + std::string(30, 'n') + ".zip";
    const struct {
        std::string path;
        // Counts the written bytes, dots and escapes included, but not the terminator.
        // "/home/us.../game.zip" is 8 + 3 + 9 = 20 and fills its limit exactly, while the UTF-8
        // row stops at 15 of 16 because the next character needs two bytes.
        size_t max;
        std::string shown;
    } cases[] = {
        {"/home/user/roms/game.zip", 24, "/home/user/roms/game.zip"},
        {"/home/user/roms/folder/game.zip", 20, "/home/us.../game.zip"},
        {"/home/user/roms/folder/", 16, "/home.../folder/"},
        // A last part longer than the room keeps its end.
        {long_name, 20, "/r/nnnnn...nnnnn.zip"},
        {"game-with-a-long-name.zip", 12, "game...e.zip"},
        {"/home/a/b.zip", 2, ""},
        {"/home/a/b.zip", 3, "..."},
        // Escaped: what the bytes take written, not the bytes.
        {"/a\nb.zip", 9, "/a\\nb.zip"},
        {"/x/y\r\t\x1b\x7f.zip", 30, "/x/y\\r\\t\\x1b\\x7f.zip"},
        {"/home/user/\x1b[2J/evil\n.zip", 16, "/h.../evil\\n.zip"},
        {"/one\x1b/three.zip", 17, "/one.../three.zip"},
        {"/\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4/\xc3\xb6\xc3\xb6.zip", 16, "/\xc3\xa4.../\xc3\xb6\xc3\xb6.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string shown = shortened(c.path, c.max);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(shown.size(), c.max);
    }
}

TEST(MessageText, ControlCharactersAreWrittenEscaped)
{
    const struct {
        std::string text, escaped;
    } cases[] = {
        {"plain /path/\xc3\xa4.zip", "plain /path/\xc3\xa4.zip"},
        {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\r\\nb"},
        {"\t", "\\t"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("\x01\x1f\x7f", 3), "\\x01\\x1f\\x7f"},
        {"back\\slash", "back\\slash"},  // nothing to forge with: kept
    };
    for (const auto& c : cases) {
        char out[64];
        // The length measured beforehand and the length written must agree, or room set aside by
        // the first would not fit the second.
        EXPECT_EQ(text_escape(out, sizeof out, c.text.c_str()), c.escaped.size());
        EXPECT_EQ(out, c.escaped);
        EXPECT_EQ(text_escaped_length(c.text.c_str()), c.escaped.size());
    }
    // Cut before an escape that does not fit whole.
    char out[5];
    // Five bytes hold four characters and the terminator. After "ab" two are left, but the escape
    // "\x1b" takes four, so it is dropped whole rather than cut to a stray backslash.
    text_escape(out, sizeof out, "ab\x1b");
    EXPECT_STREQ(out, "ab");
}

// A message that names a long path fits its text with what it says and why
// whole: the path gives way, the rest does not.
TEST(MessageText, MessagesKeepTheirReason)
{
    // 13 + 130 = 143 bytes, and 182 with the subfolder below: more than the 160-byte texts hold,
    // so the path has to be shortened there.
    const std::string folder = "/home/player/" + std::string(130, 'f');
    const std::string gone = folder + "/a-subfolder-that-was-removed-meanwhile";
    const std::string huge = std::string(1, '/').append(5000, 's').append("/the.fest");
    const struct {
        size_t size;
        // When false, line breaks in the format itself are kept, as a message box needs; those
        // inside a path are escaped either way.
        bool one_line;
        std::string format, path, reason, start, end;
    } cases[] = {
        {160, true, "Cannot open %s%s", gone, "", "Cannot open /home/player/f",
         "/a-subfolder-that-was-removed-meanwhile"},
        {160, true, "Save failed: %s: %s", gone, "No space left on device", "Save failed: /home/",
         "f.../a-subfolder-that-was-removed-meanwhile: No space left on device"},
        {2048, true, "--state %s not loaded: %s", huge, "the path is longer than 2047 bytes", "--state /sss",
         "s.../the.fest not loaded: the path is longer than 2047 bytes"},
        {2048, true, "ROM loaded: %s%s", "/x/a.zip\n[12:00:00] ROM loaded: injected.zip", "",
         "ROM loaded: /x/a.zip\\n[12:00:00]", "injected.zip"},
        // A message box's own line breaks stand; the path's do not.
        {700, false, "%s\n\n%s", "/x/a\nb.zip", "bad header", "/x/a\\nb.zip\n\nbad header", "bad header"},
        // Short enough: whole.
        {160, true, "Cannot open %s%s", "/home/a", "", "Cannot open /home/a", "Cannot open /home/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format + " " + c.path.substr(0, 60));
        // Filled with a non-zero byte so that a missing terminator shows: the text would then run
        // to the full size and fail the length check below.
        std::string text(c.size, '\x55');
        message_target target{text.data(), text.size(), c.one_line};
        message_format(&target, 1, c.format.c_str(), message_path(c.path.c_str()), c.reason.c_str());
        const std::string got = text.c_str();
        EXPECT_LT(got.size(), c.size);
        // Searching backwards from position 0 can match only there, which makes this a test for
        // the start.
        EXPECT_EQ(got.rfind(c.start, 0), 0u) << got;
        EXPECT_TRUE(ends_with(got, c.end)) << got;
        // path_at and path_length tell where the path, as shortened and escaped, lies in the text.
        // A negative offset must stop the test here, as the cast to size_t would turn it into a
        // huge position.
        ASSERT_GE(target.path_at, 0);
        EXPECT_EQ(got.substr(size_t(target.path_at), size_t(target.path_length)).rfind("/", 0), 0u);
    }
    // Two paths share the room; the reason stays whole.
    char text[120];
    message_target target{text, sizeof text};
    // 119 usable bytes less the 15 of " kept as " and ": done" leave 104, or 52 for each path. The
    // first becomes 10 + 3 + 39 bytes and the second, whose last part is four longer, 6 + 3 + 43.
    // The temporary ".bak" string lives until the call ends, so its pointer stays valid.
    message_format(&target, 1, "%s kept as %s: %s", message_path(gone.c_str()), message_path((gone + ".bak").c_str()),
                   "done");
    EXPECT_TRUE(ends_with(text, "meanwhile kept as /home/.../a-subfolder-that-was-removed-meanwhile.bak: done"))
        << text;
    EXPECT_EQ(std::string(text).rfind("/home/play...", 0), 0u) << text;
    // With two paths there is no single position to report, and -1 says so.
    EXPECT_EQ(target.path_at, -1);
}

using MessageLog = temp_folder_test;

// On stderr and in the log a line keeps its reason and stays one line.
TEST_F(MessageLog, LinesKeepTheirReasonAndCannotBeForged)
{
    const std::string path = at("frontend.log");
    const struct {
        std::string state, reason, end;
    } cases[] = {
        {"/" + std::string(2047, 's'), "the path is longer than 2047 bytes",
         "sss not loaded: the path is longer than 2047 bytes"},
        {"/" + std::string(4990, 's') + "/x.fest", "the path is longer than 2047 bytes",
         "s.../x.fest not loaded: the path is longer than 2047 bytes"},
        {"/roms/a.zip\n[12:00:00] ROM loaded: injected.zip\r\x1b[1A", "bad",
         "/roms/a.zip\\n[12:00:00] ROM loaded: injected.zip\\r\\x1b[1A not loaded: bad"},
    };
    for (const auto& c : cases) {
        // Reopening on each round starts an empty file, so the text read back is this round's line
        // alone.
        ASSERT_EQ(log_open(path.c_str()), 1);
        testing::internal::CaptureStderr();
        log_printf("--state %s not loaded: %s", message_path(c.state.c_str()), c.reason.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string line = read_text(path);
        EXPECT_EQ(line, err);
        ASSERT_TRUE(ends_with(line, c.end + "\n")) << line.substr(0, 80) << " ... " << line.substr(line.size() - 80);
        // The first line break is also the last byte, so the path's own break did not start a
        // second line.
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        // Dots must appear for the two long paths, of 2048 and 4998 bytes, and must not for the
        // short one, which is only escaped.
        EXPECT_EQ(line.find("...") == std::string::npos, c.state.size() < LOG_MESSAGE_MAX);
        // A raw carriage return or escape byte could make a terminal overwrite what it has already
        // shown, so neither may reach the line.
        EXPECT_EQ(line.find('\r'), std::string::npos);
        EXPECT_EQ(line.find('\x1b'), std::string::npos);
        // The limit applies to the message; the 11 bytes of stamp and the newline come on top.
        EXPECT_LE(line.size(), std::string("[00:00:00] \n").size() + LOG_MESSAGE_MAX);
    }
    log_close();
}

}  // namespace
