/*
 * Checks how fe_parse_command_line turns arguments into fe_options, and what fe_print_usage
 * prints. The tests call parse(), which puts a program name in front, hands the parser an argv and
 * has its remarks gathered in notes through collect_note. Each parse clears notes and replaces the
 * argument strings of the one before, so a result's strings and the notes have to be checked
 * before the next call. Options not given keep values that mark them so: 0 for scale, window size
 * and frames, -1 for rotation and fullscreen, null for the ROM path.
 */
#include "frontend/app/command_line.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A global, since collect_note is a plain variadic function with no parameter through which a list
// could be passed.
std::vector<std::string> notes;

void collect_note(const char* format, ...)
{
    // vsnprintf cuts a note at 511 characters plus the terminator; the notes expected below are
    // far shorter.
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    notes.push_back(line);
}

// The strings and the pointer array are static so that pointers into the arguments, where the
// options hold them, outlive this call; they last until the next parse. hosting_set decides how
// --version is read: with a set it takes the next argument as its id, without one that argument is
// a bare path.
fe_options parse(std::vector<std::string> args, bool hosting_set = true)
{
    notes.clear();
    static std::vector<std::string> keep;
    keep = std::move(args);
    keep.insert(keep.begin(), "prog");
    static std::vector<char*> argv;
    argv.clear();
    // The pointers are taken only after "prog" is inserted, as the insertion can move the strings
    // already in the vector.
    for (std::string& a : keep)
        argv.push_back(a.data());
    return fe_parse_command_line(int(argv.size()), argv.data(), hosting_set, collect_note);
}

// Keeps a path not given apart from an empty one: --rom with "" gives "", while --rom alone gives
// "(none)".
std::string rom(const fe_options& o) { return o.rom_path ? o.rom_path : "(none)"; }

TEST(CommandLine, RomPathCases)
{
    struct Case {
        std::vector<std::string> args;
        bool set;
        std::string rom;
    } cases[] = {
        {{"--rom"}, true, "(none)"},                    // value missing at the end
        {{"a.zip", "--rom", "b.zip"}, true, "b.zip"},   // --rom replaces a bare path
        {{"--rom", "a.zip", "b.zip"}, true, "a.zip"},   // a bare path never replaces one
        {{"a.zip", "b.zip"}, true, "a.zip"},            // the first bare path wins
        {{"--bogus", "a.zip"}, true, "a.zip"},          // unknown options are ignored
        {{"--version", "v2", "a.zip"}, true, "a.zip"},  // the id is consumed with a set
        {{"--version", "v2"}, false, "v2"},             // without a set it is a bare path
        {{"--state", "s.sav"}, true, "(none)"},
        {{"--rom", "--no-menu"}, true, "(none)"},  // an option is no value
        {{"--rom", "--no-menu", "a.zip"}, true, "a.zip"},
        {{"--version", "--rom", "a.zip"}, true, "a.zip"},  // nor an edition's id
        {{"--rom", "-5.zip"}, true, "-5.zip"},             // a negative number's look is a value
        {{"--rom", ""}, true, ""},
    };
    for (const Case& c : cases) {
        const fe_options o = parse(c.args, c.set);
        EXPECT_EQ(rom(o), c.rom) << c.args[0];
        EXPECT_FALSE(o.help);
    }
}

TEST(CommandLine, NumbersAreRangeChecked)
{
    // Besides the value under test, each row names what the other options must still hold, so a
    // value that spilled into another field fails. With --window 1280x800 the scale stays 0 and
    // the rotation -1.
    struct Case {
        std::string option, value;
        int32_t scale, w, h, rotation, frames;
    } cases[] = {
        {"--scale", "3", 3, 0, 0, -1, 0},
        {"--scale", "12", 8, 0, 0, -1, 0},  // clamped to 8
        {"--scale", "0", 0, 0, 0, -1, 0},
        {"--scale", "-2", 0, 0, 0, -1, 0},
        {"--scale", "99999999999", 0, 0, 0, -1, 0},  // out of range: not given
        {"--scale", "2x", 2, 0, 0, -1, 0},           // digits first, as atoi reads
        {"--window", "1280x800", 0, 1280, 800, -1, 0},
        {"--window", "300x800", 0, 300, 800, -1, 0},  // start-up refuses it as too small
        {"--window", "1280", 0, 0, 0, -1, 0},
        {"--window", "1280 x800", 0, 0, 0, -1, 0},
        {"--window", "x800", 0, 0, 0, -1, 0},
        {"--window", "99999999999x800", 0, 0, 0, -1, 0},
        {"--rotate", "1", 0, 0, 0, 1, 0},
        {"--rotate", "7", 0, 0, 0, 3, 0},
        {"--rotate", "-1", 0, 0, 0, -1, 0},
        {"--frames", "120", 0, 0, 0, -1, 120},
    };
    for (const Case& c : cases) {
        const fe_options o = parse({c.option, c.value});
        const std::string what = c.option + " " + c.value;
        EXPECT_EQ(o.scale, c.scale) << what;
        EXPECT_EQ(o.window_w, c.w) << what;
        EXPECT_EQ(o.window_h, c.h) << what;
        EXPECT_EQ(o.rotation, c.rotation) << what;
        EXPECT_EQ(o.frames, c.frames) << what;
    }
}

// Anything but a whole decimal count from 1 to 2^31-1 is refused (fe_main
// exits), so a script never runs without a limit from a mistyped one.
TEST(CommandLine, FrameCountIsAWholeDecimalOrRefused)
{
    // A refused count can leave frames at 0, which is also the value for no limit; frames_refused
    // is what tells the two apart.
    const struct {
        std::vector<std::string> args;
        int32_t frames;
        bool refused;
        std::string said;  // the value named when refused, "(missing)" for none
    } cases[] = {
        {{"--frames", "1"}, 1, false, ""},
        {{"--frames", "2147483647"}, 2147483647, false, ""},
        {{"--frames", "0600"}, 600, false, ""},
        {{}, 0, false, ""},  // not given: no limit
        {{"--frames", "0"}, 0, true, "0"},
        {{"--frames", "2147483648"}, 0, true, "2147483648"},
        {{"--frames", "99999999999999999999"}, 0, true, "99999999999999999999"},
        {{"--frames", "-5"}, 0, true, "-5"},
        {{"--frames", "+5"}, 0, true, "+5"},
        {{"--frames", " 5"}, 0, true, " 5"},
        {{"--frames", "3abc"}, 0, true, "3abc"},
        {{"--frames", "abc"}, 0, true, "abc"},
        {{"--frames", ""}, 0, true, ""},
        {{"--frames"}, 0, true, "(missing)"},
        {{"--frames", "--no-menu"}, 0, true, "--no-menu"},
        {{"--frames", "abc", "--frames", "10"}, 10, true, "abc"},  // a later count does not excuse it
    };
    for (const auto& c : cases) {
        const fe_options o = parse(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(o.frames, c.frames) << what;
        EXPECT_EQ(o.frames_refused, c.refused ? 1 : 0) << what;
        if (c.refused) {
            // A null frames_value means that no argument followed the option. An empty argument is
            // a string of length 0, so the two refusals stay distinct.
            EXPECT_EQ(o.frames_value ? std::string(o.frames_value) : "(missing)", c.said) << what;
        }
        EXPECT_TRUE(notes.empty()) << what;  // fe_main says it, and ends the run
    }
    // The argument refused as a count is still read as an option of its own.
    EXPECT_EQ(parse({"--frames", "--no-menu"}).no_menu, 1);
}

// Each argument passed over is said once; the options it concerns keep
// what they had.
TEST(CommandLine, PassedOverArgumentsAreSaid)
{
    const struct {
        std::vector<std::string> args;
        bool set;
        std::vector<std::string> notes;
    } cases[] = {
        {{"--bogus", "-x", "-"}, true, {"ignored option --bogus", "ignored option -x", "ignored option -"}},
        {{"--scale", "abc"}, true, {"--scale abc ignored: not a number"}},
        {{"--scale", "0"}, true, {"--scale 0 ignored: not above 0"}},
        {{"--window", "abc"}, true, {"--window abc ignored: not a size (WxH)"}},
        {{"--rotate", "abc"}, true, {"--rotate abc ignored: not a number"}},
        {{"--rotate", "-1"}, true, {"--rotate -1 ignored: below 0"}},
        {{"--rom", "--no-menu"}, true, {"--rom ignored: missing its value (--no-menu is an option)"}},
        {{"--state"}, true, {"--state ignored: missing its value"}},
        {{"--version"}, true, {"--version ignored: missing its value"}},
        {{"a.zip", "b.zip"}, true, {"ignored argument b.zip: a ROM path was given before it"}},
        {{"--version", "v2"}, false, {}},  // without a set, v2 is the bare path
        {{"--rom", "a.zip", "--scale", "2", "--window", "1280x800", "--rotate", "1", "--frames", "9"}, true, {}},
    };
    for (const auto& c : cases) {
        // The returned options are dropped here; the check is on notes, text and order both.
        parse(c.args, c.set);
        EXPECT_EQ(notes, c.notes) << c.args[0];
    }
    // Values that are passed over leave their defaults in place and do not disturb the good --rom
    // before them.
    const fe_options o = parse({"--rom", "a.zip", "--scale", "abc", "--rotate", "x", "--window", "1"});
    EXPECT_STREQ(o.rom_path, "a.zip");
    EXPECT_EQ(o.scale, 0);
    EXPECT_EQ(o.rotation, -1);
    EXPECT_EQ(o.window_w, 0);
}

TEST(CommandLine, FlagsAndPaths)
{
    fe_options o = parse({"--fullscreen", "--portable", "--no-menu", "--profile", "p.json", "--state", "s.sav",
                          "--screenshot", "out.png"});
    EXPECT_EQ(o.fullscreen, 1);
    EXPECT_EQ(o.portable, 1);
    EXPECT_EQ(o.no_menu, 1);
    EXPECT_STREQ(o.profile_file, "p.json");
    EXPECT_STREQ(o.state_file, "s.sav");
    EXPECT_STREQ(o.screenshot_path, "out.png");
    // --windowed after --fullscreen turns it off. The field has three states: 1, 0, and -1 when
    // neither option is given.
    EXPECT_EQ(parse({"--fullscreen", "--windowed"}).fullscreen, 0);
    EXPECT_EQ(parse({}).fullscreen, -1);
    EXPECT_TRUE(parse({"a.zip", "-h"}).help);
    EXPECT_TRUE(parse({"--help", "--rom", "x"}).help);
}

TEST(CommandLine, UsageListsTheEditions)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    const char* ids[] = {"v15", "v10", "vask"};
    fe_print_usage(out, "prog", "game.zip", ids, 3);
    // The close comes before the read, because open_memstream makes text and size valid only after
    // a flush or close. The buffer is then the caller's to free.
    fclose(out);
    const std::string usage(text, size);
    free(text);
    // rfind from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(usage.rfind("prog\n  --rom PATH        ROM archive (game.zip)\n", 0), 0u);
    EXPECT_NE(usage.find("  --profile FILE    use this game profile (JSON) instead of profiles/<id>.json\n"
                         "  --version ID      start with this version: v15 v10 vask\n"
                         "                    (--rom then sets that version's ROM)\n"),
              std::string::npos);
}

}  // namespace
