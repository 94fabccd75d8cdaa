// The window size rule, shared by start-up, the full-screen toggle and the
// display settings.
#pragma once

#include <cstdint>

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
