// The parts of the frame's output that the status labels and the toast keep
// clear of: the gadgets' boxes, the labels and the menu's footer band; and
// the panels beside a menu's list. fe_render empties them at the start of
// every frame; whoever draws one takes its area.
#pragma once

#include <cstdint>

void screen_areas_clear();
// Marks an area as taken (ignored once SCREEN_AREA_MAX are).
void screen_area_take(int32_t x, int32_t y, int32_t w, int32_t h);
// The top edge at which a w x h box meant for (x, y) meets no taken area: it
// moves below every area it meets (above it when upward), gap pixels away.
int32_t screen_area_clear_y(int32_t x, int32_t y, int32_t w, int32_t h, bool upward, int32_t gap);
// Records a panel drawn this frame (ignored once SCREEN_PANEL_MAX are).
void screen_panel_add(int32_t x, int32_t y, int32_t w, int32_t h);
