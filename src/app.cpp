// Start-up, main loop and shutdown of the player.
// Everything runs on the main thread but the periodic backup save, which a worker writes, and
// the audio engine's mixing and music decoding, each on a thread of its own; the exit hook ends
// a run that a library's exit() cuts short (docs/architecture.md, "Threads"). A failure before
// the window exists ends the process with a message box and a status, never with a window over
// a store that nothing can draw.
#include "app.h"

#include "app_options.h"
#include "audio_engine.h"
#include "audio_rate.h"
#include "backup_files.h"
#include "config.h"
#include "core/sound/audio_output.h"
#include "core/cart/cartridge.h"
#include "core/frame_loop.h"
#include "core/host_services.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "frame_pacing.h"
#include "game_hacks.h"
#include "host_input.h"
#include "ips_patch.h"
#include "message_box.h"
#include "video.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

std::atomic<std::int32_t> app_running{1};
std::uint8_t app_use_vsync = 0;
std::int32_t app_overclock_delay = 0;
std::int32_t app_frames_since_save = 0;
std::int64_t app_frames_run = 0;
app_frame_time_record app_frame_time;

namespace {

constexpr const char *patch_missing_text =
    "You are missing the IPS patch for this game. Things will likely not work correctly. "
    "Check your config.json if you're looking for where to put the patch file.";
constexpr const char *rom_missing_text =
    "You're missing a ROM file. Check your config.json if you're looking for where the ROM "
    "should be placed.";

// Why path gives a loader no bytes, or null when it is a file with bytes to read.
const char *file_problem(const char *path)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "it is a folder";
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return std::strerror(errno);
    const int first = std::fgetc(file);
    const int read_error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (read_error)
        return std::strerror(read_error);
    if (first == EOF)
        return "the file is empty";
    return nullptr;
}

// The loader skips a patch it cannot read or apply and the game runs unpatched, which the
// player must not keep quiet. The patch is read and checked as the loader will.
void report_patch_problem(const char *path)
{
    const char *why = file_problem(path);
    // One byte more than the loader reads tells a patch that it cuts short.
    std::vector<std::uint8_t> patch(rom_patch_capacity + 1);
    const std::size_t n = why ? 0 : file_load_image(path, patch.data(), patch.size(), nullptr);
    if (!why && n == 0)
        why = "nothing could be unpacked from it"; // a damaged or empty archive
    if (why) {
        std::fprintf(stderr, "patch %s could not be read (%s); it is not applied\n", path, why);
        return;
    }
    char fault[160];
    if (ips_check(patch.data(), std::min(n, rom_patch_capacity), rom_patch_window, fault,
                  sizeof fault))
        return;
    std::fprintf(stderr, "patch %s is malformed (%s%s); it is not applied\n", path, fault,
                 n > rom_patch_capacity
                     ? "; it is larger than 4 MB, and a patch is read up to 4 MB only"
                     : "");
}

// No patch in config.json's rom.paths_patch is there: the game would run unpatched without a
// word. The list's first file that is there is the one used, so a missing one is reported only
// when none is.
void report_listed_patches_missing()
{
    const json_t *list = json_object_get(json_object_get(config_root, "rom"), "paths_patch");
    if (!list || config_member_is_builtin("rom"))
        return;
    if (!json_is_array(list)) {
        config_report_not_a_list("rom.paths_patch", list, "no patch is applied");
        return;
    }
    std::size_t index;
    const json_t *entry;
    json_array_foreach(list, index, entry)
    {
        const char *path = json_string_value(entry);
        if (!path) {
            std::fprintf(stderr, "%s: entry %s of rom.paths_patch is not a file name\n",
                         config_file, config_value_text(entry).c_str());
            continue;
        }
        const char *why = file_problem(path);
        std::fprintf(stderr, "patch %s listed in %s is not used (%s); the game runs unpatched\n",
                     path, config_file, why ? why : "it is not a regular file");
    }
}

// Why rom_load_image gave nothing for path.
std::string image_problem(const char *path)
{
    if (const char *why = file_problem(path))
        return why;
    if (rom_missing_boot_rom) {
        const char *why = file_problem(rom_missing_boot_rom);
        return std::string(rom_missing_boot_rom_for_sheet
                               ? "the cue sheet beside it is a CD disc, and a CD disc"
                               : "a CD disc") +
               " needs the CD boot ROM " + rom_missing_boot_rom + ": " +
               (why ? why : "it is not a boot ROM");
    }
    const std::size_t n = std::strlen(path);
    if (n >= 4 &&
        (std::strcmp(path + n - 4, ".cue") == 0 || std::strcmp(path + n - 4, ".CUE") == 0))
        return "the cue sheet gives no track that can be read";
    std::vector<std::uint8_t> image(cart_max_image_size);
    if (file_load_image(path, image.data(), image.size(), nullptr) == 0)
        return "nothing could be unpacked from it";
    return "no game is left of it once its header is taken off";
}

// The "ROM Missing" box names no file: standard error says which ones were tried and why each
// gave nothing, or that nothing names a game and how to name one.
void report_rom_missing(const app_options &options, const char *rom_path)
{
    const char *config = options.config_path.c_str();
    if (rom_path || !options.rom_path.empty()) {
        const char *path = rom_path ? rom_path : options.rom_path.c_str();
        std::fprintf(stderr, "game image %s could not be loaded (%s)\n", path,
                     image_problem(path).c_str());
        return;
    }
    const json_t *rom = json_object_get(config_root, "rom");
    const json_t *list = json_object_get(rom, "paths");
    bool listed = false;
    std::size_t index;
    const json_t *entry;
    json_array_foreach(list, index, entry)
    {
        if (const char *path = json_string_value(entry)) {
            std::fprintf(stderr, "game image %s listed in %s could not be loaded (%s)\n", path,
                         config, image_problem(path).c_str());
            listed = true;
        }
    }
    if (listed)
        return;
    // The whole object: the "rom" member alone, pasted as the file, is no JSON text.
    const char *how = "name one on the command line (--rom GAME) or in";
    const char *example = "{\"rom\": {\"paths\": [\"GAME\"]}}";
    if (!config_file) {
        std::fprintf(stderr,
                     "no game named (the built-in configuration names none); %s %s, as in %s\n",
                     how, config, example);
        return;
    }
    // A file without "rom" runs with the built-in one, which lists no game: say what the file
    // lacks.
    const json_t *paths = json_object_get(rom, "paths");
    const char *why = !rom || config_member_is_builtin("rom") ? "it has no \"rom\" object"
                      : !json_is_object(rom)                  ? "its \"rom\" is not an object"
                      : paths && !json_is_array(paths)
                          ? "its \"rom\" object's \"paths\" is not a list"
                          : "its \"rom\" object lists none under \"paths\"";
    std::fprintf(stderr, "%s names no game (%s); %s %s, as in %s\n", config, why, how, config,
                 example);
}

extern "C" void app_on_signal(int) { app_running = 0; }

void install_signal_handlers()
{
    struct sigaction action{};
    action.sa_handler = app_on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal: the game's save is written as on a quit. Under nohup the hangup stays
    // ignored.
    struct sigaction hangup{};
    if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &action, nullptr);
}

// Set while the console runs. Xlib ends the process with exit(1) from inside an SDL call when
// the display's connection breaks, which the main loop never sees: the exit hook reports the
// run and saves then.
bool run_in_progress = false;
std::int64_t run_start_ns = 0;

// The frames run and where the time went, on every way out of a run.
void report_run()
{
    const double seconds = (pacing_now_ns() - run_start_ns) / 1e9;
    std::fprintf(stderr, "frames run: %lld in %.3f s (%.2f per second)\n",
                 static_cast<long long>(app_frames_run), seconds,
                 seconds > 0 ? app_frames_run / seconds : 0.0);
    const double wall_ns = seconds > 0 ? seconds * 1e9 : 1.0;
    std::fprintf(stderr, "outside the core: %.1f%% of one core (in the core: %.1f%%)\n",
                 100.0 * app_frame_time.outside_ns / wall_ns,
                 100.0 * app_frame_time.core_ns / wall_ns);
    std::fprintf(stderr,
                 "sound: %lld frames of silence filled for an empty queue after the first %.0f s, "
                 "%lld blocks dropped, rate ratio %.5f to %.5f, queue %.1f ms on average and "
                 "%.1f ms at most, %lld device callbacks more than half a period late\n",
                 static_cast<long long>(audio_rate.filled), audio_rate_grace_seconds,
                 static_cast<long long>(audio_rate.dropped), audio_rate.ratio_low,
                 audio_rate.ratio_high, audio_rate_mean_ms(audio_rate),
                 audio_rate_high_ms(audio_rate), static_cast<long long>(audio_rate.late_mixes));
}

void end_run_at_exit()
{
    if (run_in_progress) {
        run_in_progress = false;
        // A save being written ends (and says what it has to say) before the exit lines.
        app_wait_for_backup_save();
        report_run();
        app_save_backup_files();
    }
    // The device's thread mixes the effects and the music until it is stopped, and exit goes
    // on to destroy the loaded effects and the music's decoder: the mixing ends first.
    audio_stop_engine();
}

// After a window move or resize the display may be another one: measure the pacing again.
void on_window_changed() { pacing_measure_again(); }

void run_main_loop()
{
    int show = 1, after_unshown = 0;
    while (app_running) {
        const int ahead = app_run_frame(show != 0);
        const std::int64_t t1 = pacing_now_ns();
        if (show && pacing_frame_done(t1, after_unshown != 0)) {
            // The presentation does not wait for one retrace per frame: pace by sleeping, and
            // make the core's sound for the rate the loop now really runs at. The output stays
            // open, so the sound goes on without a step.
            std::fprintf(stderr, "vsync does not pace the frames; sleeping to %.2f fps\n",
                         pacing_fallback_rate);
            app_use_vsync = 0;
            const double old_rate = system_audio.frame_rate;
            system_audio_set_clock(app_sample_rate, frame_pacing.frame_rate);
            audio_rate_frame_rate_changed(audio_rate, old_rate, frame_pacing.frame_rate);
            system_audio_set_rate_ratio(audio_rate.ratio);
        }
        video_set_vsync_hint(app_use_vsync);
        after_unshown = show ? 0 : 1;
        const pacing_plan plan = pacing_step(t1, ahead);
        pacing_sleep_ns(plan.wait_ns);
        show = plan.show;
    }
}

void shut_down()
{
    app_save_backup_files();
    system_audio_close();
    host_input_close();
    audio_stop_engine();
    video_stop();
}

} // namespace

void app_load_boot_rom(const char *path)
{
    std::memset(boot_rom_image, 0xFF, boot_rom_size);
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return;
    (void)std::fread(boot_rom_image, 1, boot_rom_size, file);
    std::fclose(file);
    if (std::memcmp(boot_rom_image + 0x120, "GENESIS OS", 10) == 0)
        boot_rom_flags = boot_rom_md;
    for (std::size_t i = 0; i < boot_rom_size; i += 2)
        std::swap(boot_rom_image[i], boot_rom_image[i + 1]);
}

namespace {

// One console frame with its sound, shown or not; returns the frames the sound's queue wants
// run ahead. A frame not shown still renders into the store: the VDP's sprite collision and
// overflow bits come from rendering, and a game may read them in any frame.
int run_console_frame(std::int64_t start, bool shown)
{
    gamehack_frame();
    frame_loop_count_overclock(app_overclock_delay);
    if (shown)
        video_clear_if_needed();
    const std::int64_t core_start = pacing_now_ns();
    frame_loop_run_console(0);
    const std::int64_t core_end = pacing_now_ns();
    std::int64_t present_start = core_end, present_end = core_end;
    if (shown) {
        video_draw_frame();
        present_start = pacing_now_ns();
        video_present();
        present_end = pacing_now_ns();
    }
    const int n = system_audio_render_frame(audio_frame_samples, audio_frame_capacity);
    const std::int64_t sound_end = pacing_now_ns();
    const int ahead = audio_rate_queue_frame(n);
    ++app_frames_run;
    // The save is written beside the frames; one that waited for the previous one starts here.
    if (++app_frames_since_save > app_save_interval - 1) {
        app_frames_since_save = 0;
        app_start_backup_save();
    }
    app_poll_backup_save();
    // The core's audio stage (the frame's samples) is the core's work, though it runs apart.
    const std::int64_t core = (core_end - core_start) + (sound_end - present_end);
    const std::int64_t idle = app_use_vsync ? present_end - present_start : 0;
    app_frame_time.core_ns += core;
    app_frame_time.outside_ns += pacing_now_ns() - start - core - idle;
    return ahead;
}

} // namespace

int app_run_frame(bool shown)
{
    const std::int64_t start = pacing_now_ns();
    host_input_poll_events();
    if (!video_window_visible()) {
        // Minimised: the console stands still, and the pacing is measured anew afterwards. The
        // sound's queue runs dry meanwhile, which is no fault of the pacing.
        pacing_measure_again();
        pacing_sleep_ns(pacing_minimised_sleep_ns);
        audio_rate_idle(audio_rate, audio_take_queue_report());
        return 0;
    }
    return run_console_frame(start, shown);
}

int app_main(int argc, char **argv)
{
    // A write to a closed pipe or socket fails with an error instead of killing the player: a
    // display that goes away ends it through Xlib's error, with a message, and standard output
    // piped into a program that has ended is no reason to stop.
    std::signal(SIGPIPE, SIG_IGN);
    // Line by line into a file or a pipe too, so that standard output's lines and standard
    // error's keep the order in which they were written.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    app_options options;
    const int status = app_parse_options(argc, argv, options, stdout, stderr);
    if (status >= 0)
        return status;

    config_load(options.config_path.c_str(), options.config_given);
    const char *rom_path = options.rom_path.empty() ? config_find_rom_path()
                                                    : options.rom_path.c_str();
    const char *patch_path = options.patch_path.empty() ? config_find_patch_path()
                                                        : options.patch_path.c_str();
    // A directory is neither a game image nor a patch.
    if (rom_path && !config_is_regular_file(rom_path))
        rom_path = nullptr;

    app_load_boot_rom("./bios_MD.bin");

    // A configuration without a "rom" object still runs the game the command line names.
    const json_t *rom = json_object_get(config_root, "rom");
    if (patch_path) {
        report_patch_problem(patch_path);
        if (!config_is_regular_file(patch_path))
            patch_path = nullptr;
    } else {
        report_listed_patches_missing();
    }
    if (!patch_path && config_flag(rom, "warn_patch_missing"))
        message_box_ok("Patch Missing", patch_missing_text, message_icon::warning);
    if (!rom_path || !rom_load_image(rom_path, patch_path)) {
        report_rom_missing(options, rom_path);
        message_box_ok("ROM Missing", rom_missing_text, message_icon::error);
        return 1;
    }
    if (rom_image_cut_to)
        std::fprintf(stderr,
                     "game image %s is longer than the %zu MB that the cartridge takes; only its "
                     "first %zu MB are loaded\n",
                     rom_path, rom_image_cut_to >> 20, rom_image_cut_to >> 20);

    // The store is the video output's surface; the layout and the viewport are due at the
    // first frame.
    frame_loop_start_store(nullptr, frame_store_width * 4);
    // SIGINT, SIGTERM and SIGHUP end the loop here, so the shutdown saves the backup files.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!video_start())
        return 1;
    host_input_open_controllers();
    host_input_load_binds();
    // From here an exit from inside a library (Xlib's, when the display's connection breaks)
    // finds the hook in place: it ends the run and the sound before anything is destroyed.
    static const bool exit_hook = std::atexit(end_run_at_exit) == 0;
    audio_start_engine();

    char title[sizeof rom_info.international_name + 1];
    video_title_from_header(rom_info.international_name, sizeof rom_info.international_name,
                            title, sizeof title);
    video_set_title(title);
    app_overclock_delay = app_overclock_frames;

    pacing_choose(video_display_refresh_rate());
    app_use_vsync = static_cast<std::uint8_t>(frame_pacing.use_vsync);
    video_on_window_changed = on_window_changed;
    video_set_vsync_hint(app_use_vsync);
    // The pacing chosen at the start, a lone 1 (vsync) or 0 (sleeping to the fallback rate).
    // It comes once the window and its title are set, so the window tests wait for a line on
    // standard output before they look for the window; only "New Controller" lines, when a
    // pad is plugged in, can come before it.
    std::printf("%i\n", app_use_vsync);

    system_audio_open(app_sample_rate, frame_pacing.frame_rate);
    audio_rate_start(audio_rate, audio_device_frames());
    system_setup();
    app_lock_backup_files();
    app_load_backup_files();
    system_hard_reset();

    run_in_progress = exit_hook;
    install_signal_handlers();
    run_start_ns = pacing_now_ns();
    run_main_loop();
    run_in_progress = false;
    app_wait_for_backup_save();
    report_run();
    shut_down();
    return 0;
}
