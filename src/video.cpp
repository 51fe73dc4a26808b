// Video output on SDL2: a frame store of frame_store_width x frame_store_height pixels (an
// interlaced 240-line picture with side borders needs all of it) and a streaming texture of the
// same size; each frame the part that is drawn (the viewport with its borders) goes up.
// The layout is recomputed only when frame_bitmap.changed asks for it (frame_changed_layout),
// and each new layout clears the window before the picture is copied.
// With a GL renderer the presents run on a thread of their own (the presenter), so a present
// that takes long (a software rasteriser on a busy machine) never holds up the console's frames
// and their sound: the main thread hands it a copy of the shown part of the store and goes on.
#include "video.h"

#include "core/video/vdp.h"
#include "frame_pacing.h"
#include "message_box.h"
#include "quit_signals.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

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

// What one present needs of a frame beside its pixels: the viewport as the core left it and the
// settings that place it.
struct video_picture {
    frame_bitmap_record geometry; // the viewport fields; pixels unused
    bool interlaced = false;
    int scale_mode = video_scale_fit;
    int mirror = 0;
    bool layout_due = false;
};

// The presenter's hand-off. The main thread writes a picture into `pending` and counts it in
// `submitted`; the presenter swaps `pending` with `drawing` under the lock, so a picture that
// comes while it presents replaces the one that waited (the newest is shown, none queues up),
// and counts what it presented in `presented`.
struct video_presenter_record {
    std::mutex lock;
    std::condition_variable wake;      // a picture, a vsync change or the stop
    std::condition_variable presented_cv;
    std::vector<std::uint32_t> pending, drawing; // rows frame_store_width pixels apart
    video_picture pending_picture;
    std::uint64_t submitted = 0, taken = 0, presented = 0;
    int vsync_wanted = 0, vsync_set = 0;
    bool size_changed = false; // the window's size changed: the renderer's viewport follows
    bool stop = false;
    bool started = false;    // the presenter made its renderer, or failed to
    bool running = false;    // it owns the renderer and presents
    std::string start_error; // why it made none
    std::thread thread;
};

void video_destroy_renderer()
{
    if (video_texture)
        SDL_DestroyTexture(video_texture);
    if (video_renderer)
        SDL_DestroyRenderer(video_renderer);
    video_texture = nullptr;
    video_renderer = nullptr;
}

constexpr std::int64_t video_present_rest_from_ns = 16000000;
constexpr std::int64_t video_most_rest_ns = 100000000;

bool video_renderer_is_gl()
{
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(video_renderer, &info) == 0 &&
           std::strncmp(info.name, "opengl", 6) == 0;
}

// Never destroyed: an exit() that a library calls on either thread runs the static destructors
// while the other may still wait on the record.
video_presenter_record &video_presenter = *new video_presenter_record;

video_picture video_take_picture()
{
    video_picture picture;
    picture.geometry = frame_bitmap;
    picture.geometry.pixels = nullptr;
    picture.interlaced = vdp_interlace != 0;
    picture.scale_mode = video_scale_mode;
    picture.mirror = video_mirror;
    picture.layout_due = (frame_bitmap.changed & frame_changed_layout) != 0;
    frame_bitmap.changed &= ~frame_changed_layout;
    return picture;
}

void video_compute_layout(const video_picture &picture)
{
    int ww = 0, wh = 0;
    if (SDL_GetRendererOutputSize(video_renderer, &ww, &wh) != 0)
        SDL_GetWindowSize(video_window, &ww, &wh);
    video_layout(ww, wh, picture.geometry, picture.interlaced, picture.scale_mode, video_src_rect,
                 video_dst_rect);
    video_clear_pending = 1;
}

void video_upload(const void *pixels, int pitch)
{
    // Surface and texture share one format, so the store goes up without a conversion; only
    // the part that is drawn goes up (a 400 x 224 picture is under half of the store).
    const SDL_Rect &r = video_src_rect;
    if (r.w <= 0 || r.h <= 0)
        return;
    const auto *first = static_cast<const std::uint8_t *>(pixels) +
                        static_cast<std::ptrdiff_t>(r.y) * pitch + 4 * r.x;
    SDL_UpdateTexture(video_texture, &r, first, pitch);
}

// On the thread that owns the renderer.
void video_draw_picture(const video_picture &picture, const void *pixels, int pitch)
{
    if (picture.layout_due)
        video_compute_layout(picture);
    video_clear_if_needed();
    video_upload(pixels, pitch);
    SDL_RenderCopyEx(video_renderer, video_texture, &video_src_rect, &video_dst_rect, 0.0,
                     nullptr, picture.mirror ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

void video_presenter_loop()
{
    video_presenter_record &p = video_presenter;
    std::unique_lock hold(p.lock);
    for (;;) {
        p.wake.wait(hold, [&] {
            return p.stop || p.submitted != p.taken || p.vsync_wanted != p.vsync_set;
        });
        if (p.stop)
            break;
        if (p.vsync_wanted != p.vsync_set) {
            p.vsync_set = p.vsync_wanted;
            const int on = p.vsync_set;
            hold.unlock();
            SDL_RenderSetVSync(video_renderer, on);
            hold.lock();
            continue;
        }
        std::swap(p.pending, p.drawing);
        video_picture picture = p.pending_picture;
        p.pending_picture.layout_due = false;
        const std::uint64_t number = p.submitted;
        p.taken = number;
        const bool resized = std::exchange(p.size_changed, false);
        hold.unlock();
        if (resized) {
            // The renderer's own follow-up of the size change, held back from the main thread.
            SDL_RenderSetViewport(video_renderer, nullptr);
            picture.layout_due = true;
        }
        const std::int64_t start = pacing_now_ns();
        video_draw_picture(picture, p.drawing.data(), frame_store_width * 4);
        SDL_RenderPresent(video_renderer);
        const std::int64_t took = pacing_now_ns() - start;
        hold.lock();
        p.presented = number;
        p.presented_cv.notify_all();
        // Without vsync a present's time is the machine's work: one that took longer than a
        // frame (a software rasteriser on a busy machine) is followed by a rest as long, so the
        // pictures take at most half of the time and leave the processor to the frames and
        // their sound; the pictures that come meanwhile replace one another.
        if (!p.vsync_set && took > video_present_rest_from_ns && !p.stop)
            p.wake.wait_for(hold, std::chrono::nanoseconds(std::min(took, video_most_rest_ns)),
                            [&] { return p.stop; });
    }
    hold.unlock();
    video_destroy_renderer();
}

// The renderer reacts to a size change by queueing and running commands of its own, on the
// thread that pumps the events: with a presenter, that follow-up waits for the presenter's
// next picture, and the event goes on as a layout request.
int video_filter_size_change(void *, SDL_Event *event)
{
    if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_SIZE_CHANGED)
        return 1;
    {
        std::lock_guard hold(video_presenter.lock);
        video_presenter.size_changed = true;
    }
    frame_bitmap.changed |= frame_changed_layout;
    return 0;
}

int video_fail_after_window(const char *what)
{
    const int status = video_fail(what);
    video_stop();
    return status;
}

// The renderer and its texture, on the thread that is to own them; returns what failed
// (SDL_GetError says why), or nullptr.
const char *video_make_renderer(Uint32 flags)
{
    video_renderer = SDL_CreateRenderer(video_window, -1, flags);
    if (!video_renderer)
        return "renderer";
    SDL_RenderSetVSync(video_renderer, 0);
    video_texture = SDL_CreateTexture(video_renderer, SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, frame_store_width,
                                      frame_store_height);
    if (!video_texture) {
        SDL_DestroyRenderer(video_renderer);
        video_renderer = nullptr;
        return "frame texture";
    }
    // The store's pixels are opaque, so the picture is copied, not blended: the same picture,
    // and a software renderer scales a copy about four times faster than a blend.
    SDL_SetTextureBlendMode(video_texture, SDL_BLENDMODE_NONE);
    return nullptr;
}

// The black store drawn once: a renderer's lazy set-up (a GL driver builds its shaders at the
// first copy, half a second in software) happens here, not in the first paced frame.
void video_warm_up(const void *black, int pitch)
{
    SDL_UpdateTexture(video_texture, nullptr, black, pitch);
    SDL_RenderCopy(video_renderer, video_texture, nullptr, nullptr);
    SDL_RenderPresent(video_renderer);
}

// The presenter's thread. It makes the renderer itself, so the GL context is its own. (It runs
// at the main thread's priority: it holds the display connection's lock in its presents, which
// the main thread's events need too.)
void video_presenter_main()
{
    pthread_setname_np(pthread_self(), "krvx-present");
    video_presenter_record &p = video_presenter;
    const bool failed = video_make_renderer(SDL_RENDERER_ACCELERATED) != nullptr;
    {
        std::lock_guard hold(p.lock);
        // Only a renderer with a context of its own stays: the software renderer draws into
        // the window's surface, which the main thread's events renew.
        if (!failed && !video_renderer_is_gl()) {
            video_destroy_renderer();
            p.start_error.clear();
        } else if (failed) {
            p.start_error = SDL_GetError();
        } else {
            p.running = true;
        }
        p.started = true;
    }
    p.presented_cv.notify_all();
    // The warm-up comes after the start is told, so the main thread opens the sound and starts
    // the console meanwhile; its first pictures wait in the mailbox.
    if (p.running) {
        video_warm_up(p.drawing.data(), frame_store_width * 4); // black, and the presenter's own
        video_presenter_loop();
    }
    // SDL keeps a thread's error text in storage that only its own threads free on their own.
    SDL_TLSCleanup();
}

// Starts the presenter, which makes an accelerated renderer; false when there is none, with
// why (empty: no thread, or a renderer that stays on the main thread).
bool video_start_presenter(std::string &why)
{
    video_presenter_record &p = video_presenter;
    p.pending.assign(static_cast<std::size_t>(frame_store_width) * frame_store_height, 0xFF000000);
    p.drawing = p.pending;
    p.submitted = p.taken = p.presented = 0;
    p.vsync_wanted = p.vsync_set = 0;
    p.size_changed = p.stop = p.started = p.running = false;
    p.start_error.clear();
    sigset_t previous;
    quit_signals_block(previous);
    bool started = false;
    try {
        p.thread = std::thread(video_presenter_main);
        started = true;
    } catch (const std::system_error &) {
        // No thread to be had: the main thread presents.
    }
    quit_signals_restore(previous);
    if (!started)
        return false;
    {
        std::unique_lock hold(p.lock);
        p.presented_cv.wait(hold, [&] { return p.started; });
        why = p.start_error;
    }
    if (!p.running) {
        p.thread.join();
        return false;
    }
    SDL_SetEventFilter(video_filter_size_change, nullptr);
    return true;
}

void video_stop_presenter()
{
    video_presenter_record &p = video_presenter;
    if (!p.running)
        return;
    SDL_SetEventFilter(nullptr, nullptr);
    {
        std::lock_guard hold(p.lock);
        p.stop = true;
    }
    p.wake.notify_all();
    p.thread.join();
    p.running = false;
}

// Copies the shown part of the store for the presenter and wakes it; returns the picture's
// number, or 0 when the presenter was still busy with an earlier one.
std::uint64_t video_hand_on(const video_picture &picture)
{
    video_presenter_record &p = video_presenter;
    const frame_bitmap_size shown = frame_bitmap_shown_size(picture.geometry, picture.interlaced);
    std::uint64_t number;
    bool idle;
    {
        std::lock_guard hold(p.lock);
        idle = p.presented == p.submitted;
        const auto *from = reinterpret_cast<const std::uint8_t *>(frame_bitmap.pixels);
        for (int y = 0; y < shown.h; ++y)
            std::memcpy(&p.pending[static_cast<std::size_t>(y) * frame_store_width],
                        from + static_cast<std::ptrdiff_t>(y) * frame_bitmap.pitch,
                        4 * static_cast<std::size_t>(shown.w));
        // A picture that replaces one not yet taken keeps its layout request.
        const bool due = p.pending_picture.layout_due && p.taken != p.submitted;
        p.pending_picture = picture;
        p.pending_picture.layout_due = picture.layout_due || due;
        number = ++p.submitted;
    }
    p.wake.notify_one();
    return idle ? number : 0;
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

bool video_bus_request_is_futile(const char *address, const char *runtime_dir, const char *path)
{
    if (address && *address)
        return false;
    struct stat st;
    if (runtime_dir && *runtime_dir &&
        stat((std::string(runtime_dir) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        return false;
    // The way a shell searches: an empty entry is the current directory.
    const std::string dirs = std::string(path ? path : "/bin:/usr/bin") + ":/usr/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        const std::string launcher = dir + "/dbus-launch";
        if (stat(launcher.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(launcher.c_str(), X_OK) == 0)
            return false;
        at = end + 1;
    }
    return true;
}

int video_start()
{
    // SDL's video asks for the session bus as it starts. Without one, D-Bus forks a child to look
    // for dbus-launch and waits for it, before any window: where there is none to find, that
    // child is all the wait does, and on a busy machine it took seconds to run. The bus is then
    // named as none, which fails at once; a session that has a bus, or can start one, is left as
    // it is.
    if (video_bus_request_is_futile(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                    std::getenv("XDG_RUNTIME_DIR"), std::getenv("PATH")))
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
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
    // Made for OpenGL where the display has it: SDL would otherwise make the window anew when
    // the GL renderer comes, on the presenter's thread and, on a busy machine, seconds after
    // the window was shown, and what the user or the desktop did with it (the focus, keys on
    // their way) would be lost with it.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    std::string why;
    video_window = SDL_CreateWindow("Loading...", x, y, size.x, size.y, flags | SDL_WINDOW_OPENGL);
    const bool gl_window = video_window != nullptr;
    if (!gl_window) {
        why = SDL_GetError();
        video_window = SDL_CreateWindow("Loading...", x, y, size.x, size.y, flags);
    }
    if (!video_window)
        return video_fail("window");
    video_create_frame_surface();
    if (!video_surface)
        return video_fail_after_window("frame texture");
    if (!gl_window || !video_start_presenter(why)) {
        // No GPU: draw with the software renderer rather than not at all.
        if (!why.empty())
            std::fprintf(stderr, "accelerated renderer: %s; using the software renderer\n",
                         why.c_str());
        if (const char *failed = video_make_renderer(why.empty() ? SDL_RENDERER_ACCELERATED
                                                                 : SDL_RENDERER_SOFTWARE))
            return video_fail_after_window(failed);
        video_warm_up(video_surface->pixels, video_surface->pitch);
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_AddEventWatch(video_on_window_event, video_window);
    return 1;
}

void video_create_frame_surface()
{
    if (video_surface)
        SDL_FreeSurface(video_surface);
    video_surface = SDL_CreateRGBSurfaceWithFormat(0, frame_store_width, frame_store_height, 32,
                                                   SDL_PIXELFORMAT_RGB888);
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

int video_clear_if_needed()
{
    if (!video_clear_pending)
        return 0;
    video_clear_pending = 0;
    SDL_SetRenderDrawColor(video_renderer, 0, 0, 0, 255);
    SDL_RenderClear(video_renderer);
    return 1;
}

int video_draw_frame()
{
    video_draw_picture(video_take_picture(), video_surface->pixels, video_surface->pitch);
    return 1;
}

int video_present()
{
    SDL_RenderPresent(video_renderer);
    return 1;
}

std::int64_t video_show_frame(std::int64_t wait_until_ns)
{
    if (!video_presenter.running) {
        video_draw_frame();
        video_present();
        return pacing_now_ns();
    }
    // A presenter still busy with an earlier picture presents slower than the retraces come:
    // the loop does not wait for it (the pacing then finds that the presentation does not pace
    // the frames).
    const std::uint64_t number = video_hand_on(video_take_picture());
    video_presenter_record &p = video_presenter;
    std::unique_lock hold(p.lock);
    for (std::int64_t now = pacing_now_ns(); p.presented < number && now < wait_until_ns;
         now = pacing_now_ns())
        p.presented_cv.wait_for(hold, std::chrono::nanoseconds(wait_until_ns - now));
    return pacing_now_ns();
}

int video_stop()
{
    video_stop_presenter();
    if (video_window)
        SDL_DelEventWatch(video_on_window_event, video_window);
    video_destroy_renderer();
    if (video_surface)
        SDL_FreeSurface(video_surface);
    if (video_window)
        SDL_DestroyWindow(video_window);
    video_surface = nullptr;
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
    if (video_presenter.running) {
        {
            std::lock_guard hold(video_presenter.lock);
            video_presenter.vsync_wanted = on;
        }
        video_presenter.wake.notify_one();
    } else if (video_renderer) {
        SDL_RenderSetVSync(video_renderer, on);
    }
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
