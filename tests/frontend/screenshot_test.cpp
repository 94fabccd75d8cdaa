// Screenshots of the test adapter's marked picture: names, turns, failures.
#include <filesystem>
#include <vector>

#include "frontend/files/screenshot.h"
#include "frontend_fixture.h"
#include "png_decode.h"

namespace {

// Gives a test a filled, unrotated frame and an empty screenshots folder. The fixture owns both
// the adapter copy and the pixels, while fe only points at them, so `picture` must not be resized
// once SetUp has handed out its address.
class Screenshot : public frontend_test {
protected:
    void SetUp() override
    {
        frontend_test::SetUp();
        adapter = test_adapter_editions()[0];
        fe.adapter = &adapter;
        picture.resize(size_t(adapter.width) * adapter.height);
        fe.frame_xrgb = picture.data();
        adapter.get_frame_xrgb8888(fe.frame_xrgb);
        // The folder has to be made here because saving does not create it, as the missing folder
        // test below shows.
        std::filesystem::create_directory(at("screenshots"));
        std::snprintf(fe.screenshots_dir, sizeof fe.screenshots_dir, "%s", at("screenshots").c_str());
    }

    // The files in the screenshots folder.
    std::vector<std::string> shots() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(at("screenshots")))
            names.push_back(entry.path().filename().string());
        return names;
    }
    uint32_t rgb_at(const decoded_png& png, uint32_t x, uint32_t y) const
    {
        // Three bytes a pixel, rows from the top without padding: in a picture 320 wide, x = 2, y
        // = 1 starts at byte (320 + 2) * 3 = 966.
        const uint8_t* p = png.rgb.data() + (size_t(y) * png.width + x) * 3;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    game_adapter adapter;
    std::vector<uint32_t> picture;
};

TEST_F(Screenshot, NameCarriesEditionTimeAndFrameCount)
{
    // The ending is the frame count modulo 1000, padded to three digits, so 1234 gives 234 and
    // 1000 wraps to 000.
    struct case_ {
        uint64_t frames;
        const char* ending;
    } const cases[] = {{1234, "-234.png"}, {7, "-007.png"}, {1000, "-000.png"}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.frames);
        // Emptying the folder leaves one file to find, so names[0] does not depend on directory
        // order.
        std::filesystem::remove_all(at("screenshots"));
        std::filesystem::create_directory(at("screenshots"));
        fe.frames_played = c.frames;
        screenshot_save();
        const std::vector<std::string> names = shots();
        ASSERT_EQ(names.size(), size_t(1));
        const std::string& name = names[0];
        // "test_a-shot-YYYYMMDD-HHMMSS-NNN.png"
        ASSERT_EQ(name.size(), std::string("test_a-shot-20261215-235959-234.png").size());
        EXPECT_EQ(name.substr(0, 12), "test_a-shot-");
        // The prefix takes 12 characters and the date 8, which puts this dash at index 20. The
        // length check above keeps the index in range.
        EXPECT_EQ(name[20], '-');
        EXPECT_EQ(name.substr(name.size() - 8), c.ending);
        EXPECT_EQ(std::string(fe.toast_text), "Screenshot saved: " + name);
        EXPECT_TRUE(logged("Screenshot saved: " + name));
    }
}

TEST_F(Screenshot, FileIsTurnedAsThePictureIsShown)
{
    // A turn of 3 is a quarter turn counterclockwise: 320x240 becomes 240x320 and the right edge
    // becomes the top, so the top right marker lands at 0,0.
    fe.settings.rotation = 3;
    screenshot_save();
    ASSERT_EQ(shots().size(), size_t(1));
    decoded_png png = decode_png(at("screenshots/" + shots()[0]));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 240u);
    EXPECT_EQ(png.height, 320u);
    EXPECT_EQ(rgb_at(png, 0, 0), TEST_MARKER_TOP_RIGHT);
    EXPECT_EQ(rgb_at(png, 239, 0), TEST_MARKER_BOTTOM_RIGHT);
    EXPECT_EQ(rgb_at(png, 0, 319), TEST_MARKER_TOP_LEFT);

    std::filesystem::remove(at("screenshots/" + shots()[0]));
    fe.settings.rotation = 0;
    screenshot_save();
    png = decode_png(at("screenshots/" + shots()[0]));
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, 320u);
    ASSERT_EQ(png.height, 240u);
    for (uint32_t y = 0; y < 240; ++y)
        for (uint32_t x = 0; x < 320; ++x)
            ASSERT_EQ(rgb_at(png, x, y), picture[y * 320 + x] & 0xFFFFFF) << x << "," << y;
}

TEST_F(Screenshot, UnturnedPictureForTheExitScreenshot)
{
    fe.settings.rotation = 1;
    // The second argument is the turn to apply and wins over the rotation of 1 in the settings.
    // The result is 1 for a written file and 0 for a failure.
    ASSERT_EQ(picture_save_png(at("exit.png").c_str(), 0), 1);
    const decoded_png png = decode_png(at("exit.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 240u);
    EXPECT_EQ(rgb_at(png, 0, 0), TEST_MARKER_TOP_LEFT);
    EXPECT_EQ(picture_save_png(at("missing/exit.png").c_str(), 0), 0);
}

TEST_F(Screenshot, MissingFolderReportsThePathAndLeavesNothing)
{
    std::snprintf(fe.screenshots_dir, sizeof fe.screenshots_dir, "%s", at("gone").c_str());
    fe.frames_played = 5;
    screenshot_save();
    const std::string toast = fe.toast_text;
    // The date and time in the middle cannot be known beforehand, so only the two ends of the
    // message are compared.
    const std::string prefix = "Screenshot failed: " + at("gone") + "/test_a-shot-";
    EXPECT_EQ(toast.substr(0, prefix.size()), prefix);
    const std::string cause = "-005.png: No such file or directory";
    // Without this check a short toast would make the subtraction below wrap around, since the
    // sizes are unsigned.
    ASSERT_GE(toast.size(), cause.size());
    EXPECT_EQ(toast.substr(toast.size() - cause.size()), cause);
    EXPECT_TRUE(logged(toast));
    EXPECT_FALSE(std::filesystem::exists(at("gone")));
    EXPECT_TRUE(temporary_files().empty());
}

}  // namespace
