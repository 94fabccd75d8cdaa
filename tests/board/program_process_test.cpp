// rq7k itself, run as a user's script runs it: a set it cannot use ends the
// run with exit status 1 and the board's reason on stderr.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/frontend/x_session.h"
#include "tests/temp_folder.h"

namespace {

class RealProgram : public temp_folder_test {};

TEST_F(RealProgram, ScriptedRunOnASetItCannotUseFails)
{
    // A path that names nothing is searched for instead, so both sets exist.
    write_text(at("truncated.zip"), std::string("PK\x03\x04", 4) + std::string(200, 'x'));
    write_text(at("empty.zip"), "");
    const struct {
        std::string set, reason;
    } cases[] = {
        {at("truncated.zip"), "not a zip archive or damaged: " + at("truncated.zip")},
        {at("empty.zip"), "not a zip archive or damaged: " + at("empty.zip")},
    };
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                          "XDG_DATA_HOME=" + root + "/xdg"};
    for (const auto& c : cases) {
        process p;
        ASSERT_TRUE(p.start(RQ7K_PROGRAM, {"--no-menu", "--frames", "10", "--rom", c.set}, env, "", at("stderr.txt")));
        EXPECT_EQ(p.wait(), 1) << c.set;
        EXPECT_NE(read_text(at("stderr.txt")).find("] --frames 10: no game can start: " + c.reason + "\n"),
                  std::string::npos)
            << read_text(at("stderr.txt"));
    }
}

}  // namespace
