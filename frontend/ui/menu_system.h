// The menu machinery: the stack of screen ids, the pass's navigation input,
// the UI scale and accent colour, the widgets every screen lays out (page
// header, list items, footer), the word wrapper, and the notices any part
// of the frontend gives the user (toast, message box, yes/no confirmation).
// Menus are drawn immediately: each frame the top screen's drawing function
// lays out its widgets, reads the input and acts. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/base/menu_types.h"
#include "platform/message_text.h"

// The screen on top (0 when the stack is empty).
int32_t menu_top();

// The stack's operations; each restarts the header's fade and makes the
// highlight jump. A full stack ignores a push, an empty one a pop.
void menu_push(int32_t id);
void menu_pop();
// Shows the menu with the screen alone: the game's inputs released, the
// audio cleared and paused; the slot screens read their slots again.
void menu_open(int32_t id);

// The UI scale for an output size, in percent: n units are n * scale / 100
// pixels, each term converted on its own.
int32_t ui_scale_for(int32_t width, int32_t height);
int32_t ui_units(int32_t n);

// The accent colour word (alpha 0xFF) of the accent setting, or of the
// profile's accent name under "Per profile".
uint32_t ui_accent_colour();
inline constexpr int ACCENT_CHOICE_COUNT = 7;
extern const char* const accent_names[ACCENT_CHOICE_COUNT];
// The colour word of a row of the accent table (Azure outside 0 to 5), and
// the row whose name equals the text exactly (Azure when none does).
uint32_t ui_accent_row(int32_t accent);
int32_t ui_accent_named(const char* name);

// Widgets, in this order each frame: one header, the items, one footer.
// A subtitle wider than the room left of the right margin takes a second
// line, broken at a blank (the list moves down below it), and only a text
// longer than two lines loses its last words; a path is shortened at its
// start instead (its end says the most).
enum class subtitle_kind { text, path };
void menu_page_header(const char* title, const char* subtitle, subtitle_kind kind = subtitle_kind::text);
// Called after the header by a screen that draws nothing beside its list: a
// row whose value does not fit the list's width may widen up to the page's
// right margin (the scroll bar stands right of the widest row).
void menu_list_alone();
// 1 when the item was activated this frame. delta, when given, gets -1 for
// left, +1 for right, else 0. value and description may be null.
int32_t menu_item_enabled(const char* label, const char* value, int32_t enabled, int32_t* delta,
                          const char* description);
int32_t menu_item_value(const char* label, const char* value, int32_t* delta, const char* description);
// An item whose value is a path: too wide, it is shortened at its start, so
// that its end (the folder or file's own name) stays.
int32_t menu_item_path(const char* label, const char* path, int32_t enabled, const char* description);
// Called, when set, with every item laid out (visible or not); tests read
// the screens through it.
extern void (*menu_item_watch)(const char* label, const char* value, int32_t enabled);
// Moves the cursor and scroll, draws the scroll bar, footer line, key hint
// and the selected item's description. A description too wide for its room
// at its smallest size: a path is shortened at its start, behind "...", so
// that its end stays; any other text takes a second line. Where the key hint
// leaves it too little room beside it (a narrow window), it stands on lines
// of its own above the hint, and the header keeps the list clear of them.
void menu_footer();
// A panel beside the list (a preview, a detail card) leaves every row's
// label and value whole only where it stands right of the rows: true, and
// the panel recorded for the frame, when x (its left edge, frame included)
// does; a screen leaves the panel out otherwise.
bool menu_side_panel(int32_t x, int32_t y, int32_t w, int32_t h);

// Draws text broken into lines no wider than width (at a blank, "/" or "\",
// else anywhere) and returns the y below the last line.
int32_t ui_word_wrap(const char* text, int32_t x, int32_t y, int32_t width, int32_t size, int32_t line_step,
                     uint32_t colour, int32_t align);

// The next line of text for ui_word_wrap's rule: up to the next line feed
// and at most max_bytes (below 256), ended before the last blank, "/" or
// "\" (else shortened by bytes) until it fits width; at least one byte of a
// non-empty line. Copies it, terminated, into line and returns its length.
int32_t ui_wrap_line(const char* text, int32_t max_bytes, int32_t width, int32_t size, char* line);

// An item's label fitted to a width: its size (pixels, from *size) drops
// to 17 units, then it is cut by bytes, keeping "..." while longer than three
// bytes, down to its first byte (a text of at most 511 bytes).
void menu_fit_label(char* label, int32_t width, int32_t* size);

// Shortening a text in place to a width: a value loses bytes before a
// trailing "..." (down to its first byte and "..."); a path keeps its end
// behind a leading "..." (cut at capacity; a text of at most 509 bytes).
// A text that fits, and a value of 4 bytes or fewer, stay as they are.
void ui_shorten_end(char* text, int32_t width, int32_t size);
void ui_shorten_path(char* text, size_t capacity, int32_t width, int32_t size);
// A notice that names a path keeps its start (what happened) and its end
// (the file): bytes from the middle give way to "...", never splitting a
// UTF-8 character (cut at capacity; a text of at most 508 bytes).
void ui_shorten_middle(char* text, size_t capacity, int32_t width, int32_t size);

// The notices below take outside text in their arguments, never in the
// format. A path among them, marked with message_path (platform/log.h), is
// written escaped and gives way in its middle, its start and its last part
// kept, so that the notice fits its text whole; the log line has the path
// whole (as far as a log line holds it). Control characters in the toast,
// the question and the log line are written escaped.

// A two-second notice at the bottom of the screen (159 bytes), also logged.
void ui_toast(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same notice for one that was logged when it happened (start-up's
// notices, shown once the window is up).
void ui_toast_logged(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A notice that must be seen, such as a movie's end, which the step that
// ends it (a state load, another movie) follows with a notice of its own: a
// toast given while it is still shown takes the screen, and this one comes
// back after that one, for its full two seconds.
void ui_toast_lasting(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Shows the toast that waits behind the one shown once that one's time is
// up. Called as each frame is drawn.
void ui_toast_advance();
// A notice's text fitted to its box on screen: the path it names (at
// path_at, of path_length bytes; none when path_at is -1) gives way in its
// middle as far as fits needs; a text that would not fit even with nothing
// left of the path stays as it is.
inline constexpr size_t NOTICE_FIT_MAX = 704;  // the longest notice, terminator included
void ui_fit_notice_by(char* text, size_t capacity, int32_t path_at, int32_t path_length,
                      bool (*fits)(const char* text, const void* context), const void* context);
// The toast's text fitted to a width: its path first, then the text as
// ui_shorten_middle shortens it (a text of at most 508 bytes).
void ui_fit_notice(char* text, size_t capacity, int32_t path_at, int32_t path_length, int32_t width, int32_t size);
// The lines ui_word_wrap draws of text.
int32_t ui_wrapped_lines(const char* text, int32_t width, int32_t size);
// The toast of a file the frontend keeps writing (settings, NVRAM) when a
// write fails: "<what> not saved: <the cause's text>", once for each cause in
// a row (the same cause again is only logged by the caller). *shown holds
// the cause last told; a cause of 0 (the write succeeded) clears it.
void ui_toast_failure_once(int32_t* shown, int cause, const char* what);
// The toast for the last settings.ini write, by ui_toast_failure_once
// (settings/ keeps the outcome, having no toast of its own), and once the
// notice that settings.ini could not be read and is not written this run.
// Called as each frame is drawn.
void ui_tell_settings_write();
// The message box over the picture (699 bytes; the format's line breaks
// stand), also logged as "%s: %s".
void ui_error_box(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Actions a confirmation carries out when answered Yes; the value travels
// with the question.
inline constexpr int32_t CONFIRM_PLAY_MOVIE = 0;  // value CONFIRM_PLAY_MOVIE_VALUE
inline constexpr int32_t CONFIRM_EXIT = 1;
inline constexpr int32_t CONFIRM_MAIN_MENU = 2;
inline constexpr int32_t CONFIRM_RESTART = 3;
inline constexpr int32_t CONFIRM_LOAD_SLOT = 4;       // value: the slot
inline constexpr int32_t CONFIRM_OVERWRITE_SLOT = 5;  // value: the slot
inline constexpr int32_t CONFIRM_NEW_GAME = 6;
inline constexpr int32_t CONFIRM_RESET_SETTINGS = 7;
inline constexpr int32_t CONFIRM_DEFAULT_CONTROLS = 8;
inline constexpr int32_t CONFIRM_DELETE_SLOT = 9;      // value: the slot
inline constexpr int32_t CONFIRM_SWITCH_ROM = 10;      // ends the game, loads fe.pending_rom_path
inline constexpr int32_t CONFIRM_SWITCH_EDITION = 11;  // value: the edition index
inline constexpr int32_t CONFIRM_LEAVE_UNSAVED = 12;   // value: the request (1, 2, 10, 11) whose autosave failed
inline constexpr int32_t CONFIRM_PLAY_MOVIE_VALUE = 99;

// A yes/no question (255 bytes), opened on "No"; the action is carried out when it is
// answered Yes. It leaves menu_active alone.
void ui_confirm_open(int32_t action, int32_t value, const char* format, ...) __attribute__((format(printf, 3, 4)));
