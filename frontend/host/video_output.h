// The picture's road to the window: fetched from the working game adapter,
// graded by brightness and gamma, uploaded into the picture texture, and
// drawn into the output with the CRT-style overlays (scanlines, phosphor
// mask) over the same rectangle. Works on frontend_state; main thread only.
#pragma once

struct SDL_Rect;
struct SDL_Texture;

// frame_xrgb from the adapter: its XRGB8888 frame, or its RGB555 frame
// widened to 8 bits a channel.
void fe_fetch_frame();
// Rebuilds gamma_lut when it is dirty, grades frame_xrgb into frame_graded
// and uploads that into picture_texture.
void video_update_texture();
// Draws the picture, darkened when dim is set, into its rectangle inside an
// area of the current viewport that starts at its origin, then the
// overlays, all turned by the rotation setting.
void video_place_picture(int area_width, int area_height, bool dim);
// Brings scanline_texture and mask_texture up to date for a picture
// rectangle; the mask is rebuilt only when the rectangle's size or the mask
// settings changed.
void video_update_overlays(const SDL_Rect& rect);
// Draws a texture holding a picture in the game's own orientation, fitted
// into the box with the display aspect and turned by the rotation setting.
void ui_draw_fitted_texture(SDL_Texture* texture, int x, int y, int w, int h);

// Start-up: frame_xrgb, frame_rgb555 and frame_graded zero-filled for the
// largest picture among the editions (so that an edition switch never
// reallocates them), and picture_texture at the working adapter's size.
// False when memory or the texture cannot be had.
bool video_create_picture();
// An edition switch that changed the picture size: picture_texture made
// again at the new size, the overlays dropped (rebuilt on their next use),
// the grading table marked dirty. False when the texture cannot be made.
bool video_resize_picture();
// A black picture: frame_xrgb cleared and uploaded.
void video_clear_picture();
// Sets picture_texture's scaling from the filter setting (nearest or linear).
void video_apply_filter();
// Shutdown: the picture and overlay textures, then the buffers.
void video_destroy_textures();
void video_free_buffers();
