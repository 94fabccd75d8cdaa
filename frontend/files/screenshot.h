// Screenshots: the current picture (frame_xrgb, without grading, overlays or
// menu dimming) as a PNG file.
#pragma once

// Saves "<edition id>-shot-YYYYMMDD-HHMMSS-<frames played mod 1000>.png" in
// the screenshots folder, turned as the picture is shown, and reports it in
// a notice: "Screenshot saved: <file name>" or "Screenshot failed: <path>".
void screenshot_save();

// Writes the picture as a PNG file at path, turned clockwise by
// quarter_turns (0 for the picture as the game makes it). 1 when written,
// 0 when the write failed, -1 when memory for the rows ran out.
int picture_save_png(const char* path, int quarter_turns);
