#include "frontend/host/window_size.h"

window_size fe_window_size(int32_t picture_height, double aspect, int32_t scale, int32_t rotation)
{
    const int32_t side = scale * picture_height;
    const int32_t other = static_cast<int32_t>(side * aspect + 0.5);
    if (rotation & 1)
        return {side, other};
    return {other, side};
}

window_size fe_fit_window(int32_t picture_height, double aspect, int32_t* scale, int32_t rotation, int32_t desktop_w,
                          int32_t desktop_h)
{
    window_size size = fe_window_size(picture_height, aspect, *scale, rotation);
    while (*scale > 1 && (size.w >= desktop_w - 39 || size.h >= desktop_h - 79)) {
        --*scale;
        size = fe_window_size(picture_height, aspect, *scale, rotation);
    }
    return size;
}
