#include "frontend/app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

fe_options parse(std::vector<std::string> args, bool hosting_set = true)
{
    static std::vector<std::string> keep;
    keep = std::move(args);
    keep.insert(keep.begin(), "prog");
    static std::vector<char*> argv;
    argv.clear();
    for (std::string& a : keep)
        argv.push_back(a.data());
    return fe_parse_command_line(int(argv.size()), argv.data(), hosting_set);
}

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
        {{"--rom", "--help"}, true, "--help"},  // a value is taken as it stands
    };
    for (const Case& c : cases) {
        const fe_options o = parse(c.args, c.set);
        EXPECT_EQ(rom(o), c.rom) << c.args[0];
        EXPECT_FALSE(o.help);
    }
}

TEST(CommandLine, NumbersAreRangeChecked)
{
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
        {"--frames", "-5", 0, 0, 0, -1, 0},
        {"--frames", "4294967296", 0, 0, 0, -1, 0},
        {"--frames", "abc", 0, 0, 0, -1, 0},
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
    fclose(out);
    const std::string usage(text, size);
    free(text);
    EXPECT_EQ(usage.rfind("prog\n  --rom PATH        ROM archive (game.zip)\n", 0), 0u);
    EXPECT_NE(usage.find("  --profile FILE    use this game profile (JSON) instead of profiles/<id>.json\n"
                         "  --version ID      start with this version: v15 v10 vask\n"
                         "                    (--rom then sets that version's ROM)\n"),
              std::string::npos);
}

}  // namespace
