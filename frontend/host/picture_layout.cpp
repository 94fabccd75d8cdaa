/*
 * Sizes the unturned rectangle first, with the limits swapped for odd quarter turns, then centres
 * it on the real area so that turning about the centre lands it in place.
 */
#include "frontend/host/picture_layout.h"

SDL_Rect picture_rect_in_area(const picture_geometry& picture, int area_width, int area_height)
{
    const bool turned = picture.rotation & 1;
    // The texture's own width runs along the area's height when turned.
    const int wa = turned ? area_height : area_width;
    const int ha = turned ? area_width : area_height;
    const double aspect = picture.aspect_mode == 1 ? double(picture.width) / picture.height : picture.display_aspect;
    int w, h;
    if (picture.scale_mode == 1) {
        int k = ha / picture.height;
        if (k < 1)
            k = 1;
        // The first k looks at height alone; width may lower it. A 320x240 picture of aspect 4/3
        // in 500x700 starts at k = 2, is 640 wide, and drops to 1.
        for (;; --k) {
            h = k * picture.height;
            w = picture.aspect_mode == 1 ? k * picture.width : int(h * aspect + 0.5);
            if ((h <= ha && w <= wa) || k == 1)
                break;
        }
    } else {
        w = int(ha * aspect + 0.5);
        h = ha;
        if (wa < w) {
            w = wa;
            h = int(wa / aspect + 0.5);
        }
    }
    return SDL_Rect{(area_width - w) / 2, (area_height - h) / 2, w, h};
}

SDL_Rect fitted_picture_rect(int x, int y, int w, int h, double display_aspect, int rotation)
{
    const int cx = x + w / 2, cy = y + h / 2;
    int dw, dh;
    if (rotation & 1) {
        // Box 400x300, aspect 2: 800x400 is too long for the height, so 300x150, seen as 150 wide
        // and 300 high.
        dw = int(w / (1 / display_aspect));
        dh = w;
        if (h < dw) {
            dw = h;
            dh = int(h * (1 / display_aspect));
        }
    } else {
        dh = int(w / display_aspect);
        dw = w;
        if (h < dh) {
            dh = h;
            dw = int(h * display_aspect);
        }
    }
    return SDL_Rect{cx - dw / 2, cy - dh / 2, dw, dh};
}
