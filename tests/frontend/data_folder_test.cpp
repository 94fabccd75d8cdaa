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
        fe_choose_data_dir(base.c_str(), portable, "Game: Two?", out);
        return out;
    }
    std::string base;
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
    fe_choose_data_dir("", true, "Game: Two?", out);  // the program's folder is unknown
    EXPECT_EQ(std::string(out), pref);
}

}  // namespace
