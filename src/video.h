// Video output: the SDL window and renderer, the frame store the core renders into, the
// placement of the picture in the window (fit, whole multiples, stretch), the mirrored
// presentation, fullscreen, the title and vertical sync. Called from the main thread only; with
// a GL renderer the renderer itself belongs to the presenter's thread once video_start returns.
#pragma once

#include "core/frame_bitmap.h"

#include <cstdint>

#include <SDL.h>

enum : int { video_scale_fit = 0, video_scale_integer = 1, video_scale_stretch = 2 };

extern SDL_Window *video_window;
extern SDL_Renderer *video_renderer;
extern SDL_Surface *video_surface;
extern SDL_Texture *video_texture;
extern SDL_Rect video_src_rect;
extern SDL_Rect video_dst_rect;
extern int video_scale_mode; // written by the game hacks
extern int video_mirror;     // non-zero: drawn flipped left to right; also swaps the pad's LEFT/RIGHT
extern int video_clear_pending;
extern int video_fullscreen;

// Returns 1 with a window; 0 when none could be made (the "Error" box has been shown).
// A machine without an accelerated renderer gets the software renderer.
int video_start();
void video_create_frame_surface();
// Drawing on the thread that owns the renderer: the frame store's picture (with a layout when
// frame_changed_layout asks, which clears the window once), and its present. Without a presenter
// that is the main thread.
int video_clear_if_needed();
int video_draw_frame();
int video_present();
// Shows the frame in the store: draws and presents it, or, with a presenter, hands it a copy and
// waits for that picture's present until wait_until_ns at the most (pacing_now_ns's clock; a
// time already passed does not wait). Returns the monotonic time when it came back.
std::int64_t video_show_frame(std::int64_t wait_until_ns);
int video_stop();
// Desktop fullscreen and back; a display whose window manager cannot carry fullscreen out (or
// that has none) keeps the window as it is, with a line on standard error.
int video_toggle_fullscreen();
// False on an X display with no window manager that offers fullscreen.
bool video_fullscreen_is_carried_out(SDL_Window *window);
int video_set_title(const char *text);
// Asks the renderer to wait for the retrace (on != 0) or not; called when app_use_vsync is
// decided and when the pacing leaves vsync.
int video_set_vsync_hint(int on);
int video_display_refresh_rate();
int video_window_visible();
int video_on_window_event(void *user_data, SDL_Event *event);

// The placement rule alone: source and destination rectangles for a ww x wh window showing
// the viewport of picture, interlaced or not, in the given scaling mode.
void video_layout(int ww, int wh, const frame_bitmap_record &picture, bool interlaced, int mode,
                  SDL_Rect &src, SDL_Rect &dst);

// The window's first size on a display whose usable area is usable_w x usable_h: 1200 x 672
// where that fits, else the largest size of its shape that does (an area of no size keeps
// 1200 x 672).
SDL_Point video_window_size(int usable_w, int usable_h);

// True when asking for the D-Bus session bus can only fail, and only after a child process: no
// bus address set (address empty or null), no "bus" socket in runtime_dir, and no dbus-launch to
// start one, neither on path (a PATH value; null takes the default search path) nor in /usr/bin.
bool video_bus_request_is_futile(const char *address, const char *runtime_dir, const char *path);

// Keeps the printable ASCII of a header name (at most size bytes, stops at NUL), trims the
// spaces at both ends and writes the result with its NUL to out (out_size bytes of room).
void video_title_from_header(const char *name, int size, char *out, int out_size);

// Called when the window moves to another place or size, so the pacing is measured again.
extern void (*video_on_window_changed)();
