/*
 * Checks the settings store's reading, setting, merging and saving of section, key and value
 * texts, through real files and direct sets. Most tests fill a store, flatten it with a dump
 * helper and compare one string, so a wrong value, a wrong place and a stray entry all show up in
 * the same check. Order matters throughout: an entry keeps the place of its first set, and saving
 * groups sections by first appearance. Stores sit in a guard that clears them when the scope ends,
 * also when a fatal assertion leaves the test early.
 */
#include "frontend/settings/settings_store.h"

#include <climits>
#include <filesystem>

#include "frontend_fixture.h"

namespace {

using SettingsStoreTest = frontend_test;

// Owns one store, which starts out zeroed, and clears it on scope exit. Declare it before the
// first ASSERT that uses it, since a failed ASSERT returns from the test at once.
struct store_guard {
    settings_store store{};
    ~store_guard() { settings_clear(&store); }
};

// Flattens the store in index order, so comparisons are sensitive to order. An entry with no
// section starts with a bare slash, as in "/a=1;", and an empty store gives an empty string.
std::string dump(const settings_store& store)
{
    std::string text;
    for (int32_t i = 0; i < store.count; i++) {
        const settings_entry& e = store.entries[i];
        text.append(e.section).append("/").append(e.key).append("=").append(e.value).append(";");
    }
    return text;
}

std::string key_name(int i)
{
    // Room for "k", the longest int of 11 characters and the terminator, 13 in all.
    char name[16];
    std::snprintf(name, sizeof name, "k%d", i);
    return name;
}

struct parse_case {
    const char* name;
    const char* file;
    // Also pins the order: a repeated key must appear at its first place with its last value.
    const char* entries;  // section/key=value; in store order
};

TEST_F(SettingsStoreTest, ParsesFilesLineByLine)
{
    const parse_case cases[] = {
        {"comments, blanks and a line without '='", "# a\n; b\n\n   \njust text\n", ""},
        {"key before any section", "a = 1\n[s]\nb = 2\n", "/a=1;s/b=2;"},
        {"repeated key keeps the last value at the first place", "[s]\na = 1\nb = 2\na = 3\n", "s/a=3;s/b=2;"},
        {"unclosed bracket keeps the section", "[s]\n[broken\na = 1\n", "s/a=1;"},
        {"text after the bracket", "[s] trailing\na = 1\n", "s/a=1;"},
        {"CR LF line ends", "[s]\r\na = 1\r\nb=\r\n", "s/a=1;s/b=;"},
        {"blanks around keys and values", "[s]\n\t key \t=  v a l  \n", "s/key=v a l;"},
        {"only the first '=' splits", "[s]\na = b = c\n", "s/a=b = c;"},
        {"section names keep case and blanks", "[ S ]\na = 1\n[s]\na = 2\n", " S /a=1;s/a=2;"},
        {"last line without a line end", "[s]\na = 1", "s/a=1;"},
        {"byte-order mark is skipped", "\xEF\xBB\xBF[s]\na = 1\n", "s/a=1;"},
        {"empty file", "", ""},
    };
    for (const parse_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(at("in.ini"), c.file);
        // A fresh store for each case, because a load adds to what the store already holds and
        // entries of the case before would show up in the dump.
        store_guard g;
        EXPECT_EQ(settings_load(&g.store, at("in.ini").c_str()), 1);
        EXPECT_EQ(dump(g.store), c.entries);
    }
}

TEST_F(SettingsStoreTest, NulInTheFileEndsParsing)
{
    // The length is passed because the file must contain the NUL; a plain C string would end
    // there. The literal holds 17 characters, and the 18th byte is its own terminator. Only "a"
    // comes before the first NUL, so "b" must not appear.
    write_text(at("in.ini"), std::string("[s]\na = 1\n\0b = 2\n", 18));
    store_guard g;
    ASSERT_EQ(settings_load(&g.store, at("in.ini").c_str()), 1);
    EXPECT_EQ(dump(g.store), "s/a=1;");
}

TEST_F(SettingsStoreTest, LoadAddsOverPresentEntriesAndFailsWithoutChange)
{
    store_guard g;
    settings_set(&g.store, "s", "a", "old");
    settings_set(&g.store, "s", "kept", "yes");
    // Both failures, a missing file and a folder, have to leave the two entries as they were. The
    // good load afterwards replaces "a" in its place and leaves "kept", which the file doesn't
    // mention.
    EXPECT_EQ(settings_load(&g.store, at("missing.ini").c_str()), 0);
    EXPECT_EQ(settings_load(&g.store, root.c_str()), 0) << "a folder is not a file";
    EXPECT_EQ(dump(g.store), "s/a=old;s/kept=yes;");
    write_text(at("in.ini"), "[s]\na = new\n");
    EXPECT_EQ(settings_load(&g.store, at("in.ini").c_str()), 1);
    EXPECT_EQ(dump(g.store), "s/a=new;s/kept=yes;");
}

struct int_case {
    const char* value;  // null: no key
    int32_t expected;
};

// The fallback is 77, a result no case's text would give. Reading stops at the first character
// that doesn't fit: "3 frames" gives 3 and "0x" gives the 0 before the x, while "-" has no digits
// and falls back. 0xFFFFFFFF is 4294967295, which must saturate to INT32_MAX and not wrap to -1.
TEST_F(SettingsStoreTest, GetIntReadsCNotationSaturatedElseTheFallback)
{
    // clang-format off
    const int_case cases[] = {
        {"0x1A", 26},          {"010", 8},
        {"-5", -5},            {"3 frames", 3},
        {"abc", 77},           {"", 77},
        {nullptr, 77},         {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"0xFFFFFFFF", INT32_MAX}, {"+12", 12},
        {"0x", 0},             {"-", 77},
    };
    // clang-format on
    for (const int_case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        store_guard g;
        if (c.value)
            settings_set(&g.store, "s", "k", c.value);
        EXPECT_EQ(settings_get_int(&g.store, "s", "k", 77), c.expected);
    }
}

TEST_F(SettingsStoreTest, SetGrowsCutsAndKeepsPlaces)
{
    store_guard g;
    for (int i = 0; i < 65; i++) {
        settings_set_int(&g.store, "s", key_name(i).c_str(), i);
        // The 64th entry still fits; the 65th, at i = 64, doubles the capacity to 128.
        if (i == 63) {
            EXPECT_EQ(g.store.capacity, 64);
        }
    }
    EXPECT_EQ(g.store.capacity, 128);
    for (int i = 0; i < 65; i++)
        EXPECT_EQ(settings_get_int(&g.store, "s", key_name(i).c_str(), -1), i);

    std::string long_value(3000, 'v');
    std::string long_section(60, 's');
    std::string long_key(80, 'k');
    settings_set(&g.store, long_section.c_str(), long_key.c_str(), long_value.c_str());
    // A new name is appended, so the entry just set is the last one. Its texts are cut to 47, 63
    // and 2047 characters for section, key and value.
    const settings_entry& cut = g.store.entries[g.store.count - 1];
    EXPECT_EQ(std::string(cut.value), long_value.substr(0, 2047));
    EXPECT_EQ(std::string(cut.section), long_section.substr(0, 47));
    EXPECT_EQ(std::string(cut.key), long_key.substr(0, 63));
    // The lookup has to cut the long names the same way as the set did. Otherwise each set of such
    // a name would add another entry, and the count would pass 65 + 1.
    settings_set(&g.store, long_section.c_str(), long_key.c_str(), "again");
    EXPECT_EQ(g.store.count, 66) << "a cut name finds its entry again";
    EXPECT_STREQ(settings_get(&g.store, "s", "k0"), "0");
    EXPECT_EQ(settings_get(&g.store, "S", "k0"), nullptr);
    EXPECT_EQ(settings_get(&g.store, "s", "nothing"), nullptr);
}

TEST_F(SettingsStoreTest, TextsWithLineBreaksAreNeverStored)
{
    store_guard g;
    settings_set(&g.store, "paths", "rom", "/roms/game.zip");
    // Each text is tried as value, key and section. Written to a file, the first would read back
    // as a line of its own opening section "ui" with a "version" key. A refused set also leaves
    // the present "rom" value alone.
    const char* refused[] = {"/x\n[ui]\nversion = evil", "a\rb", "\n"};
    for (const char* value : refused) {
        settings_set(&g.store, "paths", "rom", value);
        settings_set(&g.store, "paths", "other", value);
        settings_set(&g.store, "paths", value, "x");
        settings_set(&g.store, value, "k", "x");
        EXPECT_FALSE(settings_text_storable(value));
    }
    EXPECT_EQ(dump(g.store), "paths/rom=/roms/game.zip;");
    EXPECT_TRUE(settings_text_storable("/roms/a b.zip"));
}

TEST_F(SettingsStoreTest, SavesSectionsTogetherInOrderOfFirstAppearance)
{
    store_guard g;
    settings_set(&g.store, "ui", "a", "1");
    settings_set(&g.store, "display", "b", "2");
    // Set after "display" but saved under the first "ui" header, so the reloaded order differs
    // from the order of the sets. The empty value has to survive the round trip as well.
    settings_set(&g.store, "ui", "c", "");
    // The nameless section comes last here, so it needs its own "[]" header; without one "top"
    // would be read back into "display".
    settings_set(&g.store, "", "top", "t");
    ASSERT_EQ(settings_save(&g.store, at("out.ini").c_str()), 1);
    EXPECT_EQ(read_text(at("out.ini")), "# Settings written by the frontend. Safe to edit while the game is closed.\n"
                                        "\n[ui]\na = 1\nc = \n"
                                        "\n[display]\nb = 2\n"
                                        "\n[]\ntop = t\n");
    EXPECT_TRUE(temporary_files().empty());
    store_guard back;
    ASSERT_EQ(settings_load(&back.store, at("out.ini").c_str()), 1);
    EXPECT_EQ(dump(back.store), "ui/a=1;ui/c=;display/b=2;/top=t;");
}

TEST_F(SettingsStoreTest, SaveAfterLoadKeepsUnknownKeysAndTheFilesOrder)
{
    write_text(at("settings.ini"), "# hand comment\n[paths]\nrom_test_b = /b.zip\n[mine]\nx = 1\n"
                                   "[ui]\nversion = test_b\nlast_played_test_c = 5\n");
    store_guard g;
    ASSERT_EQ(settings_load(&g.store, at("settings.ini").c_str()), 1);
    // A known key changes in place, while the two new ones go to the end of their own sections.
    // The hand-written comment isn't kept, as the store holds entries only.
    settings_set(&g.store, "ui", "version", "test_a");
    settings_set(&g.store, "ui", "added", "2");
    settings_set(&g.store, "paths", "rom_test_a", "/a.zip");
    ASSERT_EQ(settings_save(&g.store, at("settings.ini").c_str()), 1);
    EXPECT_EQ(read_text(at("settings.ini")),
              "# Settings written by the frontend. Safe to edit while the game is closed.\n"
              "\n[paths]\nrom_test_b = /b.zip\nrom_test_a = /a.zip\n"
              "\n[mine]\nx = 1\n"
              "\n[ui]\nversion = test_a\nlast_played_test_c = 5\nadded = 2\n");
}

// A file is read up to SETTINGS_ENTRY_MAX entries and SETTINGS_FILE_MAX
// bytes; past either it is refused whole, the store unchanged.
TEST_F(SettingsStoreTest, RunawayFilesAreRefusedWholeAtTheirBounds)
{
    std::string most = "[s]\n";
    for (int i = 0; i < SETTINGS_ENTRY_MAX; i++)
        most += key_name(i) + "=" + std::to_string(i) + "\n";
    const std::string padded = "[s]\nk0 = 1\n" + std::string(SETTINGS_FILE_MAX - 11, '#');
    struct bound_case {
        const char* what;
        std::string file;
        bool loads;
    } cases[] = {
        {"the most entries", most, true},
        {"one entry more", most + "one_more = 1\n", false},
        {"the most bytes", padded, true},
        {"one byte more", padded + "#", false},
    };
    for (const bound_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(at("in.ini"), c.file);
        store_guard g;
        // Uses a key both files set, so a load replaces it and the largest file still ends at
        // exactly SETTINGS_ENTRY_MAX entries. Any other key would put the store one over.
        settings_set(&g.store, "s", "k0", "before");
        // Starts as a different reason, so the check for too_large proves that the load wrote it.
        settings_load_failure why = settings_load_failure::unreadable;
        ASSERT_EQ(settings_load(&g.store, at("in.ini").c_str(), &why), c.loads ? 1 : 0);
        if (c.loads) {
            EXPECT_STRNE(settings_get(&g.store, "s", "k0"), "before");
            continue;
        }
        EXPECT_EQ(why, settings_load_failure::too_large);
        EXPECT_EQ(dump(g.store), "s/k0=before;");
    }
    store_guard g;
    // Runs one past the bound on purpose; the last set is the one dropped.
    for (int i = 0; i <= SETTINGS_ENTRY_MAX; i++)
        settings_set_int(&g.store, "s", key_name(i).c_str(), i);
    EXPECT_EQ(g.store.count, SETTINGS_ENTRY_MAX) << "sets past the bound are dropped";
    EXPECT_EQ(settings_get_int(&g.store, "s", key_name(SETTINGS_ENTRY_MAX - 1).c_str(), -1), SETTINGS_ENTRY_MAX - 1);
}

TEST_F(SettingsStoreTest, SaveIntoAMissingFolderFailsWithoutAFile)
{
    store_guard g;
    settings_set(&g.store, "s", "a", "1");
    EXPECT_EQ(settings_save(&g.store, at("no/such/settings.ini").c_str()), 0);
    // The save must not create the folders on the way either.
    EXPECT_FALSE(std::filesystem::exists(at("no")));
}

}  // namespace

// What a load sets is no change; a set that gives another value is, until
// the changes are forgotten. The changes go over another store's values,
// entries it lacks are added, the rest of it stays.
TEST_F(SettingsStoreTest, ChangesAreSetOverAnotherStoreWhichKeepsTheRest)
{
    store_guard mine, file;
    write_text(at("a.ini"), "[s]\na = 1\nb = 2\nc = 3\n");
    ASSERT_EQ(settings_load(&mine.store, at("a.ini").c_str()), 1);
    settings_set(&mine.store, "s", "a", "1");   // the value it has
    settings_set(&mine.store, "s", "b", "20");  // a change
    settings_set(&mine.store, "t", "new", "x");
    // Four entries so far, so "default" lands at index 4 and forgetting from there on leaves the
    // marks on "b" and "new".
    const int32_t read = mine.store.count;
    settings_set(&mine.store, "t", "default", "y");
    settings_forget_changes(&mine.store, read);  // as if read: fills a gap only
    write_text(at("a.ini"), "[s]\na = 10\nb = 2\nc = 30\n[t]\ndefault = z\n");
    ASSERT_EQ(settings_load(&file.store, at("a.ini").c_str()), 1);
    // Counts "b" and "new". "a" was set to the value it had, so the file's 10 stays, and "default"
    // is no longer a change, so the file's z stays.
    EXPECT_EQ(settings_set_changes(&file.store, &mine.store), 2);
    EXPECT_EQ(dump(file.store), "s/a=10;s/b=20;s/c=30;t/default=z;t/new=x;");
    EXPECT_EQ(settings_set_changes(&file.store, &mine.store), 0) << "it holds them all";
    settings_forget_changes(&mine.store, 0);
    // The stores differ in "b" again, 2 against 20, so the 0 below comes from the forgotten marks
    // and not from equal values.
    settings_set(&file.store, "s", "b", "2");
    EXPECT_EQ(settings_set_changes(&file.store, &mine.store), 0) << "nothing changed since";
}
