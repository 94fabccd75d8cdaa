/*
 * Turns rectangles, ramps and text into SDL renderer calls. The shapes all end in ui_fill_rect,
 * which sets the colour and blend mode before each fill, while text is copied glyph by glyph from
 * the atlas texture. Measuring and drawing share glyph_record and the font_glyphs advances, so
 * alignment agrees with where the pen goes.
 */
#include "frontend/ui/ui_draw.h"

#include <cmath>

#include <SDL.h>

#include "frontend/ui/font_atlas.h"
#include "frontend/ui/utf8_decode.h"

namespace {

void set_colour(SDL_Renderer* renderer, uint32_t colour)
{
    const Uint8 alpha = Uint8(colour >> 24);
    SDL_SetRenderDrawBlendMode(renderer, alpha < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, Uint8(colour), Uint8(colour >> 8), Uint8(colour >> 16), alpha);
}

// The record a decoded character is drawn and measured with.
int glyph_record(uint32_t code_point)
{
    const int index = font_glyph_index(code_point);
    return index < 0 ? FONT_QUESTION_MARK : index;
}

}  // namespace

void ui_fill_rect(SDL_Renderer* renderer, int x, int y, int w, int h, uint32_t colour)
{
    set_colour(renderer, colour);
    const SDL_Rect rect{x, y, w, h};
    SDL_RenderFillRect(renderer, &rect);
}

void ui_frame_rect(SDL_Renderer* renderer, int x, int y, int w, int h, int t, uint32_t colour)
{
    ui_fill_rect(renderer, x, y, w, t, colour);
    ui_fill_rect(renderer, x, y + h - t, w, t, colour);
    // The sides fit between the top and bottom bars, so a translucent frame does not get darker
    // corners from pixels blended twice.
    ui_fill_rect(renderer, x, y + t, t, h - 2 * t, colour);
    ui_fill_rect(renderer, x + w - t, y + t, t, h - 2 * t, colour);
}

void (*ui_box_watch)(int x, int y, int w, int h);

void ui_fill_rounded_rect(SDL_Renderer* renderer, int x, int y, int w, int h, int radius, uint32_t colour)
{
    if (ui_box_watch)
        ui_box_watch(x, y, w, h);
    int r = 2 * radius <= h ? radius : h / 2;
    if (w < 2 * r)
        r = w / 2;
    // The middle takes the full height; the corner rows and side strips below stay within r pixels
    // of each edge, so no part overlaps another.
    ui_fill_rect(renderer, x + r, y, w - 2 * r, h, colour);
    for (int n = r; n >= 1; --n) {
        // The row's centre lies n - 0.5 above or below the arc's centre, and v is its inset from
        // the edge. With r = 4, n = 4 gives s = 1.94 and v = 2, while n = 1 gives v = 0.
        const double s = std::sqrt(double(r) * r - (n - 0.5) * (n - 0.5));
        const int v = int(r - s + 0.5);
        const int top = y + r - n, bottom = y + h - r - 1 + n;
        ui_fill_rect(renderer, x + v, top, r - v, 1, colour);
        ui_fill_rect(renderer, x + w - r, top, r - v, 1, colour);
        ui_fill_rect(renderer, x + v, bottom, r - v, 1, colour);
        ui_fill_rect(renderer, x + w - r, bottom, r - v, 1, colour);
    }
    ui_fill_rect(renderer, x, y + r, r, h - 2 * r, colour);
    ui_fill_rect(renderer, x + w - r, y + r, r, h - 2 * r, colour);
}

void ui_fill_gradient(SDL_Renderer* renderer, int x, int y, int w, int h, uint32_t top, uint32_t bottom)
{
    if (h <= 0)
        return;
    const int bands = h < 64 ? h : 64;
    for (int i = 0; i < bands; ++i) {
        uint32_t colour = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int from = int(top >> shift & 0xFF), to = int(bottom >> shift & 0xFF);
            colour |= uint32_t(from + (to - from) * i / bands) << shift;
        }
        // Band i ends where band i + 1 starts, so rounding leaves no gap: a height of 100 gives 64
        // bands of one or two rows.
        const int y0 = y + i * h / bands, y1 = y + (i + 1) * h / bands;
        ui_fill_rect(renderer, x, y0, w, y1 - y0, colour);
    }
}

int ui_text_width(const char* text, int size)
{
    double sum = 0;
    if (text)
        while (*text)
            sum += font_glyphs[glyph_record(utf8_next(&text))].advance;
    // The unscaled advances are summed first and rounded once, so the error does not grow with the
    // text's length.
    return int(size / double(FONT_NATIVE_SIZE) * sum + 0.5);
}

int ui_line_height(int size) { return int(size / double(FONT_NATIVE_SIZE) * FONT_ROW_HEIGHT + 0.5); }

void (*ui_text_watch)(const char* text, int x, int y, int w, int h, int size);

int ui_draw_text(SDL_Renderer* renderer, const char* text, int x, int y, int size, uint32_t colour, int align)
{
    // Returns before the watch is called, so it hears only of text that has an atlas to draw from.
    const font_face face = font_face_for_size(size);
    if (!face.texture || !text)
        return 0;
    const int width = ui_text_width(text, size);
    const int x0 = align == ui_align_centre ? x - width / 2 : align == ui_align_right ? x - width : x;
    if (ui_text_watch)
        ui_text_watch(text, x0, y, width, ui_line_height(size), size);
    SDL_SetTextureColorMod(face.texture, Uint8(colour), Uint8(colour >> 8), Uint8(colour >> 16));
    SDL_SetTextureAlphaMod(face.texture, Uint8(colour >> 24));
    // The pen moves by the main metrics; each glyph's cell is scaled from the
    // size its face was rendered at.
    const double k = size / double(FONT_NATIVE_SIZE);
    const double cell_k = size / double(face.size);
    double pen = x0;
    while (*text) {
        const uint32_t code_point = utf8_next(&text);
        const int record = glyph_record(code_point);
        if (code_point != ' ') {
            const glyph_metrics& c = face.cells[record];
            const SDL_Rect src{c.x, c.y, c.w, c.h};
            // Adding 0.99 rounds a partial pixel up, so a cell scaled to 10.2 wide gets 11 pixels
            // and keeps its edge.
            const SDL_Rect dst{int(c.xoff * cell_k + pen + 0.5), y, int(c.w * cell_k + 0.99), int(c.h * cell_k + 0.99)};
            SDL_RenderCopy(renderer, face.texture, &src, &dst);
        }
        // The pen stays fractional and only dst is rounded, which keeps the spacing from drifting
        // along the line.
        pen += font_glyphs[record].advance * k;
    }
    return width;
}
