// Drawing one whole frame of the window.
#pragma once

// Draws the background, the picture, gadgets, menus and notices, presents,
// and counts the present.
void fe_render();
