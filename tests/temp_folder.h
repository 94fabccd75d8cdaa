// The test programs' temporary folder: a fresh folder under the system's
// temporary folder for each test, removed with everything in it when the
// test ends, pass or fail, and when the test program dies on the way
// (tests/scratch_paths.h). Fixtures that need one derive from
// temp_folder_test (a derived SetUp calls temp_folder_test::SetUp first).
// While the test runs, XDG_CACHE_HOME names the folder's cache/, for the
// test itself and for every process it starts (they inherit it): the GL
// library keeps its shader cache there, and without the variable in the
// home folder of the user's account, whatever HOME says.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/scratch_paths.h"

class temp_folder_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "rq7k-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        EXPECT_TRUE(scratch_path_add(root.c_str()));  // removed also when the program dies
        const char* cache = std::getenv("XDG_CACHE_HOME");
        saved_cache_home = cache ? std::optional<std::string>(cache) : std::nullopt;
        setenv("XDG_CACHE_HOME", at("cache").c_str(), 1);
    }
    void TearDown() override
    {
        if (root.empty())
            return;
        if (saved_cache_home)
            setenv("XDG_CACHE_HOME", saved_cache_home->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        scratch_path_remove(root.c_str());  // what remove_all left, such as read-only folders
    }

    std::string at(const std::string& name) const { return root + "/" + name; }

    // Every name under the folder ending in ".tmp": the atomic writer's
    // temporary files, and anything else standing at such a name.
    std::vector<std::string> temporary_files() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().extension() == ".tmp")
                found.push_back(entry.path().string());
        return found;
    }

    static void write_text(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The file's bytes, as many as could be read: a read that fails part
    // way (a process's /proc file read as the process ends) ends the text
    // there instead of throwing.
    static std::string read_text(const std::string& path)
    {
        std::string text;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char buffer[1 << 16];
            for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                text.append(buffer, got);
            std::fclose(file);
        }
        return text;
    }

    std::string root;

private:
    std::optional<std::string> saved_cache_home;
};
