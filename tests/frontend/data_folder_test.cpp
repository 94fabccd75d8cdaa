#include "frontend/host/data_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/home_folder.h"
#include "tests/ordinary_user.h"
#include "tests/temp_folder.h"

namespace {

TEST(DataFolder, ApplicationName)
{
    struct Case {
        std::string title, name;
    } cases[] = {
        {"a: b?", "a - b_"},
        {"a :b", "a -b"},
        {"<x>\"/\\|*", "_x______"},
        {"K\xC3\xB6rva", "K\xC3\xB6rva"},  // UTF-8 passes through
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[APP_NAME_CAPACITY];
        fe_app_name(c.title.c_str(), out);
        EXPECT_EQ(std::string(out), c.name) << c.title;
    }
    char out[APP_NAME_CAPACITY];
    fe_app_name(std::string(300, 'a').c_str(), out);
    EXPECT_EQ(strlen(out), 125u);
    fe_app_name((std::string(124, 'a') + ":::").c_str(), out);  // a colon at 124 still fits
    EXPECT_EQ(std::string(out), std::string(124, 'a') + " -");
    EXPECT_LE(strlen(out), 126u);
}

class DataFolderChoice : public temp_folder_test {
protected:
    void SetUp() override
    {
        temp_folder_test::SetUp();
        setenv("XDG_DATA_HOME", at("xdg").c_str(), 1);
        unsetenv("APPIMAGE");
        base = at("bin") + "/";
        std::filesystem::create_directories(base);
    }
    std::string choose(bool portable)
    {
        char out[2048];
        fe_choose_data_dir(base.c_str(), portable, "Game: Two?", out, notice, sizeof notice);
        return out;
    }
    std::string base;
    char notice[4200] = "";
};

TEST_F(DataFolderChoice, PortableAndPreferenceFolders)
{
    const std::string pref = at("xdg") + "/Quillbarrow/Game - Two_/";
    EXPECT_EQ(choose(false), pref);
    EXPECT_EQ(choose(true), base);
    write_text(base + "portable.txt", "");
    EXPECT_EQ(choose(false), base);
    setenv("APPIMAGE", "/tmp/x.AppImage", 1);
    EXPECT_EQ(choose(true), pref);  // never portable inside an AppImage
    unsetenv("APPIMAGE");
    char out[2048];
    fe_choose_data_dir("", true, "Game: Two?", out, notice, sizeof notice);  // the program's folder is unknown
    EXPECT_EQ(std::string(out), pref);
    EXPECT_STREQ(notice, "");
}

// A preference folder that cannot be made or used gives way to the program's
// folder, and the notice says which and why; when that cannot be used either
// there is no data folder at all, never the working folder.
TEST_F(DataFolderChoice, UnusableFoldersAreToldAndNeverTheWorkingFolder)
{
    const std::string long_root = at(std::string(2100, 'x').replace(200, 1, "/").replace(400, 1, "/"));
    write_text(at("file"), "");
    std::filesystem::create_directories(at("taken/Quillbarrow"));
    write_text(at("taken/Quillbarrow/Game - Two_"), "");
    const struct {
        const char* what;
        std::string xdg;
        std::string wanted;
        std::string reason;
    } cases[] = {
        {"a path too long", long_root, long_root + "/Quillbarrow/Game - Two_/", "the path is longer than 1919 bytes"},
        {"below /proc", "/proc/rq7k-no-such", "/proc/rq7k-no-such/Quillbarrow/Game - Two_/",
         "No such file or directory"},
        {"below a regular file", at("file"), at("file") + "/Quillbarrow/Game - Two_/", "Not a directory"},
        {"a regular file in its place", at("taken"), at("taken") + "/Quillbarrow/Game - Two_/",
         "a regular file stands in its place"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("XDG_DATA_HOME", c.xdg.c_str(), 1);
        EXPECT_EQ(choose(false), base);
        EXPECT_EQ(std::string(notice), "data folder " + c.wanted + " not usable: " + c.reason + "; using " + base);
        char out[2048] = "x";
        fe_choose_data_dir("", false, "Game: Two?", out, notice, sizeof notice);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(std::string(notice), "data folder " + c.wanted + " not usable: " + c.reason
                                           + "; no data folder can be used, nothing is saved");
        fe_choose_data_dir(at("file").c_str(), false, "Game: Two?", out, notice, sizeof notice);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(std::string(notice), "data folder " + c.wanted + " not usable: " + c.reason + "; " + at("file")
                                           + " not usable either: a regular file stands in its place; no data folder "
                                             "can be used, nothing is saved");
    }
    // Portable mode with a program folder that is a file: nothing to fall back on.
    char out[2048] = "x";
    fe_choose_data_dir(at("file").c_str(), true, "Game: Two?", out, notice, sizeof notice);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(std::string(notice), "data folder " + at("file")
                                       + " not usable: a regular file stands in its place; "
                                         "no data folder can be used, nothing is saved");
}

// A home the user may not write in: the reason is that of the first folder
// that could not be made, not of the last one tried below it. Root is never
// refused, so the choice runs as an ordinary user.
TEST_F(DataFolderChoice, TheFirstFolderThatCannotBeMadeGivesTheReason)
{
    namespace fs = std::filesystem;
    const fs::perms open_to_all = fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(root, open_to_all);
    fs::permissions(base, fs::perms::all);
    fs::create_directory(at("home"));
    fs::permissions(at("home"),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    setenv("XDG_DATA_HOME", at("home").c_str(), 1);
    const std::optional<std::string> told = as_ordinary_user([&] { return choose(false) + "|" + notice; });
    if (!told)
        GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(*told, base + "|data folder " + at("home")
                         + "/Quillbarrow/Game - Two_/ not usable: " + std::strerror(EACCES) + "; using " + base);
}

// The per-user folder follows the base-directory rule: an empty or relative
// XDG_DATA_HOME or HOME is passed over, the account's home folder standing
// in for HOME; without any home the unusable-folder path applies. Nothing is
// made in the working folder or at the root.
class DataFolderWithoutHome : public DataFolderChoice {
protected:
    void SetUp() override
    {
        DataFolderChoice::SetUp();
        saved_home = getenv("HOME") ? getenv("HOME") : "";
        saved_lookup = home_dir_account_lookup;
        saved_cwd = std::filesystem::current_path();
        std::filesystem::create_directories(at("cwd"));
        std::filesystem::current_path(at("cwd"));
        account = at("account");
        home_dir_account_lookup = [](char* out, size_t size) {
            return account.empty() ? 0 : std::snprintf(out, size, "%s", account.c_str()) < int(size);
        };
    }
    void TearDown() override
    {
        std::filesystem::current_path(saved_cwd);
        home_dir_account_lookup = saved_lookup;
        setenv("HOME", saved_home.c_str(), 1);
        DataFolderChoice::TearDown();
    }
    static std::string account;
    std::string saved_home;
    account_home_lookup saved_lookup = nullptr;
    std::filesystem::path saved_cwd;
};
std::string DataFolderWithoutHome::account;

TEST_F(DataFolderWithoutHome, EmptyOrRelativeHomesGiveWayToTheAccountsHome)
{
    const std::string name = "Quillbarrow/Game - Two_/";
    const struct {
        const char *home, *xdg;
        std::string account, wanted;
    } cases[] = {
        {"", nullptr, at("account"), at("account") + "/.local/share/" + name},
        {"", "", at("account"), at("account") + "/.local/share/" + name},
        {"rel", "data", at("account"), at("account") + "/.local/share/" + name},
        {"rel", nullptr, "relative/account", ""},
        {"", nullptr, "", ""},
        {"/", nullptr, at("account"), ""},  // the root is no home folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("HOME=") + c.home + " XDG_DATA_HOME=" + (c.xdg ? c.xdg : "(unset)") + " account "
                     + c.account);
        setenv("HOME", c.home, 1);
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        account = c.account;
        char out[2048] = "x";
        fe_choose_data_dir("", false, "Game: Two?", out, notice, sizeof notice);
        EXPECT_EQ(std::string(out), c.wanted);
        if (c.wanted.empty())
            EXPECT_EQ(std::string(notice), std::string("no per-user data folder: ") + NO_HOME_FOLDER
                                               + "; no data folder can be used, nothing is saved");
        else
            EXPECT_STREQ(notice, "");
        EXPECT_TRUE(std::filesystem::is_empty(at("cwd")));
    }
    // Without a per-user folder the program's folder is still taken.
    setenv("HOME", "", 1);
    account = "";
    EXPECT_EQ(choose(false), base);
    EXPECT_EQ(std::string(notice), std::string("no per-user data folder: ") + NO_HOME_FOLDER + "; using " + base);
}

}  // namespace
