#include "video.h"

#include "config.h"
#include "core/video/vdp.h"
#include "frontend_fixtures.h"
#include "host_input.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

frame_bitmap_record picture(int view_x, int view_y, int view_w, int view_h)
{
    frame_bitmap_record p;
    p.width = frame_store_width;
    p.height = frame_store_height;
    p.pitch = frame_store_width * 4;
    p.view_x = view_x;
    p.view_y = view_y;
    p.view_w = view_w;
    p.view_h = view_h;
    return p;
}

struct layout_case {
    const char *name;
    int ww, wh;
    frame_bitmap_record picture;
    bool interlaced;
    int mode;
    SDL_Rect src, dst;
};

void PrintTo(const layout_case &c, std::ostream *os) { *os << c.name; }

class Layout : public testing::TestWithParam<layout_case> {};

TEST_P(Layout, PlacesThePicture)
{
    const layout_case &c = GetParam();
    SDL_Rect src{-1, -1, -1, -1}, dst{-1, -1, -1, -1};
    video_layout(c.ww, c.wh, c.picture, c.interlaced, c.mode, src, dst);
    EXPECT_EQ((std::array{src.x, src.y, src.w, src.h}),
              (std::array{c.src.x, c.src.y, c.src.w, c.src.h}));
    EXPECT_EQ((std::array{dst.x, dst.y, dst.w, dst.h}),
              (std::array{c.dst.x, c.dst.y, c.dst.w, c.dst.h}));
}

const layout_case layout_cases[] = {
    // Fit: 400/224 = 1.7857; trunc(672 x aspect) = 1,200 fills the window exactly.
    {"FitFillsA1200x672Window", 1200, 672, picture(0, 0, 400, 224), false, video_scale_fit,
     {0, 0, 400, 224}, {0, 0, 1200, 672}},
    {"FitLetterboxesATallWindow", 800, 800, picture(0, 0, 400, 224), false, video_scale_fit,
     {0, 0, 400, 224}, {0, 176, 800, 448}},
    {"FitPillarboxesAWideWindow", 1600, 448, picture(0, 0, 400, 224), false, video_scale_fit,
     {0, 0, 400, 224}, {400, 0, 800, 448}},
    {"BordersAreDrawnButLeaveTheAspect", 1200, 672, picture(14, 8, 400, 224), false,
     video_scale_fit, {0, 0, 428, 240}, {0, 0, 1200, 672}},
    {"IntegerTakesWholeMultiples", 1200, 672, picture(0, 0, 400, 224), false,
     video_scale_integer, {0, 0, 400, 224}, {0, 0, 1200, 672}},
    {"IntegerCentresTheMultiple", 1200, 600, picture(0, 0, 400, 224), false,
     video_scale_integer, {0, 0, 400, 224}, {200, 76, 800, 448}},
    // A window lower than one picture height keeps the fit instead of a zero-sized picture.
    {"IntegerInASmallWindowFallsBackToFit", 400, 200, picture(0, 0, 400, 224), false,
     video_scale_integer, {0, 0, 400, 224}, {21, 0, 357, 200}},
    {"StretchFillsTheWindow", 1000, 300, picture(0, 0, 320, 224), false, video_scale_stretch,
     {0, 0, 320, 224}, {0, 0, 1000, 300}},
    {"UnknownModeFits", 1600, 448, picture(0, 0, 400, 224), false, 7, {0, 0, 400, 224},
     {400, 0, 800, 448}},
    // An interlaced picture is the same screen with twice the rows: the source has both
    // fields, the aspect and the whole multiples are one field's (400 x 224), so the picture
    // keeps the size a non-interlaced one has in the same window.
    {"InterlacedFitFillsA1200x672Window", 1200, 672, picture(0, 0, 400, 224), true,
     video_scale_fit, {0, 0, 400, 448}, {0, 0, 1200, 672}},
    {"InterlacedIntegerTakesWholeMultiplesOfAField", 1200, 672, picture(0, 0, 400, 224), true,
     video_scale_integer, {0, 0, 400, 448}, {0, 0, 1200, 672}},
    {"InterlacedIntegerCentresAsANonInterlacedPicture", 1300, 700, picture(0, 0, 400, 224), true,
     video_scale_integer, {0, 0, 400, 448}, {50, 14, 1200, 672}},
    {"InterlacedStretchFillsTheWindow", 1000, 300, picture(0, 0, 400, 224), true,
     video_scale_stretch, {0, 0, 400, 448}, {0, 0, 1000, 300}},
    // The renderer doubles the border rows too: 2 x (224 + 2 x 8).
    {"InterlaceDoublesTheRowsAndBorders", 1200, 896, picture(0, 8, 400, 224), true,
     video_scale_integer, {0, 0, 400, 480}, {0, 112, 1200, 672}},
    {"InterlacedStoreIsFullyUsed", 856, 960, picture(14, 0, 400, 240), true, video_scale_fit,
     {0, 0, 428, 480}, {0, 223, 856, 513}},
    // No picture yet (the core has not set a viewport): fill the window, divide by nothing.
    {"ZeroHeightViewportFillsTheWindow", 640, 480, picture(0, 0, 400, 0), false,
     video_scale_integer, {0, 0, 400, 0}, {0, 0, 640, 480}},
    {"ZeroViewportFillsTheWindow", 640, 480, picture(0, 0, 0, 0), false, video_scale_fit,
     {0, 0, 0, 0}, {0, 0, 640, 480}},
    {"SourceIsClippedToTheStore", 640, 480, picture(40, 200, 400, 240), false, video_scale_fit,
     {0, 0, 428, 480}, {0, 48, 640, 384}},
};

INSTANTIATE_TEST_SUITE_P(Video, Layout, testing::ValuesIn(layout_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Video, TitleKeepsPrintableAsciiOfTheHeaderName)
{
    const struct {
        const char *name;
        int size;
        const char *title;
    } cases[] = {
        {"SONIC THE             HEDGEHOG                  ", 50, "SONIC THE HEDGEHOG"},
        {"GAME\x01\x1b[2J\xff\x80 NAME", 50, "GAME[2J NAME"},
        {"ABCDEFGH", 4, "ABCD"},
        {"", 50, ""},
        {"    ", 50, ""},
    };
    for (const auto &c : cases) {
        char out[51];
        video_title_from_header(c.name, c.size, out, sizeof out);
        EXPECT_STREQ(out, c.title) << c.name;
    }
}

TEST(Video, WindowOpensAt1200x672OrTheLargestSizeOfThatShapeTheDisplayTakes)
{
    const struct {
        int usable_w, usable_h, w, h;
    } cases[] = {
        {1920, 1080, 1200, 672}, {1200, 672, 1200, 672}, // room enough
        {1024, 768, 1024, 573},  {1280, 600, 1071, 600}, // the width binds, the height
        {1199, 1000, 1199, 671}, {800, 448, 800, 448},   {25, 14, 25, 14},
        {0, 0, 1200, 672}, // no usable area known
    };
    for (const auto &c : cases) {
        const SDL_Point size = video_window_size(c.usable_w, c.usable_h);
        EXPECT_EQ(size.x, c.w) << c.usable_w << " x " << c.usable_h;
        EXPECT_EQ(size.y, c.h) << c.usable_w << " x " << c.usable_h;
    }
}

TEST(Video, AsksNoBusWhereNoneIsSetOrCanBeStarted)
{
    if (access("/usr/bin/dbus-launch", X_OK) == 0)
        GTEST_SKIP() << "this machine can start a session bus";
    temp_folder folder("bus");
    const std::string runtime = folder.file("runtime"), tools = folder.file("tools"),
                      idle = folder.file("idle");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tools.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(idle.c_str(), 0700), 0);
    // A launcher that can run, one that cannot, and a "bus" that is a plain file.
    std::fclose(std::fopen((tools + "/dbus-launch").c_str(), "w"));
    ASSERT_EQ(chmod((tools + "/dbus-launch").c_str(), 0755), 0);
    std::fclose(std::fopen((idle + "/dbus-launch").c_str(), "w"));
    std::fclose(std::fopen((idle + "/bus").c_str(), "w"));
    const std::string path_with = "/nowhere:" + tools, path_without = "/nowhere:" + idle;
    EXPECT_FALSE(video_bus_request_is_futile("unix:path=/run/bus", nullptr, path_without.c_str()));
    EXPECT_FALSE(video_bus_request_is_futile(nullptr, nullptr, path_with.c_str()));
    EXPECT_FALSE(video_bus_request_is_futile("", idle.c_str(), path_with.c_str()));
    EXPECT_TRUE(video_bus_request_is_futile(nullptr, idle.c_str(), path_without.c_str()));
    EXPECT_TRUE(video_bus_request_is_futile("", nullptr, nullptr));

    // The session's own bus socket, which D-Bus takes without an address.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    const std::string bus = runtime + "/bus";
    ASSERT_LT(bus.size(), sizeof at.sun_path);
    std::memcpy(at.sun_path, bus.c_str(), bus.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    EXPECT_FALSE(video_bus_request_is_futile(nullptr, runtime.c_str(), path_without.c_str()));
    close(fd);
}

TEST(VideoStart, NamesNoBusOnlyWhereNoneCanBeHad)
{
    if (access("/usr/bin/dbus-launch", X_OK) == 0)
        GTEST_SKIP() << "this machine can start a session bus";
    temp_folder folder("nobus");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    setenv("PATH", folder.path().c_str(), 1);
    for (const char *set : {"", "unix:path=/nowhere/bus"}) {
        setenv("DBUS_SESSION_BUS_ADDRESS", set, 1);
        ASSERT_EQ(video_start(), 1) << SDL_GetError();
        EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), *set ? set : "disabled:");
        video_stop();
    }
}

// The real window on SDL's dummy video driver, which offers no accelerated renderer.
class VideoWindow : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        frame_bitmap = frame_bitmap_record{};
        ASSERT_EQ(video_start(), 1) << SDL_GetError();
        SDL_GetWindowPosition(video_window, &opened.x, &opened.y);
        SDL_GetWindowSize(video_window, &opened.w, &opened.h);
        // The layouts below are those of the window's size on a display that takes it.
        SDL_SetWindowSize(video_window, 1200, 672);
    }
    SDL_Rect opened{};
    void TearDown() override { video_stop(); }

    static SDL_Event resize_event(Uint8 kind)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = kind;
        return e;
    }
};

TEST_F(VideoWindow, StartsOnTheSoftwareRendererWithTheWholeStore)
{
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(video_renderer, &info), 0);
    EXPECT_TRUE(info.flags & SDL_RENDERER_SOFTWARE);
    ASSERT_NE(frame_bitmap.pixels, nullptr);
    EXPECT_EQ(frame_bitmap.width, frame_store_width);
    EXPECT_EQ(frame_bitmap.height, frame_store_height);
    EXPECT_GE(frame_bitmap.pitch, frame_store_width * 4);
    int w = 0, h = 0;
    SDL_QueryTexture(video_texture, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, frame_store_width);
    EXPECT_EQ(h, frame_store_height);
    // The last row of the store is writable.
    frame_bitmap.pixels[(frame_store_height - 1) * frame_bitmap.pitch / 4 + frame_store_width - 1] =
        0xFFFFFFFF;
    EXPECT_EQ(video_display_refresh_rate() > 0, true);
    EXPECT_EQ(video_window_visible(), 1);
}

// The dummy driver's display is 1,024 x 768, too narrow for 1,200 x 672: the window opens at
// 1,024 x trunc(1,024 x 672 / 1,200) = 573, centred at y = trunc((768 - 573) / 2) = 97.
TEST_F(VideoWindow, OpensWithinADisplaySmallerThanItsSize)
{
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    ASSERT_EQ((std::array{usable.x, usable.y, usable.w, usable.h}), (std::array{0, 0, 1024, 768}));
    EXPECT_EQ((std::array{opened.x, opened.y, opened.w, opened.h}), (std::array{0, 97, 1024, 573}));
}

TEST_F(VideoWindow, ChangedBitsFollowTheirOwners)
{
    // A resize asks for a layout and keeps the core's pending viewport bit.
    frame_bitmap.changed = 2;
    SDL_Event resized = resize_event(SDL_WINDOWEVENT_RESIZED);
    EXPECT_EQ(video_on_window_event(nullptr, &resized), 1);
    EXPECT_EQ(frame_bitmap.changed, 3);
    // Other window events and other events change nothing.
    frame_bitmap.changed = 0;
    SDL_Event moved = resize_event(SDL_WINDOWEVENT_MOVED);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_EQ(video_on_window_event(nullptr, &moved), 1);
    EXPECT_EQ(video_on_window_event(nullptr, &key), 1);
    EXPECT_EQ(frame_bitmap.changed, 0);

    // Drawing recomputes the layout only when bit 0 asks, clears only bit 0 and schedules one
    // clear of the window.
    frame_bitmap.view_w = 400;
    frame_bitmap.view_h = 224;
    frame_bitmap.changed = 3;
    video_clear_pending = 0;
    video_draw_frame();
    EXPECT_EQ(frame_bitmap.changed, 2);
    EXPECT_EQ(video_dst_rect.w, 1200);
    EXPECT_EQ(video_dst_rect.h, 672);
    EXPECT_EQ(video_clear_pending, 0) << "the layout's clear comes before its picture's copy";
    frame_bitmap.view_w = 320;
    video_draw_frame();
    EXPECT_EQ(video_dst_rect.w, 1200) << "no layout without bit 0";
    video_present();
}

// A size the program sets comes as a size change without a resize; the picture follows it too.
TEST_F(VideoWindow, ASizeChangeWithoutAResizeLaysThePictureOutAnew)
{
    frame_bitmap.view_w = 400;
    frame_bitmap.view_h = 224;
    frame_bitmap.changed = 1;
    video_draw_frame();
    ASSERT_EQ(video_dst_rect.w, 1200);
    SDL_SetWindowSize(video_window, 800, 448);
    video_draw_frame();
    EXPECT_EQ((std::array{video_dst_rect.x, video_dst_rect.y, video_dst_rect.w, video_dst_rect.h}),
              (std::array{0, 0, 800, 448}));
}

TEST_F(VideoWindow, MirroredFrameIsDrawnFlipped)
{
    frame_bitmap.view_w = 400;
    frame_bitmap.view_h = 224;
    frame_bitmap.changed = 1;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 400; ++x)
            frame_bitmap.pixels[y * frame_bitmap.pitch / 4 + x] = x < 200 ? 0xFFFF0000 : 0xFF0000FF;
    auto left_pixel = [] {
        video_clear_pending = 1;
        video_clear_if_needed();
        video_draw_frame();
        Uint32 pixel = 0;
        SDL_Rect probe{10, 300, 1, 1};
        SDL_RenderReadPixels(video_renderer, &probe, SDL_PIXELFORMAT_RGB888, &pixel, 4);
        return pixel & 0xFFFFFF;
    };
    video_mirror = 0;
    EXPECT_EQ(left_pixel(), 0xFF0000u);
    video_mirror = 1;
    EXPECT_EQ(left_pixel(), 0x0000FFu);
    video_mirror = 0;
}

TEST_F(VideoWindow, EveryFrameShowsTheWholeDrawnPartOfTheStore)
{
    // An interlaced 240-line picture with 14-pixel borders draws all 428 x 480 of the store.
    frame_bitmap.view_x = 14;
    frame_bitmap.view_w = 400;
    frame_bitmap.view_h = 240;
    frame_bitmap.changed = 1;
    vdp_interlace = 1;
    auto fill_and_draw = [](std::uint32_t colour) {
        for (int y = 0; y < frame_store_height; ++y)
            for (int x = 0; x < frame_store_width; ++x)
                frame_bitmap.pixels[y * frame_bitmap.pitch / 4 + x] = colour;
        video_clear_if_needed();
        video_draw_frame();
    };
    fill_and_draw(0xFFFF0000);
    fill_and_draw(0xFF00FF00);
    vdp_interlace = 0;
    EXPECT_EQ(video_src_rect.w, 428);
    EXPECT_EQ(video_src_rect.h, 480);
    const SDL_Rect &d = video_dst_rect;
    const SDL_Point corners[] = {{d.x, d.y}, {d.x + d.w - 1, d.y}, {d.x, d.y + d.h - 1},
                                 {d.x + d.w - 1, d.y + d.h - 1}};
    for (const SDL_Point &p : corners) {
        Uint32 pixel = 0;
        SDL_Rect probe{p.x, p.y, 1, 1};
        SDL_RenderReadPixels(video_renderer, &probe, SDL_PIXELFORMAT_RGB888, &pixel, 4);
        EXPECT_EQ(pixel & 0xFFFFFF, 0x00FF00u) << p.x << "," << p.y;
    }
}

// The player's path: the built-in binds' F11 goes to desktop fullscreen, whose resize lays the
// picture out anew at the next frame, and F11 again goes back to a window.
TEST_F(VideoWindow, F11SwitchesToDesktopFullscreenAndBack)
{
    ASSERT_EQ(config_load(nullptr), 1);
    host_input_load_binds();
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    // The dummy driver's display is 1,024 x 768.
    ASSERT_EQ(desktop.w, 1024);
    ASSERT_EQ(desktop.h, 768);
    auto key = [](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = SDLK_F11;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
        host_input_poll_events();
    };
    frame_bitmap.view_w = 400;
    frame_bitmap.view_h = 224;
    frame_bitmap.changed = 1;
    video_draw_frame();
    ASSERT_EQ(video_dst_rect.w, 1200);

    key(SDL_KEYDOWN);
    key(SDL_KEYUP);
    EXPECT_EQ(video_fullscreen, 1);
    EXPECT_EQ(SDL_GetWindowFlags(video_window) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    EXPECT_EQ(frame_bitmap.changed & 1, 1) << "the resize asks for a layout";
    // What the window held before: the new layout's bars must not keep it.
    SDL_SetRenderDrawColor(video_renderer, 255, 0, 0, 255);
    SDL_RenderClear(video_renderer);
    video_draw_frame();
    // 1,024 x 768 fits a 400:224 picture at 1,024 x trunc(1,024 x 224 / 400) = 573, centred at
    // y = trunc(384 - 286.5) = 97; the bars are cleared before the picture's copy.
    EXPECT_EQ(video_dst_rect.x, 0);
    EXPECT_EQ(video_dst_rect.y, 97);
    EXPECT_EQ(video_dst_rect.w, 1024);
    EXPECT_EQ(video_dst_rect.h, 573);
    Uint32 bar = 0xFFFFFF;
    const SDL_Rect probe{500, 40, 1, 1};
    SDL_RenderReadPixels(video_renderer, &probe, SDL_PIXELFORMAT_RGB888, &bar, 4);
    EXPECT_EQ(bar & 0xFFFFFF, 0u);

    key(SDL_KEYDOWN);
    key(SDL_KEYUP);
    EXPECT_EQ(video_fullscreen, 0);
    EXPECT_EQ(SDL_GetWindowFlags(video_window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
}

TEST(VideoStart, FailsWithTheErrorBoxWhenNoVideoDriverStarts)
{
    fake_message_box boxes;
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    EXPECT_EQ(video_start(), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Error");
    EXPECT_EQ(boxes.boxes[0].text, "SDL Video initialization failed.");
    EXPECT_EQ(boxes.boxes[0].icon, message_icon::error);
    EXPECT_EQ(video_window, nullptr);
    SDL_Quit();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

// Sets an environment variable for a scope and puts the old value back.
class scoped_env {
public:
    scoped_env(const char *name, const char *value) : name_(name)
    {
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (old)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~scoped_env()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    std::string old_;
    bool had_ = false;
};

// No display: SDL's fallback would run the player in no window at all.
TEST(VideoStart, FailsWhenNoDisplayCanBeReached)
{
    fake_message_box boxes;
    const scoped_env driver("SDL_VIDEODRIVER", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
        display("DISPLAY", ":9999"),
        // With no session bus named, D-Bus tries to launch one and keeps what it allocated.
        bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    EXPECT_EQ(video_start(), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "SDL Video initialization failed.");
    EXPECT_EQ(video_window, nullptr);
    SDL_Quit();
}

} // namespace
