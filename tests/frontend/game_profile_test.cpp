/*
 * Checks how a JSON game profile is read, found on disk and merged into the running adapter. The
 * parsing tests hand text straight to parse_profile and look at the returned fields or the single
 * error message. The apply tests write a profile into a temporary data folder, call profile_apply
 * and then read the result from the shared fe state and from the log. The adapter set itself must
 * stay untouched, because profile_apply patches only fe.working_adapter. A last test throws seeded
 * random edits at the parser and checks that its return value, loaded flag and error text agree.
 */
#include "frontend/game/game_profile.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "frontend_fixture.h"
#include "tests/bytes_read.h"

namespace {

using ProfileTest = frontend_test;

// Returns the profile even when parsing fails, so callers can read p.error and whatever was stored
// before the failure. Pass result only where the return value itself is under test.
game_profile parsed(const std::string& text, int* result = nullptr)
{
    game_profile p;
    int r = parse_profile(&p, text.data(), text.size());
    if (result)
        *result = r;
    return p;
}

// Puts a number inside depth arrays, themselves inside the outer object: nested(2) gives {"other":
// [[1]]}. The number matters, since an empty innermost array is not counted towards the depth
// limit.
std::string nested(int depth)
{
    return "{\"other\": " + std::string(size_t(depth), '[') + "1" + std::string(size_t(depth), ']') + "}";
}

TEST_F(ProfileTest, RejectsWithTheFirstErrorAndItsLine)
{
    const std::pair<std::string, const char*> cases[] = {
        {"", "line 1: expected an object"},
        {"   \t ", "line 1: expected an object"},
        {"{\n\"title\": \"a\",\n\"year\" 1999\n}", "line 3: expected ':'"},
        {"{\"title\": \"a\",\n}", "line 2: expected a string"},
        {"{\"title\": 5}", "line 1: expected a string"},
        {"{\"title\": \"a\" \"year\": 1}", "line 1: expected ',' or '}'"},
        {"{\"x\": [1 2]}", "line 1: expected ',' or a closing bracket"},
        {"{\"x\": {\"a\" 1}}", "line 1: expected ':'"},
        {"{\"x\": {1: 2}}", "line 1: expected a string"},
        {"{\"title\": \"abc", "line 1: unterminated string"},
        {"{\"x\": ", "line 1: unexpected end"},
        {"{\"x\": @}", "line 1: expected a number"},
        {"{\"x\": tru}", "line 1: expected a number"},
        {"{\"players\": \"two\"}", "line 1: expected a number"},
        {"{\"players\": NaN}", "line 1: expected a number"},
        {"{\"players\": 1e999}", "line 1: expected a number"},
        {"{\"x\": -Infinity}", "line 1: expected a number"},
        {"{\"year\": [1]}", "line 1: expected a number"},
        {"{\"display\": 3}", "line 1: expected an object"},
        {"{\"display\": {\"aspect\": \"4/3\"}}", "line 1: display.aspect must look like \"4:3\""},
        {"{\"display\": {\"aspect\": \"0:3\"}}", "line 1: display.aspect must look like \"4:3\""},
        {"{\"display\": {\"aspect\": \"4 : 3\"}}", "line 1: display.aspect must look like \"4:3\""},
        {"{\"display\": {\"aspect\": true}}", "line 1: expected a number"},
        {"{\"display\": {\"integer_scale\": 1}}", "line 1: expected true or false"},
        {"{\"display\": {\"rotation\": 90,}}", "line 1: expected a string"},
        {"{\"features\": {\"rewind\": 1}}", "line 1: expected true or false"},
        {"{\"theme\": {\"accent\": 3}}", "line 1: expected a string"},
        {"{}\n\nx", "line 3: trailing data after the profile object"},
        {"[]", "line 1: expected an object"},
        {nested(33), "line 1: nesting too deep"},
        {"{\"players\": 9}", "players must be 1-8"},
        {"{\"players\": -1}", "players must be 1-8"},
        {"{\"players\": 1e300}", "players must be 1-8"},
        {"{\"players\": -1e300}", "players must be 1-8"},
        {"{\"display\": {\"aspect\": 5}}", "display.aspect is out of range"},
        {"{\"display\": {\"aspect\": -0.5}}", "display.aspect is out of range"},
        {"{\"display\": {\"aspect\": \"1e300:1\"}}", "display.aspect is out of range"},
        // Below the lower bound the picture would shrink to a sliver or vanish.
        {"{\"display\": {\"aspect\": \"1:1000\"}}", "display.aspect is out of range"},
        {"{\"display\": {\"aspect\": \"1:1e300\"}}", "display.aspect is out of range"},
        {"{\"display\": {\"aspect\": \"1:4.001\"}}", "display.aspect is out of range"},
        {"{\"display\": {\"aspect\": 1e-300}}", "display.aspect is out of range"},
        {"{\"display\": {\"aspect\": 0.2499}}", "display.aspect is out of range"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        // Starts at 1 so that the 0 expected below has to come from the parser.
        int result = 1;
        game_profile p = parsed(text, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(p.loaded, 0);
        EXPECT_STREQ(p.error, error);
    }
}

// One text uses the known keys next to unknown ones at the top level and inside display, features
// and theme. Unknown values of whatever shape, including nested containers, have to be skipped
// without upsetting the keys around them.
TEST_F(ProfileTest, ReadsEveryKey)
{
    int result = 0;
    game_profile p = parsed(R"({
        "id": "test_a", "title": "T", "subtitle": "S", "manufacturer": "M", "year": 1999.9,
        "rom_hint": "a.zip", "players": 2,
        "display": {"aspect": "16:9", "rotation": 270, "integer_scale": true, "other": [{}]},
        "features": {"rewind": false, "widescreen": true, "nvram": null, "unknown": {"x": [1, "y"]}},
        "theme": {"accent": "amber", "mood": "calm"},
        "extra": [true, false, null, -1.5e3, "s", {}, []]
    })",
                            &result);
    ASSERT_EQ(result, 1) << p.error;
    EXPECT_EQ(p.loaded, 1);
    EXPECT_STREQ(p.id, "test_a");
    EXPECT_STREQ(p.title, "T");
    EXPECT_STREQ(p.subtitle, "S");
    EXPECT_STREQ(p.manufacturer, "M");
    // The year is kept as text; a numeric 1999.9 loses its fraction on the way.
    EXPECT_STREQ(p.year, "1999");
    EXPECT_STREQ(p.rom_hint, "a.zip");
    EXPECT_EQ(p.players, 2);
    EXPECT_NEAR(p.aspect, 16.0 / 9.0, 1e-12);
    EXPECT_EQ(p.rotation, 270);
    EXPECT_EQ(p.integer_scale, 1);
    EXPECT_STREQ(p.accent, "amber");
    // Three states per feature: -1 not stated, 0 false, 1 true. Index 1 is rewind, set to false,
    // and index 7 is widescreen, set to true. The null given for nvram at index 2 counts as not
    // stated, and the unknown feature leaves no trace.
    const int32_t features[] = {-1, 0, -1, -1, -1, -1, -1, 1};
    for (int i = 0; i < profile_feature_count; i++)
        EXPECT_EQ(p.features[i], features[i]) << i;

    // An empty object is a valid profile. Rotation and integer_scale use -1 for "not stated"
    // because 0 is a real setting for both, while players and aspect use 0.
    game_profile empty = parsed(" {\n} \n");
    EXPECT_EQ(empty.loaded, 1);
    EXPECT_EQ(empty.rotation, -1);
    EXPECT_EQ(empty.integer_scale, -1);
    EXPECT_EQ(empty.players, 0);
    EXPECT_EQ(empty.aspect, 0);
    EXPECT_STREQ(parsed("{\"year\": \"MCMXC\"}").year, "MCMXC");
    // The depth limit from its accepted side: 32 arrays around a number load, and the rejection
    // table shows 33 failing. With nothing in the innermost array one more level fits, so 33 empty
    // brackets load and 34 do not.
    EXPECT_EQ(parsed(nested(32)).loaded, 1);
    EXPECT_STREQ(parsed("{\"x\": " + std::string(34, '[') + std::string(34, ']') + "}").error,
                 "line 1: nesting too deep")
        << "an empty innermost container does not count";
    EXPECT_EQ(parsed("{\"x\": " + std::string(33, '[') + std::string(33, ']') + "}").loaded, 1);
    EXPECT_EQ(parsed("{\"players\": 0}").loaded, 1);
    // The fraction is dropped, so 8.9 passes as 8 although the limit is 8; a full 9 is rejected.
    EXPECT_EQ(parsed("{\"players\": 8.9}").players, 8);
    // A repeated key is no error, and the later value wins.
    EXPECT_EQ(parsed("{\"title\": \"a\", \"title\": \"b\"}").title[0], 'b');
}

TEST_F(ProfileTest, StringsAreCutAndUnescaped)
{
    const std::pair<std::string, std::string> cases[] = {
        {R"(\u00e9)", "?"},
        {R"(\u0041)", "A"},
        {R"(\u41)", "A"},
        {"\xC3\xA9", "\xC3\xA9"},
        {R"(a\nb\tc\rd)", "a\nb\tc\rd"},
        {R"(\"\\\/\q)", "\"\\/q"},
        {std::string(120, 'x'), std::string(95, 'x')},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json);
        game_profile p = parsed("{\"title\": \"" + json + "\"}");
        EXPECT_EQ(p.loaded, 1) << p.error;
        EXPECT_EQ(std::string(p.title), expected);
    }
    // The id field is shorter than the title: 31 characters are kept out of 40.
    EXPECT_STREQ(parsed("{\"id\": \"" + std::string(40, 'i') + "\"}").id, std::string(31, 'i').c_str());
    EXPECT_EQ(parsed("{\"" + std::string(70, 'k') + "\": 1}").loaded, 1) << "a long key is cut and matches nothing";
    // A backslash as the very last byte stands for itself and the string stays open.
    json_cursor c{};
    // The cursor starts behind the opening quote, as the reader expects, and the array has no
    // terminator. Looking for the character after the backslash would therefore step outside the
    // text.
    const char text[] = {'a', '\\'};
    c.pos = text;
    c.end = text + 2;
    char out[8];
    json_read_string(&c, out, sizeof out);
    EXPECT_STREQ(out, "a\\");
    EXPECT_STREQ(c.error, "unterminated string");
}

TEST_F(ProfileTest, AspectForms)
{
    // Ratio strings and plain numbers give the same field. Both limits are inclusive: 4 and 0.25
    // load, whereas 5 and 0.2499 are rejected. The number 0 is accepted and equals the value of an
    // unset aspect. A blank before the first number is allowed, but "4 : 3" with blanks around the
    // colon is not.
    const std::pair<const char*, double> cases[] = {
        {"\"16:9\"", 16.0 / 9.0}, {"\"4:3\"", 4.0 / 3.0}, {"1.25", 1.25}, {"0", 0}, {"4", 4},
        {"\" 8:5\"", 1.6},        {"\"1:4\"", 0.25},      {"0.25", 0.25},
    };
    for (const auto& [value, expected] : cases) {
        game_profile p = parsed(std::string("{\"display\": {\"aspect\": ") + value + "}}");
        EXPECT_EQ(p.loaded, 1) << value << ": " << p.error;
        EXPECT_NEAR(p.aspect, expected, 1e-12) << value;
    }
}

TEST_F(ProfileTest, NumbersAreNeverReadPastTheText)
{
    const std::string text = "{\"players\": 3";
    // The text ends on a digit, so a number reader that relies on a terminator would run on into
    // foreign memory. The copy holds exactly the text's bytes, which lets a memory checker notice
    // such a read.
    std::vector<char> exact(text.begin(), text.end());  // no terminator behind it
    game_profile p;
    EXPECT_EQ(parse_profile(&p, exact.data(), exact.size()), 0);
    EXPECT_STREQ(p.error, "line 1: expected ',' or '}'");
    // Values are stored as they are read, so a rejected profile can still hold some. Callers must
    // go by loaded, not by the fields.
    EXPECT_EQ(p.players, 3);
}

class ProfileApplyTest : public frontend_test {
protected:
    // The base set-up runs first, since the paths and the fe state used here build on it. The
    // adapter set has to be hosted before profile_apply, which patches the working adapter and
    // looks up the profile by the game's id.
    void SetUp() override
    {
        frontend_test::SetUp();
        ASSERT_EQ(host_set(), 0);
        std::filesystem::create_directories(at("data/profiles"));
        std::snprintf(fe.data_dir, PATH_CAPACITY, "%s", at("data").c_str());
    }
    void write_profile(const std::string& text) { write_text(at("data/profiles/test_a.json"), text); }
};

// Without a profile each supported feature is switched on. Widescreen has no support in the test
// adapter, so it reads n/a and its enabled flag stays 0.
TEST_F(ProfileApplyTest, NoProfileTurnsOnEverySupportedFeature)
{
    profile_apply(nullptr);
    EXPECT_TRUE(logged("profile: none found for 'test_a' (using adapter defaults)"));
    EXPECT_STREQ(fe.feature_summary, "save_states: on,  rewind: on,  nvram: on,  input_movies: on,  gadgets: on,  "
                                     "input_display: on,  screenshots: on,  widescreen: n/a");
    EXPECT_TRUE(logged("feature save_states    requested=- supported=yes -> on"));
    EXPECT_TRUE(logged("feature widescreen     requested=- supported=no -> n/a"));
    const int32_t enabled[] = {1, 1, 1, 1, 1, 1, 1, 0};
    for (int i = 0; i < profile_feature_count; i++)
        EXPECT_EQ(fe.feature_enabled[i], enabled[i]) << i;
}

TEST_F(ProfileApplyTest, FeaturesFollowTheProfileAndTheAdaptersSlots)
{
    // With check_state null, save states, rewind and input movies lose their support, while nvram,
    // gadgets, input display and screenshots keep theirs. The empty profile_id makes the lookup
    // fall back to the game id, test_a.
    fe.working_adapter.check_state = nullptr;
    fe.working_adapter.profile_id = "";
    write_profile(R"({"features": {"rewind": true, "save_states": null, "nvram": false,
                      "input_movies": false, "widescreen": true, "gadgets": false}})");
    profile_apply(nullptr);
    EXPECT_TRUE(logged("profile: " + at("data/profiles/test_a.json")));
    // The wording depends on both request and support. Without support, an explicit true gives
    // "unsupported", and a false or unstated request gives "n/a". With support, false gives "off",
    // and an unstated request gives "on", as input_display shows.
    EXPECT_TRUE(logged("feature save_states    requested=- supported=no -> n/a"));
    EXPECT_TRUE(logged("feature rewind         requested=yes supported=no -> unsupported"));
    EXPECT_TRUE(logged("feature nvram          requested=no supported=yes -> off"));
    EXPECT_TRUE(logged("feature input_movies   requested=no supported=no -> n/a"));
    EXPECT_TRUE(logged("feature gadgets        requested=no supported=yes -> off"));
    EXPECT_TRUE(logged("feature widescreen     requested=yes supported=no -> unsupported"));
    EXPECT_STREQ(fe.feature_summary,
                 "save_states: n/a,  rewind: unsupported,  nvram: off,  input_movies: n/a,  gadgets: off,  "
                 "input_display: on,  screenshots: on,  widescreen: unsupported");
    // Only input_display and screenshots end up enabled; "off", "n/a" and "unsupported" all store
    // 0.
    const int32_t enabled[] = {0, 0, 0, 0, 0, 1, 1, 0};
    for (int i = 0; i < profile_feature_count; i++)
        EXPECT_EQ(fe.feature_enabled[i], enabled[i]) << i;
}

TEST_F(ProfileApplyTest, PatchesTheWorkingCopyAndLogsWhatItIgnores)
{
    struct apply_case {
        const char* profile;
        uint32_t rotation;
        const char* log;  // null: no log line expected beyond the usual
    };
    // The adapter counts quarter turns, the profile degrees: 270 / 90 = 3, and 450 / 90 = 5 wraps
    // to 1. Each round starts from rotation 2, so an expected 2 means the adapter's value was
    // kept. A negative rotation is ignored without a log line, 45 with one. A rom_hint must be a
    // bare file name, so separators of either kind and ".." leave the adapter's hint in place.
    const apply_case cases[] = {
        {R"({"display": {"rotation": 270}})", 3, nullptr},
        {R"({"display": {"rotation": 450}})", 1, nullptr},
        {R"({"display": {"rotation": 0}})", 0, nullptr},
        {R"({"display": {"rotation": 45}})", 2, "profile rotation 45 is not a multiple of 90; ignored"},
        {R"({"display": {"rotation": -90}})", 2, nullptr},
        {R"({"players": 4})", 2, "profile asks for 4 players; the adapter defines 2 (adapter wins)"},
        {R"({"rom_hint": "../../etc/passwd"})", 2, "profile rom_hint '../../etc/passwd' is not a file name; ignored"},
        {R"({"rom_hint": "a\\b.zip"})", 2, "profile rom_hint 'a\\b.zip' is not a file name; ignored"},
        {R"({"rom_hint": ".."})", 2, "profile rom_hint '..' is not a file name; ignored"},
    };
    for (const apply_case& c : cases) {
        SCOPED_TRACE(c.profile);
        // A fresh copy of the adapter and a zeroed profile keep one case from passing on what the
        // previous case left behind.
        fe.working_adapter = test_adapter_set()->adapters[0];
        fe.working_adapter.rotation = 2;
        std::memset(&fe.profile, 0, sizeof fe.profile);
        write_profile(c.profile);
        profile_apply(nullptr);
        EXPECT_EQ(fe.profile.loaded, 1);
        EXPECT_EQ(fe.working_adapter.rotation, c.rotation);
        EXPECT_STREQ(fe.working_adapter.rom_hint, "test_a.rom");
        if (c.log) {
            EXPECT_TRUE(logged(c.log));
        }
    }

    std::memset(&fe.profile, 0, sizeof fe.profile);
    write_profile(R"({"id": "test_a", "title": "New", "subtitle": "Sub", "rom_hint": "new.zip",
                      "display": {"aspect": 1.5}})");
    profile_apply(nullptr);
    EXPECT_STREQ(fe.working_adapter.name, "New");
    EXPECT_STREQ(fe.working_adapter.subtitle, "Sub");
    EXPECT_STREQ(fe.working_adapter.rom_hint, "new.zip");
    EXPECT_EQ(fe.working_adapter.aspect, 1.5);
    // The patches above went into the working copy; the set's own adapter must keep its name.
    EXPECT_STREQ(test_adapter_set()->adapters[0].name, "Test Edition A");
}

TEST_F(ProfileApplyTest, RejectedAndForeignProfilesChangeNothing)
{
    write_profile("{\"title\": \"New\",\n\"players\" 2}");
    profile_apply(nullptr);
    EXPECT_TRUE(logged("profile " + at("data/profiles/test_a.json")
                       + " rejected: line 2: expected ':' (using adapter defaults)"));
    EXPECT_EQ(fe.profile.loaded, 0);
    EXPECT_STREQ(fe.working_adapter.name, "Test Edition A");

    // This text parses without error, yet its id names another game. profile_apply then clears
    // loaded again, so later code treats it like no profile at all.
    write_profile(R"({"id": "other", "title": "New"})");
    profile_apply(nullptr);
    EXPECT_TRUE(logged("profile id 'other' does not match game 'test_a'; ignoring it"));
    EXPECT_EQ(fe.profile.loaded, 0);
    EXPECT_STREQ(fe.working_adapter.name, "Test Edition A");

    game_profile p;
    // Fills the struct with non-zero bytes, so the empty title and loaded 0 checked below must
    // have been written by load_profile itself.
    std::memset(&p, 0x33, sizeof p);
    EXPECT_EQ(load_profile(&p, at("missing.json").c_str()), 0);
    EXPECT_EQ(p.loaded, 0);
    EXPECT_EQ(p.title[0], '\0');
    EXPECT_EQ(std::string(p.error), "cannot read " + at("missing.json"));
}

// A file larger than any profile is refused by its size, before it is read;
// one of the largest size taken loads.
TEST_F(ProfileApplyTest, FileLargerThanAnyProfileIsRefusedUnread)
{
    const std::string body = R"({"title": "Big"})";
    const struct {
        const char* what;
        uint64_t length;
        std::string error;
    } cases[] = {
        {"1.5 GB", 1500000000,
         "cannot read " + at("big.json") + ": it is too large (1500000000 bytes, at most 262144)"},
        {"one byte too many", PROFILE_FILE_MAX + 1,
         "cannot read " + at("big.json") + ": it is too large (262145 bytes, at most 262144)"},
        {"the largest taken", PROFILE_FILE_MAX, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(at("big.json"), body);
        // Extends the short file to the wanted length without writing the data, which makes the
        // 1.5 GB case cheap.
        ASSERT_EQ(truncate(at("big.json").c_str(), off_t(c.length)), 0);
        if (c.error.empty()) {  // blanks behind the object, which the reader takes
            std::string padded = body + std::string(c.length - body.size(), ' ');
            write_text(at("big.json"), padded);
        }
        game_profile p;
        const uint64_t before = bytes_read_so_far();
        EXPECT_EQ(load_profile(&p, at("big.json").c_str()), c.error.empty() ? 1 : 0);
        // A refused file may cost at most 65536 bytes of reading, far below the 262145 bytes of
        // the smallest refused one, so loading it first would show. An accepted file may cost its
        // own length plus the same allowance.
        EXPECT_LE(bytes_read_so_far() - before, c.error.empty() ? c.length + 65536 : 65536);
        EXPECT_EQ(std::string(p.error), c.error);
    }
    std::filesystem::remove(at("big.json"));
}

TEST_F(ProfileApplyTest, LooksUpTheExplicitFileThenDataProgramAndSharedFolders)
{
    std::snprintf(fe.base_path, PATH_CAPACITY, "%s/bin/", root.c_str());
    // Listed from highest to lowest priority; the last two are built from fe.base_path.
    const std::string candidates[] = {
        at("explicit.json"),
        at("data/profiles/test_a.json"),
        at("bin/profiles/test_a.json"),
        at("bin/../share/testgame/profiles/test_a.json"),
    };
    std::filesystem::create_directories(at("bin/profiles"));
    std::filesystem::create_directories(at("share/testgame/profiles"));
    char out[PATH_CAPACITY];
    EXPECT_EQ(profile_find("test_a", "", at("explicit.json").c_str(), out), nullptr);
    // Creates the files from the lowest priority up. Each new file must win over those already
    // there, which proves the whole order in four steps.
    for (int i = 3; i >= 0; i--) {
        write_text(candidates[i], "{}");
        const char* found = profile_find("test_a", "", at("explicit.json").c_str(), out);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(std::string(found), candidates[i]);
    }
    write_text(at("data/profiles/pid.json"), "{}");
    // test_a.json still exists in the same folder, so this shows that a given profile id is tried
    // before the game id.
    EXPECT_EQ(std::string(profile_find("test_a", "pid", nullptr, out)), at("data/profiles/pid.json"));
    // The copies under bin and share are still on disk. With an empty base path they must not be
    // found, and removing the data folder's copy leaves nothing else to find.
    fe.base_path[0] = '\0';
    std::filesystem::remove(at("data/profiles/test_a.json"));
    EXPECT_EQ(profile_find("test_a", nullptr, nullptr, out), nullptr) << "no program folder ends the search";
}

TEST_F(ProfileTest, SeededMutationsFindNothing)
{
    const std::string seed = R"({"id": "test_a", "title": "T\u0041\n", "year": 1999, "players": 2,
        "display": {"aspect": "16:9", "rotation": 90, "integer_scale": null},
        "features": {"rewind": true, "nvram": false}, "theme": {"accent": "jade"},
        "x": [[{"a": [1, -2.5e3, "s\\"]}], true, false, null]})";
    // The fixed seed makes each run produce the same texts, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 20000; round++) {
        std::string text = seed;
        int edits = 1 + int(random() % 8);
        // Cutting or erasing can leave the text empty, and the modulo on its size below would then
        // divide by zero.
        for (int e = 0; e < edits && !text.empty(); e++) {
            size_t at_byte = random() % text.size();
            switch (random() % 4) {
            case 0: text[at_byte] = char(random()); break;
            case 1: text.erase(at_byte, 1 + random() % 4); break;
            // The literal has 17 characters, so index 17 picks its terminator and a zero byte is
            // inserted as well.
            case 2: text.insert(at_byte, 1, "{}[]\",:\\0e-.tfnu "[random() % 18]); break;
            case 3: text.resize(at_byte); break;
            }
        }
        // An exact copy again, so that reading past the end can be noticed. For an emptied text
        // data() may be null, with size 0.
        std::vector<char> exact(text.begin(), text.end());
        game_profile p;
        int loaded = parse_profile(&p, exact.data(), exact.size());
        ASSERT_EQ(loaded, p.loaded);
        // Success and an empty error must go together, whatever the edits did.
        ASSERT_EQ(loaded == 1, p.error[0] == '\0') << text;
        if (loaded) {
            // The cast turns a negative count into a huge one, so a single comparison checks the
            // range 0 to 8.
            ASSERT_LE(uint32_t(p.players), 8u);
            ASSERT_TRUE(p.aspect == 0 || (p.aspect >= PROFILE_ASPECT_MIN && p.aspect <= PROFILE_ASPECT_MAX));
        }
    }
}

}  // namespace
