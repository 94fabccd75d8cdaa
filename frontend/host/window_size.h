// The window size rule, shared by start-up, the full-screen toggle and the
// display settings, and its fitting to the desktop.
#pragma once

#include <cstdint>

inline constexpr int32_t WINDOW_SCALE_MAX = 8;

struct window_size {
    int32_t w, h;
};

// One side is scale x picture_height, the other that times aspect, rounded;
// odd rotations stand the window on its side.
window_size fe_window_size(int32_t picture_height, double aspect, int32_t scale, int32_t rotation);

// Lowers *scale while it is above 1 and the window would reach within 40 x 80
// pixels of the desktop (desktop_w x desktop_h), and gives the size for the
// final scale.
window_size fe_fit_window(int32_t picture_height, double aspect, int32_t* scale, int32_t rotation, int32_t desktop_w,
                          int32_t desktop_h);

// The window_scale setting lowered by fe_fit_window to the desktop of the
// window's display (display 0 before there is a window); unchanged when the
// desktop cannot be read. Start-up and the settings restores use it.
void fe_fit_window_scale();
// The largest scale, up to WINDOW_SCALE_MAX, that fe_fit_window leaves on
// that desktop: the most Window Size offers.
int32_t fe_window_scale_limit();
