#include "frontend/host/data_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

}  // namespace
