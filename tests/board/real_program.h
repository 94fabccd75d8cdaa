// The real program run by a test as a user's script runs it: a private home
// and data folder in the test's temporary folder, the synthetic set, and
// waits for what its log and settings show.
#pragma once

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/board/board_fixture.h"
#include "tests/board/program_fixture.h"
#include "tests/frontend/x_session.h"
#include "tests/temp_folder.h"
#include "tests/text_contains.h"

class RealProgram : public program_folders {
protected:
    void SetUp() override
    {
        program_folders::SetUp();
        set = synthetic_set_zip();
    }
    // Runs the program to its end (a generous limit for a loaded machine)
    // in the test's folder, so that the ROM search finds no set but one put
    // there; its exit status, stderr in err.
    int run(const std::vector<std::string>& args, std::string* err) { return run_in(root, env(), args, err); }
    int run_in(const std::string& folder, const std::vector<std::string>& environment,
               const std::vector<std::string>& args, std::string* err)
    {
        process p;
        p.working_dir = folder;
        if (!p.start(RQ7K_PROGRAM, args, environment, "", at("stderr.txt")))
            return -2;
        const int status = p.wait(120);
        *err = read_text(at("stderr.txt"));
        return status;
    }
    // Waits until the log holds part; false after a minute.
    bool log_shows(const std::string& part) const
    {
        return eventually([&] { return contains(read_text(data() + "/frontend.log"), part); }, 60);
    }
    std::string settings() const { return read_text(data() + "/settings.ini"); }
    // Waits until the game has started: its last-played time is saved (so a
    // test that removes settings.ini then sees whether the end writes it).
    bool game_started() const
    {
        return eventually(
            [&] {
                const std::string s = settings();
                return contains(s, "\nlast_played_tormek = ") && !contains(s, "\nlast_played_tormek = 0\n");
            },
            60);
    }
    // The autosave's path, empty while there is none.
    std::string autosave() const
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data() + "/states", ignored))
            if (entry.path().filename() == "autosave.fest")
                return entry.path().string();
        return "";
    }
    // Plays a game until it has started and ends it by SIGTERM, with "Autosave
    // on Exit" on (the default): the player's autosave. True when the run
    // ended with status 0; its stderr goes to stderr.txt.
    bool play_until_autosaved() const
    {
        process game;
        game.working_dir = root;
        if (!game.start(RQ7K_PROGRAM, {"--no-menu", "--rom", set}, env(), "", at("stderr.txt")) || !game_started())
            return false;
        kill(game.pid, SIGTERM);
        return game.wait(120) == 0;
    }
    // The program on an X display; the X and GL libraries keep allocations
    // to the end of the process, which the leak checker would report.
    std::vector<std::string> x_env(const std::string& display) const
    {
        const char* asan = getenv("ASAN_OPTIONS");
        return {"SDL_VIDEODRIVER=x11",
                "SDL_AUDIODRIVER=dummy",
                "XDG_DATA_HOME=" + root + "/xdg",
                "HOME=" + root,
                "DISPLAY=" + display,
                std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};
    }

    std::string set;
};

inline size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}
