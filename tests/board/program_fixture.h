// rq7k run as a process on the synthetic set, with the test's folder as its
// home and the root of its data folder, and no display or sound device.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/board/board_fixture.h"
#include "tests/temp_folder.h"

// The program's environment and data folder under the test's folder.
class program_folders : public temp_folder_test {
protected:
    std::vector<std::string> env() const
    {
        return {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + root + "/xdg", "HOME=" + root};
    }
    // The data folder: the set's title, as the program names it.
    std::string data() const { return root + "/xdg/Quillbarrow/Korvastrel Velantrosque Recomp"; }
};

// With the synthetic set and the data folder made; skipped without the set.
class program_test : public program_folders {
protected:
    void SetUp() override
    {
        program_folders::SetUp();
        set = synthetic_set_zip();
        if (set.empty())
            GTEST_SKIP() << "no synthetic set (SH cross tools missing)";
        std::filesystem::create_directories(data());
    }

    std::string set;
};
