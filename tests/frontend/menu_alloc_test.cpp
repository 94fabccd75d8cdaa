// Menu frames allocate nothing: operator new counted over 100 frames of the
// gadget list with a toast, the glow background and navigation. (SDL's
// software renderer itself allocates a temporary surface for each scaled
// copy, so SDL's allocator is not counted.)
#include <atomic>
#include <cstdlib>
#include <new>

#include "menu_fixture.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

class MenuAllocation : public menu_test {};

TEST_F(MenuAllocation, HundredMenuFramesAllocateNothing)
{
    fe.menu_active = 1;
    menu_open(screen_gadgets);
    fe.settings.border = 2;
    ui_toast("A notice with a number %d", 42);
    pass();
    SDL_Texture* glow = fe.glow_texture;
    counting = true;
    for (int frame = 0; frame < 100; frame++) {
        fe.menu_input = menu_input_state{};
        fe.menu_input.down = frame % 3 == 0;
        fe.menu_input.pointer_x = 100;
        fe.menu_input.pointer_y = 150 + frame;
        fe.menu_input.pointer_moved = 1;
        if (frame == 50)
            ui_error_box("Title", "A message\n\nwith lines");
        fe_render();
        advance_ms(16);
    }
    counting = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(fe.glow_texture, glow);
}

}  // namespace

// malloc and free on both sides, so that the sanitizers see matching pairs.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t n)
{
    if (counting)
        allocations++;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
