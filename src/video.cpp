// Video output on SDL2: a frame store of frame_store_width x frame_store_height pixels (an
// interlaced 240-line picture with side borders needs all of it) and a streaming texture of the
// same size; each frame the part that is drawn (the viewport with its borders) goes up.
// The layout is recomputed only when frame_bitmap.changed asks for it (frame_changed_layout),
// and each new layout clears the window once, before the next frame's copy.
#include "video.h"

#include "core/video/vdp.h"
#include "message_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

SDL_Window *video_window = nullptr;
SDL_Renderer *video_renderer = nullptr;
SDL_Surface *video_surface = nullptr;
SDL_Texture *video_texture = nullptr;
SDL_Rect video_src_rect{};
SDL_Rect video_dst_rect{};
int video_scale_mode = video_scale_fit;
int video_mirror = 0;
int video_clear_pending = 0;
int video_fullscreen = 0;
void (*video_on_window_changed)() = nullptr;

namespace {

constexpr const char *video_error_text = "SDL Video initialization failed.";

int video_fail(const char *what)
{
    std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
    message_box_ok("Error", video_error_text, message_icon::error);
    return 0;
}

// With no display reachable, SDL falls back to drivers that draw nowhere: the player would run
// unseen, with no way to quit but a signal. Those run only when asked for by name.
bool video_driver_unseen()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
        return false;
    const char *asked = SDL_getenv("SDL_VIDEODRIVER");
    return !asked || std::strstr(asked, driver) == nullptr;
}

} // namespace

void video_layout(int ww, int wh, const frame_bitmap_record &picture, bool interlaced, int mode,
                  SDL_Rect &src, SDL_Rect &dst)
{
    const frame_bitmap_size shown = frame_bitmap_shown_size(picture, interlaced);
    src = SDL_Rect{0, 0, shown.w, shown.h};

    // Stretching, and a picture with no size to keep the aspect of, fill the window.
    if (mode == video_scale_stretch || picture.view_h <= 0 || picture.view_w <= 0) {
        dst = SDL_Rect{0, 0, ww, wh};
        return;
    }
    // An interlaced picture is the same screen with twice the lines: its aspect and its
    // whole multiples are a field's, so a game that turns interlace on keeps its size.
    const double aspect = static_cast<double>(picture.view_w) / picture.view_h;
    const int rows = picture.view_h;
    int w = static_cast<int>(wh * aspect);
    int h = wh;
    if (w > ww) {
        w = ww;
        h = static_cast<int>(ww / aspect);
    }
    // Whole multiples of the picture's rows; a window lower than the picture keeps the fit.
    if (mode == video_scale_integer && h >= rows) {
        h = rows * (h / rows);
        w = static_cast<int>(aspect * h);
    }
    dst.x = static_cast<int>(ww * 0.5 - w * 0.5);
    dst.y = static_cast<int>(wh * 0.5 - h * 0.5);
    dst.w = w;
    dst.h = h;
}

SDL_Point video_window_size(int usable_w, int usable_h)
{
    constexpr int w = 1200, h = 672;
    if (usable_w <= 0 || usable_h <= 0 || (usable_w >= w && usable_h >= h))
        return SDL_Point{w, h};
    // The side that binds first sets the size; the other follows in the shape, rounded down.
    if (static_cast<long long>(usable_w) * h <= static_cast<long long>(usable_h) * w)
        return SDL_Point{usable_w, static_cast<int>(static_cast<long long>(usable_w) * h / w)};
    return SDL_Point{static_cast<int>(static_cast<long long>(usable_h) * w / h), usable_h};
}

void video_title_from_header(const char *name, int size, char *out, int out_size)
{
    int n = 0;
    for (int i = 0; i < size && name[i] != '\0' && n < out_size - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7F && !(c == ' ' && (n == 0 || out[n - 1] == ' ')))
            out[n++] = static_cast<char>(c);
    }
    while (n > 0 && out[n - 1] == ' ')
        --n;
    if (out_size > 0)
        out[n] = '\0';
}

int video_start()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return video_fail("SDL video");
    if (video_driver_unseen()) {
        SDL_SetError("no display to open a window on (the %s driver draws nowhere)",
                     SDL_GetCurrentVideoDriver());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return video_fail("SDL video");
    }
    // A window larger than the display would open cut off on both sides, its title bar out of
    // reach: it opens within the display's usable area (without panels and docks), centred.
    SDL_Point size = video_window_size(0, 0);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect area;
    if (SDL_GetDisplayUsableBounds(0, &area) == 0) {
        size = video_window_size(area.w, area.h);
        x = area.x + (area.w - size.x) / 2;
        y = area.y + (area.h - size.y) / 2;
    }
    video_window = SDL_CreateWindow("Loading...", x, y, size.x, size.y,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!video_window)
        return video_fail("window");
    video_renderer = SDL_CreateRenderer(video_window, -1, SDL_RENDERER_ACCELERATED);
    if (!video_renderer) {
        // No GPU: draw with the software renderer rather than not at all.
        std::fprintf(stderr, "accelerated renderer: %s; using the software renderer\n",
                     SDL_GetError());
        video_renderer = SDL_CreateRenderer(video_window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!video_renderer) {
        SDL_DestroyWindow(video_window);
        video_window = nullptr;
        return video_fail("renderer");
    }
    SDL_RenderSetVSync(video_renderer, 0);
    video_create_frame_surface();
    if (!video_surface || !video_texture) {
        video_stop();
        return video_fail("frame texture");
    }
    // The black store drawn once: a renderer's lazy set-up (a GL driver builds its shaders at
    // the first copy, half a second in software) happens here, not in the first paced frame.
    SDL_UpdateTexture(video_texture, nullptr, video_surface->pixels, video_surface->pitch);
    SDL_RenderCopy(video_renderer, video_texture, nullptr, nullptr);
    SDL_RenderPresent(video_renderer);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_AddEventWatch(video_on_window_event, video_window);
    return 1;
}

void video_create_frame_surface()
{
    if (video_texture)
        SDL_DestroyTexture(video_texture);
    if (video_surface)
        SDL_FreeSurface(video_surface);
    video_surface = SDL_CreateRGBSurfaceWithFormat(0, frame_store_width, frame_store_height, 32,
                                                   SDL_PIXELFORMAT_RGB888);
    video_texture = SDL_CreateTexture(video_renderer, SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, frame_store_width,
                                      frame_store_height);
    // The store's pixels are opaque, so the picture is copied, not blended: the same picture,
    // and a software renderer scales a copy about four times faster than a blend.
    if (video_texture)
        SDL_SetTextureBlendMode(video_texture, SDL_BLENDMODE_NONE);
    if (!video_surface) {
        frame_bitmap.pixels = nullptr;
        return;
    }
    SDL_FillRect(video_surface, nullptr, 0xFF000000);
    frame_bitmap.pixels = static_cast<std::uint32_t *>(video_surface->pixels);
    frame_bitmap.width = frame_store_width;
    frame_bitmap.height = frame_store_height;
    frame_bitmap.pitch = video_surface->pitch;
}

void video_compute_layout()
{
    frame_bitmap.changed &= ~frame_changed_layout;
    int ww = 0, wh = 0;
    if (SDL_GetRendererOutputSize(video_renderer, &ww, &wh) != 0)
        SDL_GetWindowSize(video_window, &ww, &wh);
    video_layout(ww, wh, frame_bitmap, vdp_interlace != 0, video_scale_mode, video_src_rect,
                 video_dst_rect);
    video_clear_pending = 1;
}

int video_clear_if_needed()
{
    if (!video_clear_pending)
        return 0;
    video_clear_pending = 0;
    SDL_SetRenderDrawColor(video_renderer, 0, 0, 0, 255);
    SDL_RenderClear(video_renderer);
    return 1;
}

void video_upload_frame()
{
    // Surface and texture share one format, so the store goes up without a conversion; only
    // the part that is drawn goes up (a 400 x 224 picture is under half of the store).
    const SDL_Rect &r = video_src_rect;
    if (r.w <= 0 || r.h <= 0)
        return;
    const auto *first = static_cast<const std::uint8_t *>(video_surface->pixels) +
                        static_cast<std::ptrdiff_t>(r.y) * video_surface->pitch + 4 * r.x;
    SDL_UpdateTexture(video_texture, &r, first, video_surface->pitch);
}

int video_draw_frame()
{
    if (frame_bitmap.changed & frame_changed_layout)
        video_compute_layout();
    video_upload_frame();
    SDL_RenderCopyEx(video_renderer, video_texture, &video_src_rect, &video_dst_rect, 0.0,
                     nullptr, video_mirror ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    return 1;
}

int video_present()
{
    SDL_RenderPresent(video_renderer);
    return 1;
}

int video_stop()
{
    if (video_window)
        SDL_DelEventWatch(video_on_window_event, video_window);
    if (video_texture)
        SDL_DestroyTexture(video_texture);
    if (video_surface)
        SDL_FreeSurface(video_surface);
    if (video_renderer)
        SDL_DestroyRenderer(video_renderer);
    if (video_window)
        SDL_DestroyWindow(video_window);
    video_texture = nullptr;
    video_surface = nullptr;
    video_renderer = nullptr;
    video_window = nullptr;
    frame_bitmap.pixels = nullptr;
    SDL_Quit();
    return 1;
}

int video_toggle_fullscreen()
{
    // With no window manager to carry the request out, X leaves the window as it is while SDL
    // takes the screen's size for it, and keeps that size on the way back: the picture would be
    // laid out for a screen the window does not cover.
    if (!video_fullscreen && !video_fullscreen_is_carried_out(video_window)) {
        std::fputs("no window manager to make the window fullscreen; it keeps its size\n", stderr);
        return 1;
    }
    video_fullscreen = !video_fullscreen;
    SDL_SetWindowFullscreen(video_window, video_fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    frame_bitmap.changed |= frame_changed_layout;
    return 1;
}

int video_set_title(const char *text)
{
    SDL_SetWindowTitle(video_window, text);
    return 1;
}

int video_set_vsync_hint(int on)
{
    SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, on ? "1" : "0", SDL_HINT_OVERRIDE);
    if (video_renderer)
        SDL_RenderSetVSync(video_renderer, on);
    return on;
}

int video_display_refresh_rate()
{
    const int display = SDL_GetWindowDisplayIndex(video_window);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0 || mode.refresh_rate == 0)
        return 60;
    return mode.refresh_rate;
}

int video_window_visible()
{
    return (SDL_GetWindowFlags(video_window) & SDL_WINDOW_MINIMIZED) ? 0 : 1;
}

int video_on_window_event(void *, SDL_Event *event)
{
    if (event->type != SDL_WINDOWEVENT)
        return 1;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Comes alone for a size the program sets, not the user.
        frame_bitmap.changed |= frame_changed_layout;
        break;
    case SDL_WINDOWEVENT_RESIZED:
        frame_bitmap.changed |= frame_changed_layout;
        [[fallthrough]];
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        if (video_on_window_changed)
            video_on_window_changed();
        break;
    default:
        break;
    }
    return 1;
}
