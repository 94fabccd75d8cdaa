// A fresh folder under the system's temporary folder, removed with everything
// in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

class temp_folder_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "rq7k-test-XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer it is given, so pattern holds the real folder
        // name afterwards, and root is set only once the folder exists.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string at(const std::string& name) const { return root + "/" + name; }

    // Replaces any earlier content; binary mode keeps line ends as given.
    static void write_text(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read_text(const std::string& path)
    {
        // A missing file reads as an empty string, just like an empty one.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root;
};
