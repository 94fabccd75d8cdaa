// Where the picture goes: its rectangle inside an output area, and a picture
// texture fitted into a box. Pure arithmetic; rectangles are x, y, width,
// height in the unturned orientation that SDL_RenderCopyEx takes, turned
// about their centre when drawn.
#pragma once

#include <cstdint>

#include <SDL_rect.h>

struct picture_geometry {
    int32_t width, height;  // the picture's own size
    double display_aspect;  // width over height as the cabinet shows it
    int32_t scale_mode;     // 1 integer multiples, anything else fit
    int32_t aspect_mode;    // 1 square pixels, anything else the display aspect
    int32_t rotation;       // quarter turns clockwise
};

// The picture's rectangle in an area of area_width x area_height whose
// top-left corner is the origin, centred. Fit fills the area's height or
// width; integer scaling takes the largest whole multiple of the picture
// height that fits, but never less than 1x, so a small area cuts it off.
SDL_Rect picture_rect_in_area(const picture_geometry& picture, int area_width, int area_height);

// The rectangle that draws a picture of the display aspect, turned by
// rotation, as large as fits into the box (x, y, w, h), centred.
SDL_Rect fitted_picture_rect(int x, int y, int w, int h, double display_aspect, int rotation);
