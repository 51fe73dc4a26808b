// Headless console runner (see headless.h).
#include "headless.h"

#include "audio_mixer.h"
#include "core/cart/backup_ram.h"
#include "core/sound/audio_output.h"
#include "core/frame_bitmap.h"
#include "core/frame_loop.h"
#include "core/host_services.h"
#include "core/input/input.h"
#include "core/console.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "core/video/vdp.h"
#include "save_file.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Runs the console core with no window or device and keeps its output in memory for callers to
// read, compare or write out. The start loads an image, gives the frame loop picture_store to draw
// in, opens the audio and resets the machine; each frame call then runs the core once and renders
// its sound into frame_samples. All of this state is global, so one console runs at a time, and
// the picture and sample readers see just what the latest frame left. Battery RAM can be loaded
// once the start has succeeded.
constexpr double ntsc_frame_rate = 59.92;

// One 32-bit word per pixel, which is why the start passes a pitch of frame_store_width * 4 bytes.
std::vector<std::uint32_t> picture_store(static_cast<std::size_t>(frame_store_width) *
                                         frame_store_height);
// The capacity counts stereo pairs, so 1024 of them need 2048 values. Each frame writes over the
// last one's samples.
std::int16_t frame_samples[2 * headless_audio_capacity];
int frames_run = 0;
// Reloaded by each start, so that a second run in the same process counts its frames afresh.
std::int32_t overclock_delay = 0;

// Shifts put the low byte first whatever the host's byte order, as WAV needs: 0x1234 is written as
// 34 12.
void put_u16(std::FILE *f, unsigned v)
{
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

// Low half first, to stay little-endian: 44100 (0x0000AC44) is written as 44 AC 00 00.
void put_u32(std::FILE *f, std::uint32_t v)
{
    put_u16(f, v & 0xFFFF);
    put_u16(f, v >> 16);
}

} // namespace

bool headless_start(const char *rom_path, std::string &error)
{
    // Cleared before the load, so that nothing an earlier start left here carries over into this
    // one.
    std::memset(boot_rom_image, 0xFF, sizeof boot_rom_image);
    boot_rom_flags = 0;
    if (!rom_load_image(rom_path, nullptr)) {
        error = std::string("cannot load ") + rom_path;
        return false;
    }
    // The store's real size; the viewport is the core's to set at its first frame.
    std::fill(picture_store.begin(), picture_store.end(), 0);
    frame_loop_start_store(picture_store.data(), frame_store_width * 4);
    // PAL timing gets its own frame rate here, so that a recording plays at the right speed.
    double rate = (console_region & 0x40) ? master_clock_rate / (313.0 * 3420.0) : ntsc_frame_rate;
    // A PAL frame is 313 lines of 3420 clocks, 1,070,460 in all, and the master clock divided by
    // that gives its frame rate.
    if (system_audio_open(mixer_rate, rate) != 0) {
        error = "cannot open the audio output";
        return false;
    }
    system_setup();
    system_hard_reset();
    frames_run = 0;
    overclock_delay = frame_loop_overclock_frames;
    return true;
}

// The sound is rendered after the console frame that makes it. The result counts stereo pairs, so
// a caller reads twice as many values: 735 pairs are 1470 values.
int headless_run_frame()
{
    frame_loop_count_overclock(overclock_delay);
    frame_loop_run_console(0);
    ++frames_run;
    return system_audio_render_frame(frame_samples, headless_audio_capacity);
}

const std::int16_t *headless_audio() { return frame_samples; }
int headless_frames_run() { return frames_run; }

void headless_set_buttons(int port, std::uint16_t buttons)
{
    // Port 2 is entry 4 of the array, not entry 1. The whole mask is replaced, so a button missing
    // from the new one is released.
    input_state.pad_buttons[port == 2 ? 4 : 0] = buttons;
}

// Returns a copy, which stays valid when the next frame draws over the store. With nothing to show
// it returns an empty picture of size 0 by 0.
headless_picture headless_visible_picture()
{
    // What the player shows: the viewport with its borders, both fields of an interlaced one.
    headless_picture p;
    const frame_bitmap_size shown = frame_bitmap_shown_size(frame_bitmap, vdp_interlace != 0);
    p.width = shown.w;
    p.height = shown.h;
    if (p.width <= 0 || p.height <= 0 || !frame_bitmap.pixels)
        return {};
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    // The pitch is in bytes and the pointer steps in pixels. Rows are copied one by one because
    // the store's may be wider than the picture: with rows of 800 and a width of 320, row 2 goes
    // from offset 1600 to offset 640.
    const int row_pixels = frame_bitmap.pitch / 4;
    for (int y = 0; y < p.height; ++y)
        std::memcpy(&p.pixels[static_cast<std::size_t>(y) * p.width],
                    frame_bitmap.pixels + static_cast<std::size_t>(y) * row_pixels,
                    static_cast<std::size_t>(p.width) * 4);
    return p;
}

// Each pixel is fed low byte first, so the result doesn't depend on the host: 0xFF102030 goes in
// as 30 20 10 FF. The width and height are not part of the sum, and an empty picture gives 0.
std::uint32_t headless_picture_crc(const headless_picture &picture)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::uint32_t px : picture.pixels) {
        const Bytef b[4] = {static_cast<Bytef>(px), static_cast<Bytef>(px >> 8),
                            static_cast<Bytef>(px >> 16), static_cast<Bytef>(px >> 24)};
        crc = crc32(crc, b, 4);
    }
    return static_cast<std::uint32_t>(crc);
}

std::vector<headless_frame_record> headless_run_recorded(int frames)
{
    std::vector<headless_frame_record> out;
    for (int i = 0; i < frames; ++i) {
        const int n = headless_run_frame();
        // The samples are copied into the record, since the next frame reuses the array behind
        // headless_audio().
        out.push_back({headless_picture_crc(headless_visible_picture()),
                       {headless_audio(), headless_audio() + 2 * n}});
    }
    return out;
}

bool headless_write_png(const headless_picture &picture, const char *path)
{
    if (picture.pixels.empty())
        return false;
    std::FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in a later libpng call jumps back here with a nonzero value, so this branch cleans
    // up after both failed creation and failed writing. The test of info comes first because png
    // may be null, and then png_jmpbuf must not be reached.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(picture.width) * 3);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            std::uint32_t px = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            // Red, green, blue, with the top byte dropped: 0xFF102030 becomes 10 20 30.
            row[3 * x] = static_cast<png_byte>(px >> 16);
            row[3 * x + 1] = static_cast<png_byte>(px >> 8);
            row[3 * x + 2] = static_cast<png_byte>(px);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so a full disk can first show here.
    return std::fclose(f) == 0;
}

bool headless_write_wav(const std::vector<std::int16_t> &samples, const char *path)
{
    std::FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
    // data. For 735 stereo pairs that is 2940 data bytes and a size of 2976.
    put_u32(f, 36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put_u32(f, 16);
    put_u16(f, 1); // PCM
    put_u16(f, 2); // stereo
    put_u32(f, mixer_rate);
    // Bytes per second: two channels of two bytes, 176,400 at 44,100 Hz. The next two fields are
    // the bytes per stereo pair and the bits per sample.
    put_u32(f, mixer_rate * 4);
    put_u16(f, 4);
    put_u16(f, 16);
    std::fwrite("data", 1, 4, f);
    put_u32(f, data_bytes);
    for (std::int16_t s : samples)
        put_u16(f, static_cast<std::uint16_t>(s));
    return std::fclose(f) == 0;
}

bool headless_load_backup(const char *path, std::string &error)
{
    if (!backup_ram.enabled || !backup_ram.data) {
        error = "the game has no battery RAM";
        return false;
    }
    // Opened as the player opens what it reads, so a pipe in the file's place cannot hold the run.
    const char *refused = nullptr;
    const int fd = file_open_regular(path, &refused);
    if (fd < 0) {
        // Only a plain "no such file" counts as success; a path refused for its kind is an error
        // even if errno happens to hold ENOENT.
        if (errno == ENOENT && !refused)
            return true; // the first run of a game: it starts with the RAM as set up
        error = std::string(path) + (refused ? std::string(" is ") + refused + ", not a file"
                                             : ": " + std::string(std::strerror(errno)));
        return false;
    }
    // From here the stream owns the descriptor and fclose closes it; only a failed fdopen has to
    // close it directly.
    std::FILE *f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    (void)std::fread(backup_ram.data, 1, backup_ram_image_size(), f);
    // A short file is no error, so the count read is ignored and only the stream's error flag
    // decides. A file of 100 bytes replaces the first 100 and leaves the rest of the RAM alone.
    const bool read = !std::ferror(f);
    std::fclose(f);
    if (!read)
        error = std::string("cannot read ") + path;
    return read;
}

// Written as the player writes game.srm (save_file.h): a new file renamed over the old one, so
// the file's other names keep what they held, and a file longer than the RAM is kept whole
// under a name of its own rather than cut (its tail may be what a longer RAM held).
bool headless_save_backup(const char *path, std::string &error)
{
    if (!backup_ram.enabled || !backup_ram.data) {
        error = "the game has no battery RAM";
        return false;
    }
    const std::size_t size = backup_ram_image_size();
    std::string target;
    int failed = save_file_target(path, target);
    struct stat found;
    if (!failed && file_is_regular(target.c_str(), &found) &&
        static_cast<std::size_t>(found.st_size) > size) {
        std::string kept;
        save_file_identity copied;
        // The longer file must be kept before anything is written; if that fails, the function
        // returns with the target not yet written.
        if (const int keep_failed = save_file_keep(target, kept, copied)) {
            error = std::string("cannot keep ") + path +
                    " (it is longer than the battery RAM): " + std::strerror(keep_failed) +
                    "; it is not written";
            return false;
        }
        if (!kept.empty())
            std::fprintf(stderr,
                         "%s is longer than the battery RAM: the previous file is kept as %s\n",
                         path, kept.c_str());
    }
    save_file_identity written;
    if (!failed)
        failed = save_file_write(target, backup_ram.data, size, written);
    // The result is zero, one of two special codes or an errno value, so the special codes must be
    // tested before strerror is used.
    if (failed == save_file_not_regular) {
        // Looks at the target itself without following a link, to name its kind in the message.
        lstat(target.c_str(), &found);
        error = std::string(path) + " is " + file_node_kind(found.st_mode) +
                ", not a file: it is not written";
    } else if (failed == save_file_names_taken) {
        error = std::string("cannot write ") + path +
                ": other files have every name it is written under first";
    } else if (failed) {
        error = std::string("cannot write ") + path + ": " + std::strerror(failed);
    }
    return !failed;
}

void headless_stop() { system_audio_close(); }

// Names match exactly, in lower case. Zero stands for an unknown name, so a caller that accepts
// "none" has to tell the two apart itself.
std::uint16_t headless_button_bit(const std::string &name)
{
    static const struct {
        const char *name;
        std::uint16_t bit;
    } names[] = {{"up", pad_up},     {"down", pad_down}, {"left", pad_left},   {"right", pad_right},
                 {"b", pad_b},       {"c", pad_c},       {"a", pad_a},         {"start", pad_start},
                 {"z", pad_z},       {"y", pad_y},       {"x", pad_x},         {"mode", pad_mode}};
    for (const auto &n : names)
        if (name == n.name)
            return n.bit;
    return 0;
}

bool headless_read_png(const char *path, headless_picture &picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    image.format = PNG_FORMAT_BGRA; // little-endian 0xAARRGGBB words
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 0);
    // A row stride of 0 means tightly packed rows, as the vector holds them. If decoding fails,
    // the picture is emptied so that no half-read pixels reach the caller.
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        picture = {};
        return false;
    }
    return true;
}
