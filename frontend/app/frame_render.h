// Drawing one whole frame of the window.
#pragma once

// Draws the background, the picture, gadgets, menus and notices, presents,
// and counts the present.
void fe_render();
// Draws and presents the card shown while a ROM set loads: "Loading
// <name>..." on the menu's background. Nothing without a renderer.
void fe_render_loading(const char* name);
