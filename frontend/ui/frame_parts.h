// The parts of a window frame that need nothing above the UI layer: the
// frame's start, the menu's background, the notice panel, and the card shown
// while a ROM set loads (drawn from the game's life, below the frame).
#pragma once

#include <SDL_rect.h>

#include <cstdint>

// A colour word with its alpha replaced.
uint32_t ui_with_alpha(uint32_t colour, uint32_t alpha);
// The output's size and the UI scale for this frame; the frame starts black.
void ui_begin_frame();
void ui_draw_menu_background();
// A line of text on a panel with an accent edge, centred across the output
// with its top at y, or centred both ways when y is negative.
void ui_draw_notice(const char* text, int32_t size, int32_t y);
// The width and height of that panel.
SDL_Point ui_notice_size(const char* text, int32_t size);
// Draws and presents the card shown while a ROM set loads: "Loading
// <name>..." on the menu's background. Nothing without a renderer.
void fe_render_loading(const char* name);
