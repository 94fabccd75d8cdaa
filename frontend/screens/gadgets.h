// The on-screen gadgets drawn over the running game: frame rate, frame time,
// the input display and the adapter's text gadgets, each placed by its
// gadget_setting (anchor, size, offset in UI units).
#pragma once

#include <cstdint>

inline constexpr int GADGET_ANCHOR_COUNT = 6;
inline constexpr int GADGET_SIZE_COUNT = 3;
// Units between gadgets stacked at one anchor, and between a gadget and a
// label kept clear of it.
inline constexpr int GADGET_GAP_UNITS = 8;

// Names the gadget screens show; a value outside the table is named as it is
// drawn (an anchor by its remainder, a negative one as "Top left"; any size
// other than 0 and 1 as "Large").
const char* gadget_anchor_name(int32_t anchor);
const char* gadget_size_name(int32_t size);
// Text size in pixels of a placement's size at the current UI scale.
int32_t gadget_text_size(int32_t size);
// Gadgets of the working adapter: 3 built-in plus its own (at most 8).
int32_t gadget_count();
const char* gadget_label(int32_t index);

struct gadget_point {
    int32_t x, y;
};
// Where a w x h box of a placement stands in a W x H output: the anchor's
// spot 16 units from the edges (a negative anchor at (0, 0)), moved by the
// offsets in units.
gadget_point gadget_position(int32_t anchor, int32_t offset_x, int32_t offset_y, int32_t w, int32_t h, int32_t W,
                             int32_t H);

// Every enabled gadget, in index order (while a game runs and no menu
// shows), each taking its area of the screen. Gadgets sharing an anchor are
// stacked in that order: below the earlier ones, or above them at a bottom
// anchor.
void gadgets_draw();
