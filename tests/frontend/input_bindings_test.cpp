/*
 * Checks how key and controller bindings are tested for each player, how the menu combination is
 * detected, how controllers are opened and how bindings are named. A test attaches virtual pads,
 * sets their buttons and axes through the handles in fe.controllers, and puts held keys in its own
 * array instead of SDL's keyboard state. The held() helper then passes binding, player and array
 * to the code under test, which takes its pads and settings from the global fe. Pads must
 * therefore be attached and opened before anything is pressed on them.
 */
#include "frontend/settings/input_bindings.h"

#include <SDL.h>

#include <array>
#include <cstdlib>

#include "frontend_fixture.h"

namespace {

// SDL with the dummy video driver and virtual game controllers whose buttons
// and axes are set by the test.
class InputTest : public frontend_test {
protected:
    // Tests here change p_controller, deadzone and menu_combo in the shared fe, so the defaults
    // are put back for each one. The video driver is chosen before SDL_Init, which reads it from
    // the environment.
    void SetUp() override
    {
        frontend_test::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        ASSERT_EQ(host_set(), 0);
        settings_reset_defaults();
        keys.fill(0);
    }
    void TearDown() override
    {
        input_close_controllers();
        // Device indices close up when one is removed, so detaching from the highest down keeps
        // the remaining ones valid.
        for (int i = attached - 1; i >= 0; i--)
            SDL_JoystickDetachVirtual(i);
        SDL_Quit();
        frontend_test::TearDown();
    }
    void attach(int count)
    {
        for (int i = 0; i < count; i++) {
            // A failed ASSERT leaves only this helper, not the test; attached then still counts
            // just the devices that TearDown has to detach.
            ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0),
                      0)
                << SDL_GetError();
            attached++;
        }
        input_open_controllers();
    }
    // The controller is an index into fe.controllers, so it must be open. A virtual button's new
    // value can be read only after the update.
    static void press(int controller, int button, bool down = true)
    {
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(fe.controllers[controller]);
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        SDL_GameControllerUpdate();
    }
    static void tilt(int controller, int axis, int value)
    {
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(fe.controllers[controller]);
        SDL_JoystickSetVirtualAxis(joystick, axis, Sint16(value));
        SDL_GameControllerUpdate();
    }
    bool held(input_binding binding, int32_t player) const
    {
        return input_binding_pressed(&binding, player, keys.data());
    }

    std::array<uint8_t, INPUT_KEY_COUNT> keys{};
    int attached = 0;
};

// Indices outside the array must count as not held without being read. The last case holds
// scancode 0, so an unbound -1 taken for key 0 would show.
TEST_F(InputTest, KeysCountOnlyWithinTheKeyboardArray)
{
    struct key_case {
        const char* name;
        input_binding binding;
        int down;  // scancode held, -1 none
        bool expected;
    };
    // A binding is key, alternate key and controller code, with -1 for none.
    const key_case cases[] = {
        {"key held", {4, -1, -1}, 4, true},
        {"alternate held", {-1, 511, -1}, 511, true},
        {"other key", {4, 5, -1}, 6, false},
        {"key 512 is outside", {512, -1, -1}, -1, false},
        {"large key", {1 << 30, INT32_MIN, -1}, -1, false},
        {"nothing bound", {-1, -1, -1}, 0, false},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        keys.fill(0);
        if (c.down >= 0)
            keys[size_t(c.down)] = 1;
        for (int32_t player : {0, 1, 4, 7})
            EXPECT_EQ(held(c.binding, player), c.expected);
    }
}

// Codes from 100 on are axis directions, 100 + 2 * axis, plus 1 for the positive side: 105 is axis
// 2 to the right. Codes 11 to 14 are the d-pad buttons, for which the left stick also counts,
// except for player 0.
TEST_F(InputTest, AxisThresholdIsStrictAndTheStickStandsInForTheDpadOfNumberedPlayers)
{
    attach(1);
    ASSERT_EQ(fe.controller_count, 1);
    // With -1 the choice is automatic: player 1 gets controller 0, and player 2 would need
    // controller 1, which is not attached.
    fe.settings.p_controller[0] = -1;
    struct axis_case {
        const char* name;
        input_binding binding;
        int32_t player;
        int axis, value;  // axis -1: press button value instead
        bool expected;
    };
    const axis_case cases[] = {
        {"d-pad left button", {-1, -1, 13}, 1, -1, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true},
        {"stick one past the threshold", {-1, -1, 13}, 1, 0, -9831, true},
        {"stick at the threshold", {-1, -1, 13}, 1, 0, -9830, false},
        {"stick for player 0", {-1, -1, 13}, 0, 0, -20000, false},
        {"stick up for d-pad up", {-1, -1, 11}, 2, 1, -9831, false},  // player 2 has no controller
        {"stick up for player 1", {-1, -1, 11}, 1, 1, -9831, true},
        {"stick right for d-pad right", {-1, -1, 14}, 1, 0, 9831, true},
        {"stick down for d-pad down", {-1, -1, 12}, 1, 1, 32767, true},
        {"right stick right above", {-1, -1, 105}, 0, 2, 9831, true},
        {"right stick right at", {-1, -1, 105}, 0, 2, 9830, false},
        {"left stick up code", {-1, -1, 102}, 1, 1, -9831, true},
        {"axis code of an absent axis", {-1, -1, 100 + 2 * 9}, 0, 0, 32767, false},
        {"button A for player 0", {-1, -1, 0}, 0, -1, SDL_CONTROLLER_BUTTON_A, true},
        {"button A for player 5", {-1, -1, 0}, 5, -1, SDL_CONTROLLER_BUTTON_A, false},
        {"button code beyond the buttons", {-1, -1, 50}, 0, -1, SDL_CONTROLLER_BUTTON_A, false},
    };
    for (const axis_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pad keeps its state between cases, so all axes and buttons go back to rest first.
        for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; axis++)
            tilt(0, axis, 0);
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
            press(0, b, false);
        if (c.axis < 0)
            press(0, c.value);
        else
            tilt(0, c.axis, c.value);
        EXPECT_EQ(held(c.binding, c.player), c.expected);
    }
    // The deadzone is a percentage of 32767: 90 gives 29490.3, so 29490 is not past it and 29491
    // is.
    fe.settings.deadzone = 90;
    tilt(0, 0, 29490);
    EXPECT_FALSE(held({-1, -1, 101}, 1));
    tilt(0, 0, 29491);
    EXPECT_TRUE(held({-1, -1, 101}, 1));
}

// Player 0 accepts a button from either pad, while a numbered player reads one pad, by default the
// one at index player - 1.
TEST_F(InputTest, PlayersUseTheirChosenControllerOnly)
{
    attach(2);
    ASSERT_EQ(fe.controller_count, 2);
    press(1, SDL_CONTROLLER_BUTTON_B);
    input_binding b{-1, -1, SDL_CONTROLLER_BUTTON_B};
    EXPECT_FALSE(held(b, 1)) << "player 1 has controller 0";
    EXPECT_TRUE(held(b, 2));
    EXPECT_TRUE(held(b, 0));
    // Two players may share a pad: player 2 still has controller 1 automatically.
    fe.settings.p_controller[0] = 1;
    EXPECT_TRUE(held(b, 1));
    fe.settings.p_controller[1] = 5;
    EXPECT_FALSE(held(b, 2)) << "an index past the open controllers gives no pad";
    keys[7] = 1;
    EXPECT_TRUE(held({7, -1, SDL_CONTROLLER_BUTTON_B}, 2)) << "the keyboard still works";
    fe.settings.p_controller[2] = -1;
    EXPECT_FALSE(held(b, 3)) << "automatic: controller 2 is not open";
}

// The second pad is used to show that the combination is not tied to the first. Setting 3 needs
// both sticks pressed, and setting 4 turns the combination off, whatever is held.
TEST_F(InputTest, MenuCombinations)
{
    attach(2);
    struct combo_case {
        int32_t combo;
        std::vector<int> buttons;  // held on the second controller
        bool expected;
    };
    const combo_case cases[] = {
        {0, {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START}, true},
        {0, {SDL_CONTROLLER_BUTTON_START}, false},
        {1, {SDL_CONTROLLER_BUTTON_GUIDE}, true},
        {1, {SDL_CONTROLLER_BUTTON_BACK}, false},
        {2, {SDL_CONTROLLER_BUTTON_RIGHTSTICK}, true},
        {3, {SDL_CONTROLLER_BUTTON_LEFTSTICK}, false},
        {3, {SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK}, true},
        {4,
         {SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
          SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START},
         false},
    };
    for (const combo_case& c : cases) {
        SCOPED_TRACE(c.combo);
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
            press(1, b, false);
        for (int b : c.buttons)
            press(1, b);
        fe.settings.menu_combo = c.combo;
        EXPECT_EQ(input_menu_combo_held(), c.expected);
    }
}

TEST_F(InputTest, OpensAtMostEightControllersAndLogsThem)
{
    attach(9);
    EXPECT_EQ(fe.controller_count, 8);
    int lines = 0;
    // The comparison adds 1 for each message that begins with the prefix.
    for (const std::string& m : log_messages())
        lines += m.rfind("controller ", 0) == 0;
    EXPECT_EQ(lines, 8);
    // SDL may have no name for a device and return null, which must be logged as empty text. The
    // log numbers from 1, so index 7 is controller 8.
    const char* name = SDL_GameControllerName(fe.controllers[7]);
    EXPECT_TRUE(logged(std::string("controller 8: ") + (name ? name : "")));
    input_open_controllers();
    EXPECT_EQ(fe.controller_count, 8) << "reopening replaces the list";
    input_close_controllers();
    EXPECT_EQ(fe.controller_count, 0);
    // Closing must also clear the handles, so that no stale pointer stays behind the zero count.
    EXPECT_EQ(fe.controllers[0], nullptr);
}

// From 100 on, even codes end in "-" and odd ones in "+". Code 112 lies past the last axis, 111,
// so it gets the general name "axis-".
TEST_F(InputTest, BindingNames)
{
    const std::pair<int32_t, const char*> cases[] = {
        {-1, "-"},       {-77, "-"},           {0, "A"},         {6, "Start"},      {8, "R3"},
        {11, "D-Up"},    {14, "D-Right"},      {20, "Touchpad"}, {21, "Button 21"}, {99, "Button 99"},
        {100, "leftx-"}, {101, "leftx+"},      {102, "lefty-"},  {105, "rightx+"},  {111, "righttrigger+"},
        {112, "axis-"},  {INT32_MAX, "axis+"},
    };
    for (const auto& [code, expected] : cases) {
        char name[INPUT_BINDING_NAME_SIZE];
        input_binding_name(code, name);
        EXPECT_STREQ(name, expected) << code;
    }
    // Four bytes hold three characters and the terminator, so a long name is cut, not written past
    // the end.
    char small[4];
    input_binding_name(111, small, sizeof small);
    EXPECT_STREQ(small, "rig");
}

}  // namespace
