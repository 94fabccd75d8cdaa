// The ROM browser over temporary folders, and the ROM search at start-up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/screens/rom_browser.h"
#include "frontend/settings/settings_model.h"
#include "menu_fixture.h"
#include "frontend/game/rom_search.h"
#include "tests/ordinary_user.h"

namespace fs = std::filesystem;

namespace {

class RomBrowser : public menu_test {
protected:
    void SetUp() override
    {
        menu_test::SetUp();
        fe.set = test_adapter_set();
        fe.edition = 0;
        fe.rom_target_edition = 0;
        use_data_folder();
        fs::create_directories(at("home"));
        saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", at("home").c_str(), 1);
    }
    void TearDown() override
    {
        rom_browser_free();
        setenv("HOME", saved_home.c_str(), 1);
        menu_test::TearDown();
    }
    static void open_browser()
    {
        fe.menu_active = 1;
        fe.menu.depth = 2;
        fe.menu.ids[0] = screen_main_menu;
        fe.menu.ids[1] = screen_rom_browser;
    }
    static void activate(int32_t n)
    {
        fe.menu.cursor[screen_rom_browser] = n;
        push_key(SDL_SCANCODE_RETURN);
        pass();
    }
    // The items after the fixed ones of a folder listing (parent, "Use this
    // folder", "Show", and "Use this folder's ROM" when it is there).
    static int listed_entries(bool archive_item = false) { return fe.layout.item_count - 3 - (archive_item ? 1 : 0); }
    int toasts(const std::string& text) const
    {
        int n = 0;
        for (const std::string& m : log_messages())
            n += m == text;
        return n;
    }

    std::string saved_home;
};

TEST_F(RomBrowser, FilterByZipFileTypesAndShowAll)
{
    // hint "test_a.rom"; names listed per (file types, show all).
    const struct {
        const char* name;
        const char* plain;  // value with no file types, or "-" when not listed
        const char* typed;  // with file types "bin;;rom"
        const char* all;    // show all, no file types
    } cases[] = {
        {"A.ZIP", "zip", "zip", "zip"},
        {".zip", "zip", "zip", "zip"},
        {"zip", "-", "-", ""},
        {"x.bin", "-", "zip", ""},
        {"x.rom", "-", "zip", ""},
        {"x.txt", "-", "-", ""},
        {"test_a.rom", "-", "expected name", "expected name"},
        {"TEST_A.ROM", "-", "zip", ""},
    };
    game_adapter plain = test_adapter_editions()[0];
    game_adapter typed = plain;
    typed.file_types = "bin;;rom";
    const auto row = [](const game_adapter& target, const char* name, int show_all) {
        dir_entry entry{};
        std::snprintf(entry.name, sizeof entry.name, "%s", name);
        fe.browser_show_all = show_all;
        char label[ROM_BROWSER_LABEL_SIZE];
        const char* value;
        if (!rom_browser_entry_row(entry, target, label, &value))
            return std::string("-");
        EXPECT_STREQ(label, name);
        return std::string(value ? value : "");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(row(plain, c.name, 0), c.plain);
        EXPECT_EQ(row(typed, c.name, 0), c.typed);
        EXPECT_EQ(row(plain, c.name, 1), c.all);
    }
    // Folders and locations: "/" added unless the name ends with one; a name
    // settings.ini could not keep is not offered.
    const struct {
        const char* name;
        const char* label;
    } folders[] = {
        {"sets", "sets/"}, {"/", "/"}, {"/media/me/USB", "/media/me/USB/"}, {"a\nb", nullptr}, {"a\rb", nullptr}};
    for (const auto& f : folders) {
        dir_entry entry{};
        std::snprintf(entry.name, sizeof entry.name, "%s", f.name);
        entry.is_dir = 1;
        char label[ROM_BROWSER_LABEL_SIZE];
        const char* value;
        const bool listed = rom_browser_entry_row(entry, plain, label, &value);
        EXPECT_EQ(listed, f.label != nullptr) << f.name;
        if (listed) {
            EXPECT_STREQ(label, f.label);
            EXPECT_STREQ(value, "folder");
        }
    }
}

TEST_F(RomBrowser, ListsTheFolderWithItsArchiveAndNeverAFifo)
{
    fs::create_directories(at("sets/sub"));
    write_text(at("sets/test_a.rom"), "x");
    write_text(at("sets/one.zip"), "x");
    write_text(at("sets/notes.txt"), "x");
    ASSERT_EQ(mkfifo(at("sets/fifo.zip").c_str(), 0600), 0);
    std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", at("sets").c_str());
    open_browser();
    pass();
    EXPECT_EQ(fe.browser_count, 4);      // sub, notes.txt, one.zip, test_a.rom: no FIFO
    EXPECT_EQ(listed_entries(true), 2);  // sub/ and one.zip
    fe.menu.cursor[screen_rom_browser] = 1;
    pass();
    EXPECT_EQ(std::string(fe.layout.item_description), at("sets/test_a.rom"));
    fe.browser_show_all = 1;
    pass();
    EXPECT_EQ(listed_entries(true), 4);

    // A FIFO under the expected name is no archive to offer.
    fs::remove(at("sets/test_a.rom"));
    ASSERT_EQ(mkfifo(at("sets/test_a.rom").c_str(), 0600), 0);
    rom_browser_free();
    test_adapter_clear_calls();
    pass();
    EXPECT_EQ(fe.browser_count, 3);
    EXPECT_EQ(listed_entries(), 3);
    activate(1);  // "Use this folder"
    ASSERT_FALSE(test_adapter_calls().empty());
    EXPECT_EQ(test_adapter_calls()[0], "check_rom test_a " + at("sets"));
}

TEST_F(RomBrowser, ShowRowTakesLeftRightAsTheFooterSays)
{
    fs::create_directories(at("sets"));
    std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", at("sets").c_str());
    open_browser();
    pass();                                  // lists the folder, from its first row
    fe.menu.cursor[screen_rom_browser] = 2;  // parent, "Use this folder", "Show"
    const struct {
        int scancode;
        int show_all;
    } steps[] = {{SDL_SCANCODE_RIGHT, 1}, {SDL_SCANCODE_RIGHT, 0}, {SDL_SCANCODE_LEFT, 1}, {SDL_SCANCODE_RETURN, 0}};
    for (const auto& step : steps) {
        push_key(step.scancode);
        pass();
        EXPECT_EQ(fe.browser_show_all, step.show_all) << step.scancode;
    }
}

TEST_F(RomBrowser, ParentFolderLocationsAndPositionReset)
{
    fs::create_directories(at("tree/a"));
    std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", at("tree/a").c_str());
    open_browser();
    pass();
    fe.menu.scroll[screen_rom_browser] = 0;
    activate(0);
    EXPECT_EQ(std::string(fe.browse_dir), at("tree"));
    EXPECT_EQ(fe.browser_count, 1);
    EXPECT_EQ(fe.menu.cursor[screen_rom_browser], 0);

    // Into "a/" from the fourth row: cursor and scroll back to the top.
    fe.menu.scroll[screen_rom_browser] = 1;
    activate(3);
    EXPECT_EQ(std::string(fe.browse_dir), at("tree/a"));
    EXPECT_EQ(fe.menu.cursor[screen_rom_browser], 0);
    EXPECT_EQ(fe.menu.scroll[screen_rom_browser], 0);

    // At the root, ".." gives the locations, "/" first; "(locations)" stays.
    std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "/");
    rom_browser_free();
    fe.browser_listed = 1;
    pass();
    activate(0);
    ASSERT_EQ(fe.browser_drives, 1);
    ASSERT_GE(fe.browser_count, 1);
    EXPECT_STREQ(fe.browser_entries[0].name, "/");
    EXPECT_EQ(fe.layout.item_count, 1);  // the frame ended with the item
    pass();
    EXPECT_EQ(fe.layout.item_count, 2 + fe.browser_count);  // (locations), Show, the locations
    const dir_entry* before = fe.browser_entries;
    activate(0);
    EXPECT_EQ(fe.browser_drives, 1);
    EXPECT_EQ(fe.browser_entries, before);
    // A location opens by its own name.
    activate(2);
    EXPECT_EQ(fe.browser_drives, 0);
    EXPECT_STREQ(fe.browse_dir, "/");
}

TEST_F(RomBrowser, OpensAtBrowseDirElseTheRomsFolderElseHome)
{
    fs::create_directories(at("roms"));
    fs::create_directories(at("browse"));
    std::snprintf(fe.rom_path, sizeof fe.rom_path, "%s", at("roms/set.zip").c_str());
    const struct {
        const char* browse_dir;
        const char* rom_path;
        std::string opened;
    } cases[] = {
        {"browse", "roms/set.zip", at("browse")},
        {"gone", "roms/set.zip", at("roms")},
        {"gone", "", at("home")},
        {"", "gone/set.zip", at("home")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", c.browse_dir[0] ? at(c.browse_dir).c_str() : "");
        std::snprintf(fe.rom_path, sizeof fe.rom_path, "%s", c.rom_path[0] ? at(c.rom_path).c_str() : "");
        rom_browser_free();
        open_browser();
        pass();
        EXPECT_EQ(std::string(fe.browse_dir), c.opened);
    }
}

TEST_F(RomBrowser, BackWritesBrowseDirOnceAndFreesTheListing)
{
    fs::create_directories(at("sets"));
    std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", at("sets").c_str());
    open_browser();
    pass();
    EXPECT_FALSE(fs::exists(at("settings.ini")));
    push_key(SDL_SCANCODE_ESCAPE);
    pass();
    EXPECT_EQ(fe.browser_entries, nullptr);
    EXPECT_EQ(fe.browser_drives, 0);
    EXPECT_EQ(menu_top(), screen_main_menu);
    ASSERT_TRUE(fs::exists(at("settings.ini")));
    EXPECT_NE(read_text(at("settings.ini")).find("browse_dir = " + at("sets") + "\n"), std::string::npos);
    fs::remove(at("settings.ini"));
    pass();  // the main menu's frame
    EXPECT_FALSE(fs::exists(at("settings.ini")));
}

TEST_F(RomBrowser, EntryActivatedMidListStopsReadingTheListing)
{
    for (const char* name : {"a", "b", "c", "d"})
        fs::create_directories(at(std::string("sets/") + name));
    fs::create_directories(at("sets/b/inner"));
    std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", at("sets").c_str());
    open_browser();
    pass();
    activate(4);  // "b/", with "c/" and "d/" behind it
    EXPECT_EQ(std::string(fe.browse_dir), at("sets/b"));
    EXPECT_EQ(fe.browser_count, 1);

    // A file mid-list goes to rom_open_file; a good set closes the browser.
    write_text(at("sets/b/a.zip"), "x");
    ASSERT_TRUE(test_adapter_write_rom(at("sets/b/b.zip"), "test_a"));
    write_text(at("sets/b/c.zip"), "x");
    rom_browser_free();
    pass();
    test_adapter_clear_calls();
    activate(5);  // inner/, a.zip, b.zip
    ASSERT_FALSE(test_adapter_calls().empty());
    EXPECT_EQ(test_adapter_calls()[0], "check_rom test_a " + at("sets/b/b.zip"));
    EXPECT_EQ(fe.browser_entries, nullptr);
    EXPECT_EQ(menu_top(), screen_main_menu);
}

// A folder removed since its listing, opened, is told with the notice, and
// the browser holds no listing of it: no rows under the fixed items. So the
// next frame opens the browser again, where the folder gone is no folder:
// at the current ROM's folder, else at home.
TEST_F(RomBrowser, AFolderGoneWhenOpenedIsToldAndTheBrowserOpensAgain)
{
    const struct {
        const char* what;
        const char* rom_path;
        const char* opened;
    } cases[] = {
        {"at the current ROM's folder", "roms/set.zip", "roms"},
        {"at home without a ROM", "", "home"},
    };
    fs::create_directories(at("roms"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(at("sets"));
        for (const char* folder : {"sets/a", "sets/gone"})
            fs::create_directories(at(folder));
        std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", at("sets").c_str());
        std::snprintf(fe.rom_path, sizeof fe.rom_path, "%s", c.rom_path[0] ? at(c.rom_path).c_str() : "");
        rom_browser_free();
        open_browser();
        pass();
        fs::remove(at("sets/gone"));
        const size_t logged = log_messages().size();
        activate(4);  // parent, "Use this folder", Show, a/, gone/
        EXPECT_EQ(std::string(fe.browse_dir), at("sets/gone"));
        EXPECT_EQ(fe.browser_count, 0);
        EXPECT_EQ(fe.browser_listed, 0);
        pass();
        EXPECT_EQ(std::string(fe.browse_dir), at(c.opened));
        EXPECT_EQ(fe.browser_listed, 1);
        EXPECT_EQ(fe.menu.cursor[screen_rom_browser], 0);
        const std::vector<std::string> log = log_messages();
        EXPECT_EQ(std::vector<std::string>(log.begin() + long(logged), log.end()),
                  std::vector<std::string>{"Cannot open " + at("sets/gone")});
        // "Use this folder" offers the folder shown.
        test_adapter_clear_calls();
        activate(1);
        ASSERT_FALSE(test_adapter_calls().empty());
        EXPECT_EQ(test_adapter_calls()[0], "check_rom test_a " + at(c.opened));
    }
}

// The folder shown removed from outside: nothing looks at it again until it
// is opened, so its listing stays and each key does what it does in any
// folder; "Use this folder" hands the folder to the set's check, which tells
// what is wrong with it.
TEST_F(RomBrowser, AFolderGoneWhileShownKeepsItsListing)
{
    const struct {
        const char* what;
        int32_t row;
        int scancode;
        int32_t cursor, show_all;
        std::vector<std::string> calls;
    } cases[] = {
        {"Down", 0, SDL_SCANCODE_DOWN, 1, 0, {}},
        {"Right on Show", 2, SDL_SCANCODE_RIGHT, 2, 1, {}},
        {"Use this folder", 1, SDL_SCANCODE_RETURN, 1, 0, {"check_rom test_a " + at("up/shown")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(at("up"));
        fs::create_directories(at("up/shown/a"));
        std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", at("up/shown").c_str());
        fe.browser_show_all = 0;
        rom_browser_free();
        open_browser();
        pass();
        fe.menu.cursor[screen_rom_browser] = c.row;
        pass();
        fs::remove_all(at("up/shown"));
        test_adapter_clear_calls();
        const size_t logged = log_messages().size();
        push_key(c.scancode);
        pass();
        EXPECT_EQ(std::string(fe.browse_dir), at("up/shown"));
        ASSERT_EQ(fe.browser_count, 1);
        EXPECT_STREQ(fe.browser_entries[0].name, "a");
        EXPECT_EQ(fe.menu.cursor[screen_rom_browser], c.cursor);
        EXPECT_EQ(fe.browser_show_all, c.show_all);
        EXPECT_EQ(test_adapter_calls(), c.calls);
        if (c.calls.empty()) {
            EXPECT_EQ(log_messages().size(), logged);
        }
        fe.menu.depth = 2;  // the check's message box closed
    }
}

// A folder the user may not read (as to an ordinary user, since root is
// never refused; the folders are given to that user): entered, or opened at
// from browse_dir, it is told with "Cannot open %s" and shown with no rows
// under the fixed items; holding no listing, the browser tries it again each
// frame, so the notice stands, the cursor on ".. (parent folder)", until the
// player goes up. One that may be read but not searched is listed. Either
// way, the folder chosen for its set is refused for what it is, "cannot
// open", never as a set whose every file is missing.
TEST_F(RomBrowser, AFolderItCannotListIsShownEmptyUnderTheNoticeUntilThePlayerGoesUp)
{
    const fs::perms none = fs::perms::none, read_only = fs::perms::owner_read, search_only = fs::perms::owner_exec;
    const struct {
        const char* what;
        fs::perms mode;  // of "up/in/shown"
        bool from_above;  // entered from "up/in", else opened at
        bool listed;
    } cases[] = {
        {"no permission, entered", none, true, false},
        {"no permission, opened at", none, false, false},
        {"searchable, not readable, entered", search_only, true, false},
        {"readable, not searchable, entered", read_only, true, true},
    };
    const fs::perms open_to_all = fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(root, open_to_all);
    const std::string shown = at("up/in/shown");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(at("up"));
        fs::create_directories(at("up/in/shown/sub"));
        ASSERT_TRUE(test_adapter_write_rom(at("up/in/shown/set.zip"), "test_a"));
        for (const char* made : {"up", "up/in", "up/in/shown", "up/in/shown/sub", "up/in/shown/set.zip"})
            if (geteuid() == 0) {
                ASSERT_EQ(chown(at(made).c_str(), 65534, 65534), 0) << made;
            }
        fs::permissions(shown, c.mode);
        std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", at(c.from_above ? "up/in" : "up/in/shown").c_str());
        rom_browser_free();
        open_browser();
        const std::optional<std::string> seen = as_ordinary_user([&] {
            const size_t logged = log_messages().size();
            pass();
            if (c.from_above)
                activate(3);  // parent, "Use this folder", Show, shown/
            std::string told;
            // Well past the two seconds of one notice.
            for (int i = 0; i < 7; i++) {
                push_key(SDL_SCANCODE_DOWN);
                pass();
                advance_ms(500);
            }
            pass();
            told += std::string(fe.browse_dir) + " | " + std::to_string(fe.browser_count) + " entries, "
                    + std::to_string(fe.layout.item_count) + " items, cursor "
                    + std::to_string(fe.menu.cursor[screen_rom_browser]);
            const bool standing = fe.toast_text[0] && fe_seams.counter() <= fe.toast_until;
            told += " | notice " + std::string(standing ? fe.toast_text : "none");
            const std::vector<std::string> log = log_messages();
            told += log.size() > logged ? " | logged " + std::to_string(log.size() - logged) + "x " + log[logged]
                                        : " | nothing logged";
            test_adapter_clear_calls();
            rom_open_file(shown.c_str());
            told += " | " + std::to_string(test_adapter_calls().size()) + " checks | " + fe.box_text;
            fe.menu.depth = 2;
            if (!c.listed) {
                activate(0);
                told += " | up: " + std::string(fe.browse_dir) + " " + std::to_string(fe.browser_listed);
            }
            return told;
        });
        fs::permissions(shown, fs::perms::owner_all);
        if (!seen)
            GTEST_SKIP() << "no ordinary user to run as";
        const std::string refused = " | 0 checks | shown\n\ncannot open " + shown + ": " + std::strerror(EACCES)
                                    + "\n\nExpected: test_a.rom (Tavu set, unmodified).";
        if (c.listed) {
            // Its names cannot be looked at, so no rows; nothing is told.
            EXPECT_EQ(*seen, shown + " | 0 entries, 3 items, cursor 1 | notice none | nothing logged" + refused);
        } else {
            // Told once in the log, the notice standing; the cursor moves
            // (7 steps down over 3 rows) to the rows below the parent's.
            EXPECT_EQ(*seen, shown + " | 0 entries, 3 items, cursor 1 | notice Cannot open " + shown
                                 + " | logged 1x Cannot open " + shown + refused + " | up: " + at("up/in") + " 1");
        }
    }
}

// In a folder with a long path, the notice of a subfolder that went away
// meanwhile keeps what happened and the subfolder's name, the folder's path
// giving way in its middle; the log has the path whole.
TEST_F(RomBrowser, NoticeOfALongPathKeepsTheFoldersName)
{
    const std::string folder = at("sets/" + std::string(130 - at("sets/").size(), 'A'));
    ASSERT_EQ(folder.size(), 130u);
    const std::string gone = folder + "/a-subfolder-that-was-removed-meanwhile";
    fs::create_directories(gone);
    std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", folder.c_str());
    open_browser();
    pass();
    fs::remove(gone);
    activate(3);
    const std::string toast = fe.toast_text;
    EXPECT_LE(toast.size(), sizeof fe.toast_text - 1);
    EXPECT_EQ(toast.rfind("Cannot open " + at("sets/A"), 0), 0u) << toast;
    const std::string end = ".../a-subfolder-that-was-removed-meanwhile";
    EXPECT_EQ(toast.substr(toast.size() - std::min(toast.size(), end.size())), end) << toast;
    EXPECT_EQ(toasts("Cannot open " + gone), 1);
}

TEST_F(RomBrowser, PathTooLongIsNeitherOpenedNorStored)
{
    // A listing under a folder whose path is so long that joining the entry
    // cuts it.
    std::string folder = root;
    while (folder.size() < PATH_CAPACITY - 7) {
        const size_t left = PATH_CAPACITY - 7 - folder.size();
        folder += '/';
        folder.append(left > 250 ? 199 : left - 1, 'd');
    }
    fs::create_directories(folder);
    std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", folder.c_str());
    fe.browser_entries = static_cast<dir_entry*>(std::calloc(2, sizeof(dir_entry)));
    std::snprintf(fe.browser_entries[0].name, sizeof fe.browser_entries[0].name, "deeper");
    fe.browser_entries[0].is_dir = 1;
    std::snprintf(fe.browser_entries[1].name, sizeof fe.browser_entries[1].name, "game.zip");
    fe.browser_count = 2;
    fe.browser_listed = 1;
    open_browser();
    test_adapter_clear_calls();
    for (int row : {3, 4}) {
        SCOPED_TRACE(row);
        activate(row);
        EXPECT_EQ(std::string(fe.browse_dir), folder);
        EXPECT_EQ(fe.browser_count, 2);
    }
    EXPECT_TRUE(test_adapter_calls().empty());
    EXPECT_EQ(toasts("Path too long: deeper"), 1);
    EXPECT_EQ(toasts("Path too long: game.zip"), 1);
}

class RomSearch : public frontend_test {
protected:
    void SetUp() override
    {
        frontend_test::SetUp();
        for (const char* d : {"program", "data/roms", "home/Downloads", "home/roms", "appimage", "work"})
            fs::create_directories(at(d));
        std::snprintf(fe.base_path, sizeof fe.base_path, "%s/", at("program").c_str());
        std::snprintf(fe.data_dir, sizeof fe.data_dir, "%s", at("data").c_str());
        saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", at("home").c_str(), 1);
        setenv("APPIMAGE", at("appimage/Game.AppImage").c_str(), 1);
        saved_cwd = fs::current_path();
        fs::current_path(at("work"));
    }
    void TearDown() override
    {
        fs::current_path(saved_cwd);
        setenv("HOME", saved_home.c_str(), 1);
        unsetenv("APPIMAGE");
        frontend_test::TearDown();
    }
    std::string search(const std::string& configured = "")
    {
        char path[PATH_CAPACITY];
        std::snprintf(path, sizeof path, "%s", configured.c_str());
        rom_search("game.zip", path);
        return path;
    }
    std::vector<std::string> found_lines() const
    {
        std::vector<std::string> lines;
        for (const std::string& m : log_messages())
            if (m.rfind("found ", 0) == 0)
                lines.push_back(m);
        return lines;
    }
    std::string saved_home;
    fs::path saved_cwd;
};

TEST_F(RomSearch, FirstPlaceInOrderWinsWithItsAbsolutePath)
{
    // Each folder gets the archive in turn, from the last place to the first.
    const char* places[] = {"work", "appimage", "home/roms", "home/Downloads", "data/roms", "data", "program"};
    for (const char* place : places) {
        SCOPED_TRACE(place);
        write_text(at(std::string(place) + "/game.zip"), "x");
        EXPECT_EQ(search(), at(std::string(place) + "/game.zip"));
        EXPECT_EQ(found_lines().back(), "found game.zip at " + at(std::string(place) + "/game.zip"));
    }
}

TEST_F(RomSearch, ConfiguredPathKeptAndNothingFoundLeavesIt)
{
    write_text(at("program/game.zip"), "x");
    write_text(at("mine.zip"), "x");
    EXPECT_EQ(search(at("mine.zip")), at("mine.zip"));
    EXPECT_EQ(search(at("data")), at("data"));  // an unzipped set
    EXPECT_TRUE(found_lines().empty());
    fs::remove(at("program/game.zip"));
    EXPECT_EQ(search(at("missing.zip")), at("missing.zip"));
    EXPECT_EQ(search(), "");
    unsetenv("APPIMAGE");
    fe.base_path[0] = 0;
    EXPECT_EQ(search(), "");
    EXPECT_TRUE(found_lines().empty());
}

}  // namespace
