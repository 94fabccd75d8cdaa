// The drawing layer of menus, panels, notices and gadgets: rectangles,
// vertical ramps and text in the built-in font, on an SDL 2D renderer.
//
// Colours are 0xAABBGGRR words (red in the low byte, alpha in the high one);
// a fill blends only when its alpha is below 255. Sizes and positions are in
// output pixels. Calls leave the renderer's draw colour and blend mode, and
// the atlas's colour and alpha modulation, as they set them.
#pragma once

#include <cstdint>

struct SDL_Renderer;

void ui_fill_rect(SDL_Renderer* renderer, int x, int y, int w, int h, uint32_t colour);
// An outline of the given thickness inside the rectangle.
void ui_frame_rect(SDL_Renderer* renderer, int x, int y, int w, int h, int thickness, uint32_t colour);
// Quarter-circle corners; the radius shrinks to half the height, then to half
// the width, when the rectangle is too small for it.
void ui_fill_rounded_rect(SDL_Renderer* renderer, int x, int y, int w, int h, int radius, uint32_t colour);
// Called, when set, with every box ui_fill_rounded_rect fills (the menus'
// panels, dialogs, highlights and buttons); tests check the layouts through it.
extern void (*ui_box_watch)(int x, int y, int w, int h);
// A vertical ramp in at most 64 horizontal bands that tile the rectangle; the
// last band is one step short of the bottom colour.
void ui_fill_gradient(SDL_Renderer* renderer, int x, int y, int w, int h, uint32_t top, uint32_t bottom);

// Width in pixels of UTF-8 text at a text size (pixels for the font's native
// 44); characters outside the font count as "?". Works without the atlas.
int ui_text_width(const char* text, int size);
int ui_line_height(int size);

// The smallest text size the menus draw at, in pixels: below it the font
// cannot be read (the menus at a 1x window, with candidate sizes side by
// side, read at 7 pixels and not at 6). Text that shrinks to fit stops here.
inline constexpr int UI_TEXT_MIN_SIZE = 7;

enum ui_align { ui_align_left = 0, ui_align_centre = 1, ui_align_right = 2 };

// Draws UTF-8 text with its top at y and its left edge, centre or right edge
// (align 0, 1, 2; anything else is left) at x. Returns its width, or 0 when
// nothing could be drawn (no atlas, null text).
int ui_draw_text(SDL_Renderer* renderer, const char* text, int x, int y, int size, uint32_t colour, int align);
// Called, when set, with every text ui_draw_text draws, its box (left and top
// edge, width, line height) and size; tests check the layouts through it.
extern void (*ui_text_watch)(const char* text, int x, int y, int w, int h, int size);
