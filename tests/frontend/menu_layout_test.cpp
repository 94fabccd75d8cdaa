// The menus' layouts at every window size: over the screens with side panels
// and long texts, every text and box drawn stays inside the window, texts are
// no smaller than the smallest legible size, meet neither each other nor a
// panel they do not belong to, and the texts that must be read whole are.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_render_fixture.h"
#include "frontend/screens/rom_browser.h"
#include "frontend/ui/screen_areas.h"

namespace {

struct text_box {
    std::string text;
    SDL_Rect box;
    int size;
    int32_t panels_before;  // panels recorded when it was drawn
    size_t boxes_before;    // boxes filled before it
};

std::vector<text_box> drawn;
std::vector<SDL_Rect> boxes;

void watch_text(const char* text, int x, int y, int w, int h, int size)
{
    drawn.push_back({text, SDL_Rect{x, y, w, h}, size, fe.taken.panel_count, boxes.size()});
}

void watch_box(int x, int y, int w, int h) { boxes.push_back(SDL_Rect{x, y, w, h}); }

std::string without_blanks(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

// Whether the texts from the first'th on, read in the order drawn, hold the
// text whole: on one line or wrapped onto the next (blanks aside).
bool shown_whole(const std::string& text, size_t first = 0)
{
    std::string read;
    for (size_t i = first; i < drawn.size(); i++)
        read += without_blanks(drawn[i].text);
    return read.find(without_blanks(text)) != std::string::npos;
}

// The index of the first text drawn that equals text, or drawn.size().
size_t drawn_at(const std::string& text)
{
    size_t i = 0;
    while (i < drawn.size() && drawn[i].text != text)
        i++;
    return i;
}

bool inside(const SDL_Rect& inner, const SDL_Rect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w
           && inner.y + inner.h <= outer.y + outer.h;
}

constexpr const char* LONG_PATH =
    "/home/player/Games/Arcade/Korvastrel Velantrosque/ROM sets/verified/2026-12/tormek.zip";
constexpr const char* DATA_FOLDER = "/home/player/.local/share/Quillbarrow/Korvastrel Velantrosque Recomp/";
// A data folder of 166 characters, and one of 296 (a deep home folder),
// longer than the 255 bytes the footer keeps of a description.
const std::string LONG_DATA_FOLDER =
    "/tmp/rq7k-run.Xw2aMq/Velantrosque_saved_games_settings_and_recordings_of_the_arcade_board_kept_for_player_one_"
    "on_this_comp/Quillbarrow/Korvastrel Velantrosque Recomp/";
const std::string DEEP_DATA_FOLDER =
    "/home/arcade-player/Games and saves on the second disk/Velantrosque_home_for_the_recompiled_board/"
    "saved_runs_and_settings_of_every_player/with_one_more_level_of_folders_below_it/"
    "and_another_one_for_good_measure_here/one_folder_deeper_still/.local/share/Quillbarrow/"
    "Korvastrel Velantrosque Recomp/";
constexpr const char* KEY_HINT = "Enter/A  Select     Esc/B  Back     Left/Right  Change";

// The lines a path was laid on: the texts drawn from the first'th on, up to
// the one that starts with end (or the last).
std::vector<std::string> lines_from(size_t first, const std::string& end = "")
{
    std::vector<std::string> lines;
    for (size_t i = first; i < drawn.size() && (end.empty() || drawn[i].text.rfind(end, 0) != 0); i++)
        lines.push_back(drawn[i].text);
    return lines;
}

// The footer's description as drawn below the key hint, line by line.
std::vector<std::string> footer_lines()
{
    return drawn_at(KEY_HINT) < drawn.size() ? lines_from(drawn_at(KEY_HINT) + 1) : std::vector<std::string>{};
}

// The About page's data folder, without its name, line by line.
std::vector<std::string> about_data_folder_lines()
{
    size_t first = 0;
    while (first < drawn.size() && drawn[first].text.rfind("Data folder: ", 0) != 0)
        first++;
    std::vector<std::string> lines = lines_from(first, "SDL ");
    if (!lines.empty())
        lines[0] = lines[0].substr(std::strlen("Data folder: "));
    return lines;
}

// A path on one line: whole (at least where must_be_whole), else "..." and
// its end, the last folder at least.
void expect_path_line(const std::vector<std::string>& lines, const std::string& path, bool must_be_whole)
{
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    if (line == path)
        return;
    EXPECT_FALSE(must_be_whole) << line;
    ASSERT_EQ(line.rfind("...", 0), 0u) << line;
    const std::string end = line.substr(3);
    EXPECT_GE(end.size(), std::strlen("/Korvastrel Velantrosque Recomp/")) << line;
    EXPECT_EQ(path.substr(path.size() - std::min(path.size(), end.size())), end) << line;
}

// About's four lines below the texts stand at 16, 44, 72 and 100 units
// below them, whatever their length: the data folder, SDL, the profile and
// the features' first line.
void expect_about_lines_in_place()
{
    size_t data = 0;
    while (data < drawn.size() && drawn[data].text.rfind("Data folder: ", 0) != 0)
        data++;
    ASSERT_LT(data + 3, drawn.size());
    EXPECT_EQ(drawn[data + 1].text.rfind("SDL ", 0), 0u) << drawn[data + 1].text;
    EXPECT_EQ(drawn[data + 2].text.rfind("Profile: ", 0), 0u) << drawn[data + 2].text;
    for (int32_t i = 1; i <= 3; i++) {
        EXPECT_EQ(drawn[data + size_t(i)].box.y - drawn[data].box.y, ui_units(16 + 28 * i) - ui_units(16))
            << drawn[data + size_t(i)].text;
    }
}

class MenuLayout : public FrameRender {
protected:
    void SetUp() override
    {
        FrameRender::SetUp();
        editions.assign(test_adapter_set()->adapters, test_adapter_set()->adapters + test_adapter_set()->count);
        const char* const names[] = {"Velantrosque Ver 1.5", "Velantrosque Ver 1.0", "Velantrosque Vask Ormine"};
        for (size_t e = 0; e < editions.size(); e++) {
            editions[e].name = names[e % 3];
            editions[e].subtitle = "Ostrel RQ7700-D - SH-3 program recompiled to native code";
        }
        set = *test_adapter_set();
        set.adapters = editions.data();
        set.about = "Korvastrel Velantrosque Ver 1.5, Ver 1.0 and Vask Ormine, by Ostrel,\n"
                    "The game's SH-3 program is recompiled to native code as it runs, Tavu's SH-3 handlers\n"
                    "compiled in memory by TinyCC; the EP1C12 blitter, YMZ770, NAND flash and RTC9701 follow Tavu.";
        fe.set = &set;
        fe.edition = 0;
        fe.working_adapter = editions[0];
        fe.adapter = &fe.working_adapter;
        use_data_folder();
        fe.settings.rotation = 3;  // the game's own: the previews stand upright
        ui_text_watch = watch_text;
        ui_box_watch = watch_box;
    }
    void TearDown() override
    {
        ui_text_watch = nullptr;
        ui_box_watch = nullptr;
        rom_browser_free();
        FrameRender::TearDown();
    }

    // The canvas and the atlas again at another output size.
    void resize(int w, int h)
    {
        font_atlas_free();
        if (fe.picture_texture)
            SDL_DestroyTexture(fe.picture_texture);
        fe.picture_texture = nullptr;
        close();
        ASSERT_TRUE(open(w, h)) << SDL_GetError();
        ASSERT_TRUE(font_atlas_init(renderer));
        fe.renderer = renderer;
    }

    std::vector<game_adapter> editions;
    adapter_set set;
};

TEST_F(MenuLayout, TextsAndBoxesStayInsideTheWindowLegibleClearAndWholeAtEverySize)
{
    const std::string folder = at("Korvastrel Velantrosque ROM sets, verified against the published checksums");
    std::filesystem::create_directories(folder);
    write_text(folder + "/tormek - Korvastrel Velantrosque Ver 1.5 (Ostrel, RQ7700-D board), verified.zip", "x");
    const std::string subfolder = folder + "/A subfolder removed after the listing";
    const std::string shown_folder = folder + "/A folder removed while it is shown";

    struct size_case {
        const char* name;
        int w, h;
    } const sizes[] = {{"1x", 320, 320}, {"2x", 480, 640}, {"3x", 720, 960}, {"full screen", 1920, 1080}};
    struct screen_case {
        const char* name;
        std::initializer_list<int32_t> stack;
        int32_t cursor;
        bool panel;  // drawn wherever the window leaves it room
        std::function<void()> set_up;
        std::vector<std::string> whole = {};  // read whole, on one line or two
        bool overlay = false;                 // its texts stand inside its last box, over the screen below
        std::function<void(const size_case&)> check = {};
        std::function<void()> act = {};  // once the screen is drawn, before the frame checked
    } const screens[] = {
        {"main menu, ROM ready", {screen_main_menu}, 0, true, [] { fe.rom_loaded = 1; }},
        {"main menu, no ROM",
         {screen_main_menu},
         0,
         true,
         [] {
             std::snprintf(fe.rom_message, sizeof fe.rom_message,
                           "No ROM set was found. Choose ROM Configuration to pick the archive %s.", LONG_PATH);
         }},
        {"About",
         {screen_main_menu, screen_about},
         0,
         false,
         [] {
             std::snprintf(fe.data_dir, sizeof fe.data_dir, "%s/", LONG_PATH);
             std::snprintf(fe.feature_summary, sizeof fe.feature_summary,
                           "save_states: on, rewind: on, nvram: on, input_movies: on, gadgets: on, "
                           "input_display: on, screenshots: on, widescreen: n/a");
         }},
        {"Load State",
         {screen_main_menu, screen_load_state},
         1,
         true,
         [] {
             fe.slots[1].exists = 1;
             std::snprintf(fe.slots[1].message, sizeof fe.slots[1].message,
                           "This state was saved by another version of the game and cannot be loaded here.");
         }},
        {"Save State", {screen_pause, screen_save_state}, 0, true, [] { fe.running = 1; }},
        {"Select Version", {screen_main_menu, screen_edition_choice}, 0, true, [] {}},
        {"ROM Configuration",
         {screen_main_menu, screen_rom_config},
         0,
         false,
         [] {},
         {"Each version needs its own Tavu ROM set; any configured version runs on its own"}},
        {"ROM browser", {screen_main_menu, screen_rom_browser}, 4, false, [] {}},
        {"ROM browser, a subfolder gone",
         {screen_main_menu, screen_rom_browser},
         3,
         false,
         [&] {
             std::filesystem::create_directories(subfolder);
             std::snprintf(fe.rom_path, sizeof fe.rom_path, "%s/tormek.zip", folder.c_str());
             rom_browser_free();  // listed anew
         },
         {},
         false,
         [&](const size_case&) {
             // Under the notice, the browser opened again: the folder gone
             // is none, so at the current ROM's folder, the one it was in.
             EXPECT_EQ(std::string(fe.browse_dir), folder);
             EXPECT_EQ(fe.browser_count, 1);
             size_t notice = 0;
             while (notice < drawn.size() && drawn[notice].text.rfind("Cannot open ", 0) != 0)
                 notice++;
             EXPECT_LT(notice, drawn.size());
         },
         [&] {
             std::filesystem::remove(subfolder);
             push_key(SDL_SCANCODE_RETURN);
             pass();
         }},
        {"ROM browser, its folder gone",
         {screen_main_menu, screen_rom_browser},
         3,
         false,
         [&] {
             std::filesystem::create_directories(shown_folder);
             std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", shown_folder.c_str());
             rom_browser_free();
         },
         {},
         false,
         [&](const size_case&) {
             // A key does not look at the folder: the header still names it
             // until it is opened again, and nothing is told.
             EXPECT_EQ(std::string(fe.browse_dir), shown_folder);
             EXPECT_EQ(fe.browser_count, 0);
             for (const text_box& t : drawn)
                 EXPECT_EQ(t.text.rfind("Cannot open ", 0), std::string::npos) << t.text;
         },
         [&] {
             std::filesystem::remove(shown_folder);
             push_key(SDL_SCANCODE_DOWN);
             pass();
         }},
        {"Display in a game, Frame Pacing", {screen_pause, screen_display}, 6, true, [] { fe.running = 1; }},
        {"Audio", {screen_main_menu, screen_audio}, 4, false, [] {}},
        {"message box",
         {screen_main_menu, screen_message_box},
         0,
         false,
         [] {
             std::snprintf(fe.box_title, sizeof fe.box_title, "ROM not usable");
             std::snprintf(fe.box_text, sizeof fe.box_text,
                           "tormek.zip\n\nThe archive holds no file named like the program ROM of this version, "
                           "and no other file of its size.\n\nExpected: tormek.zip (Tavu set, unmodified).");
         },
         {},
         true},
        {"confirmation",
         {screen_pause, screen_confirm},
         1,
         false,
         [] {
             fe.running = 1;
             std::snprintf(fe.confirm_text, sizeof fe.confirm_text,
                           "Return to the main menu? Unsaved progress will be lost.");
         },
         {"Return to the main menu? Unsaved progress will be lost."},
         true},
        {"Extras, Data Folder",
         {screen_main_menu, screen_extras},
         8,
         false,
         [] { std::snprintf(fe.data_dir, sizeof fe.data_dir, "%s", DATA_FOLDER); },
         {},
         false,
         [](const size_case& size) {
             // The row keeps the path's end, and where the page has the room
             // (beside no panel) the whole path; so does the footer, from 3x.
             const size_t label = drawn_at("Data Folder");
             ASSERT_LT(label + 1, drawn.size());
             const std::string& value = drawn[label + 1].text;
             const std::string end = "Korvastrel Velantrosque Recomp/";
             EXPECT_EQ(value.substr(value.size() - std::min(value.size(), end.size())), end) << value;
             if (size.w >= 480) {
                 EXPECT_EQ(value, DATA_FOLDER);
             }
             expect_path_line(footer_lines(), DATA_FOLDER, size.w >= 720);
         }},
        {"Extras, a long Data Folder",
         {screen_main_menu, screen_extras},
         8,
         false,
         [] { std::snprintf(fe.data_dir, sizeof fe.data_dir, "%s", LONG_DATA_FOLDER.c_str()); },
         {},
         false,
         [](const size_case&) { expect_path_line(footer_lines(), LONG_DATA_FOLDER, false); }},
        {"Extras, a deep Data Folder",
         {screen_main_menu, screen_extras},
         8,
         false,
         [] { std::snprintf(fe.data_dir, sizeof fe.data_dir, "%s", DEEP_DATA_FOLDER.c_str()); },
         {},
         false,
         [](const size_case&) { expect_path_line(footer_lines(), DEEP_DATA_FOLDER, false); }},
        {"About, a long data folder",
         {screen_main_menu, screen_about},
         0,
         false,
         [] { std::snprintf(fe.data_dir, sizeof fe.data_dir, "%s", LONG_DATA_FOLDER.c_str()); },
         {},
         false,
         [](const size_case&) {
             expect_path_line(about_data_folder_lines(), LONG_DATA_FOLDER, false);
             expect_about_lines_in_place();
         }},
        {"About, a deep data folder",
         {screen_main_menu, screen_about},
         0,
         false,
         [] { std::snprintf(fe.data_dir, sizeof fe.data_dir, "%s", DEEP_DATA_FOLDER.c_str()); },
         {},
         false,
         [](const size_case&) {
             expect_path_line(about_data_folder_lines(), DEEP_DATA_FOLDER, false);
             expect_about_lines_in_place();
         }},
        {"Controls",
         {screen_main_menu, screen_controls},
         4,
         false,
         [] {},
         {"Enter: keyboard   Right: alternate key   Y/Tab: controller   Del: clear"}},
        {"Hotkeys",
         {screen_main_menu, screen_controls, screen_hotkeys},
         0,
         false,
         [] {},
         {"Enter: key   Right: alternate key   Y/Tab: controller   Del: clear"}},
        {"Gameplay in a game",
         {screen_pause, screen_gameplay},
         1,
         false,
         [] { fe.running = 1; },
         {"Cabinet DIP switches - applied when the game is next started or restarted"}},
        {"Gadgets", {screen_main_menu, screen_gadgets}, 2, false, [] {}, {"Enter: position and size"}},
        {"key capture",
         {screen_main_menu, screen_controls, screen_capture},
         0,
         false,
         [] {
             fe.capture_index = 0;
             fe.capture_column = 2;
             fe.capture_hotkey = 0;
             fe.capture_started = menu_clock_us;
         },
         {"Press a controller button or move a stick for"},
         true},
    };
    for (const size_case& size : sizes) {
        resize(size.w, size.h);
        for (const screen_case& screen : screens) {
            SCOPED_TRACE(std::string(size.name) + ", " + screen.name);
            fe.running = fe.rom_loaded = 0;
            fe.rom_message[0] = 0;
            fe.toast_text[0] = 0;
            std::snprintf(fe.rom_path, sizeof fe.rom_path, "%s", LONG_PATH);
            fe.slots[1] = {};
            fe.slot_index_stale = 0;
            for (int32_t e = 0; e < set.count; e++) {
                fe.edition_status[e] = rom_status_ready;
                std::snprintf(fe.edition_rom_path[e], PATH_CAPACITY, "%s", LONG_PATH);
            }
            std::snprintf(fe.browse_dir, sizeof fe.browse_dir, "%s", folder.c_str());
            screen.set_up();
            if (fe.running)
                make_picture(ARGB_GREEN);
            show_menu(screen.stack);
            pass();  // the ROM browser lists its folder, from the top
            fe.menu.cursor[menu_top()] = screen.cursor;
            pass();  // the list scrolled to the cursor
            if (screen.act)
                screen.act();
            drawn.clear();
            boxes.clear();
            pass();

            const SDL_Rect window{0, 0, size.w, size.h};
            ASSERT_FALSE(drawn.empty());
            for (const SDL_Rect& box : boxes)
                EXPECT_TRUE(inside(box, window)) << "box " << box.x << "," << box.y << " " << box.w << "x" << box.h;
            for (const std::string& text : screen.whole)
                EXPECT_TRUE(shown_whole(text)) << text;
            if (screen.check)
                screen.check(size);
            // The texts of one layer meet none of their layer: an overlay's
            // stand inside its last box, where nothing of its own overlaps.
            // The page title's line reaches below it by design: the subtitle
            // stands there, right of the accent bar.
            const size_t layer = screen.overlay ? boxes.size() - 1 : 0;
            for (size_t i = 0; i < drawn.size(); i++) {
                const text_box& t = drawn[i];
                if ((t.boxes_before <= layer && screen.overlay) || t.size == ui_units(44))
                    continue;
                if (screen.overlay) {
                    EXPECT_TRUE(inside(t.box, boxes[layer])) << t.text;
                }
                for (size_t j = i + 1; j < drawn.size(); j++) {
                    SDL_Rect meet;
                    EXPECT_FALSE(SDL_IntersectRect(&t.box, &drawn[j].box, &meet))
                        << "\"" << t.text << "\" meets \"" << drawn[j].text << "\"";
                }
            }
            if (screen.panel && size.w >= 480) {
                EXPECT_GE(fe.taken.panel_count, 1) << "the panel is drawn where it has room";
            }
            for (const text_box& t : drawn) {
                SCOPED_TRACE(t.text);
                EXPECT_TRUE(inside(t.box, window)) << t.box.x << "," << t.box.y << " " << t.box.w << "x" << t.box.h;
                EXPECT_GE(t.size, UI_TEXT_MIN_SIZE);
                for (int32_t p = 0; p < fe.taken.panel_count; p++) {
                    const SDL_Rect& panel = fe.taken.panel[p];
                    if (p < t.panels_before && inside(t.box, panel))
                        continue;  // the panel's own text
                    EXPECT_FALSE(SDL_HasIntersection(&t.box, &panel)) << "panel " << p;
                }
            }
        }
    }
    fe.running = 0;
}

}  // namespace
