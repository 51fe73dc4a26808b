// Start-up, main loop and shutdown of the player.
// Everything runs on the main thread but the periodic backup save, which a worker writes, the
// audio engine's mixing and music decoding, and a GL renderer's presents, each on a thread of
// its own; the exit hook ends a run that a library's exit() cuts short (docs/architecture.md,
// "Threads"). A failure before the window exists ends the process with a message box and a
// status, never with a window over a store that nothing can draw.
#include "app.h"

#include "app_diagnosis.h"
#include "app_options.h"
#include "audio_engine.h"
#include "audio_rate.h"
#include "backup_files.h"
#include "config.h"
#include "core/sound/audio_output.h"
#include "core/frame_loop.h"
#include "core/host_services.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "frame_pacing.h"
#include "game_hacks.h"
#include "host_input.h"
#include "message_box.h"
#include "quit_signals.h"
#include "video.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>

std::atomic<std::int32_t> app_running{1};
std::int32_t app_overclock_delay = 0;
std::int32_t app_frames_since_save = 0;
std::int64_t app_frames_run = 0;
app_frame_time_record app_frame_time;

namespace {

constexpr const char *patch_missing_text =
    "You are missing the IPS patch for this game. Things will likely not work correctly. "
    "Check your config.json if you're looking for where to put the patch file.";

// A quit signal ends the loop, and a question on the screen as a No, so that the shutdown saves.
extern "C" void app_on_signal(int)
{
    app_running = 0;
    message_box_end_all();
}

void install_signal_handlers()
{
    struct sigaction action{};
    action.sa_handler = app_on_signal;
    sigemptyset(&action.sa_mask);
    for (const quit_signal &signal : quit_signals) {
        struct sigaction now{};
        if (signal.stays_ignored && sigaction(signal.number, nullptr, &now) == 0 &&
            now.sa_handler == SIG_IGN)
            continue;
        sigaction(signal.number, &action, nullptr);
    }
}

// Set while the console runs. Xlib ends the process with exit(1) from inside an SDL call when
// the display's connection breaks, which the main loop never sees: the exit hook reports the
// run and saves then.
bool run_in_progress = false;
// The main thread holds it while a console frame runs and while it ends the run. An exit() on
// the presenter's thread (the display went in a present) takes it and keeps it, so the main
// thread is out of the console, for good, while the hook saves.
std::mutex run_lock;
// Set by the exit hook on another thread (the display went in a present). The main thread may
// then leave its loop and end the run before that hook takes run_lock, while the hook waits in
// exit() for good; the main thread's own end then ends the process with exit()'s status.
std::atomic<bool> run_ended_by_exit{false};
pthread_t main_thread;
std::int64_t run_start_ns = 0;
// The player's own process: a forked child (a message box's) that exits has copies of the
// run and the engine, but the files, the worker and the sound's threads are the player's.
pid_t run_owner = 0;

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

volatile std::sig_atomic_t app_end_status = 0;
extern "C" void app_end_now(int) { _exit(app_end_status); }

// Once the saves are written nothing of the run is left to lose, and closing the sound device
// waits for its thread, which a sound server that stopped taking sound leaves stuck in a write
// for good (the presenter's join, the same with a display server). The process ends that many
// seconds from here with status whatever the close does, unless alarm(0) comes first.
void end_within(int status, unsigned seconds)
{
    app_end_status = status;
    struct sigaction action{};
    action.sa_handler = app_end_now;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    alarm(seconds);
}

void end_run_at_exit()
{
    if (getpid() != run_owner)
        return;
    if (!pthread_equal(pthread_self(), main_thread)) {
        run_ended_by_exit = true;
        app_running = 0;
        run_lock.lock();
        // The main thread ended the run already and is ending the process.
        if (!run_in_progress)
            for (;;)
                pause();
    }
    if (run_in_progress) {
        run_in_progress = false;
        // A save being written ends (and says what it has to say) before the exit lines.
        app_wait_for_backup_save();
        report_run();
        app_save_backup_files();
        app_report_saves_not_written();
    }
    // The device's thread mixes the effects and the music until it is stopped, and exit goes
    // on to destroy the loaded effects and the music's decoder: the mixing ends first. Its
    // close may wait on a server that does not answer; the rest of the exit runs as it would.
    end_within(1, 1); // the status of the exit() that a library called
    audio_stop_engine();
    alarm(0);
}

// After a window move or resize the display may be another one: measure the pacing again.
void on_window_changed() { pacing_measure_again(); }

void run_main_loop()
{
    while (app_running) {
        const int ahead = app_run_frame(frame_pacing.show != 0);
        pacing_sleep_ns(app_pace_frame(pacing_now_ns(), ahead));
    }
}

// Returns the process's status: 0, or 1 (the status of the exit() that a library called) when
// another thread's exit ended the run.
int shut_down()
{
    const int status = run_ended_by_exit ? 1 : 0;
    app_save_backup_files();
    system_audio_close();
    host_input_close();
    end_within(status, 1);
    audio_stop_engine();
    // The presenter's last present may wait on a display server as the device's close on a
    // sound server; a busy machine makes the GL teardown take a while. (A presenter that called
    // exit() never comes back: the process ends with the alarm.)
    end_within(status, 2);
    video_stop();
    alarm(0);
    return status;
}

} // namespace

std::string app_window_title(const char *rom_path)
{
    char title[sizeof rom_info.international_name + 1] = "";
    if (system_is_68k_family(system_type))
        video_title_from_header(rom_info.international_name, sizeof rom_info.international_name,
                                title, sizeof title);
    if (title[0] != '\0')
        return title;
    const char *slash = std::strrchr(rom_path, '/');
    return slash ? slash + 1 : rom_path;
}


namespace {

// One console frame with its sound, shown or not; returns the frames the sound's queue wants
// run ahead. A frame not shown still renders into the store: the VDP's sprite collision and
// overflow bits come from rendering, and a game may read them in any frame.
int run_console_frame(std::int64_t start, bool shown)
{
    const std::lock_guard hold(run_lock);
    gamehack_frame();
    frame_loop_count_overclock(app_overclock_delay);
    const std::int64_t core_start = pacing_now_ns();
    frame_loop_run_console(0);
    const int n = system_audio_render_frame(audio_frame_samples, audio_frame_capacity);
    const std::int64_t core_end = pacing_now_ns();
    // The frame's sound is queued before its picture goes out: a present that waits (for the
    // renderer's threads, the display server, a retrace) never keeps it from the device.
    const int ahead = audio_rate_queue_frame(n);
    std::int64_t present_start = core_end, present_end = core_end;
    if (shown) {
        // Under vsync the loop waits for the picture's retrace, but a presenter that takes
        // longer than a period past it keeps the loop no longer: the late loop runs on.
        present_start = pacing_now_ns();
        present_end = video_show_frame(
            app_use_vsync ? frame_pacing.deadline_ns + pacing_display_period_ns() : 0);
    }
    ++app_frames_run;
    // The save is written beside the frames; one that waited for the previous one starts here.
    if (++app_frames_since_save >= app_save_interval) {
        app_frames_since_save = 0;
        app_start_backup_save();
    }
    app_poll_backup_save();
    // The core's audio stage (the frame's samples) is the core's work.
    const std::int64_t core = core_end - core_start;
    const std::int64_t idle = app_use_vsync ? present_end - present_start : 0;
    app_frame_time.core_ns += core;
    app_frame_time.outside_ns += pacing_now_ns() - start - core - idle;
    return ahead;
}

} // namespace

std::int64_t app_pace_frame(std::int64_t now_ns, int ahead_frames)
{
    const pacing_plan plan = pacing_step(now_ns, ahead_frames);
    if (plan.left_vsync)
        app_follow_sleep_pacing();
    return plan.wait_ns;
}

void app_follow_sleep_pacing()
{
    // The output stays open, so the sound goes on without a step; the core makes it for the
    // rate the loop now really runs at.
    std::fprintf(stderr, "vsync does not pace the frames; sleeping to %.2f fps\n",
                 frame_pacing.frame_rate);
    audio_rate_set_frame_rate(audio_rate, frame_pacing.frame_rate);
    video_set_vsync_hint(app_use_vsync);
}

int app_run_frame(bool shown)
{
    const std::int64_t start = pacing_now_ns();
    const int boxes = message_box_shown;
    host_input_poll_events();
    // A question stood (quit, reset): the console stood still while it was up, and the sound's
    // queue ran dry for that reason alone, no gap in what was playing.
    if (message_box_shown != boxes)
        audio_rate_idle(audio_rate, audio_take_queue_report());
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
    // From here a quit signal ends a box on the screen as its OK (the "ROM Missing" box's gives
    // status 1) or No, and the run before it starts or while it runs, never the process.
    install_signal_handlers();

    config_load(options.config_path.c_str(), options.config_given);
    const char *rom_path = options.rom_path.empty() ? config_find_rom_path()
                                                    : options.rom_path.c_str();
    const char *patch_path = options.patch_path.empty() ? config_find_patch_path()
                                                        : options.patch_path.c_str();
    // A directory is neither a game image nor a patch.
    if (rom_path && !file_is_regular(rom_path, nullptr))
        rom_path = nullptr;

    rom_load_md_boot_rom("./bios_MD.bin");

    // A configuration without a "rom" object still runs the game the command line names.
    const json_t *rom = json_object_get(config_root, "rom");
    if (patch_path) {
        app_report_patch_problem(patch_path);
        if (!file_is_regular(patch_path, nullptr))
            patch_path = nullptr;
    } else {
        app_report_listed_patches_missing();
    }
    if (!patch_path && config_flag(rom, "warn_patch_missing"))
        message_box_ok("Patch Missing", patch_missing_text, message_icon::warning);
    if (!rom_path || !rom_load_image(rom_path, patch_path)) {
        app_report_rom_missing(options, rom_path);
        message_box_ok("ROM Missing", app_rom_missing_text(rom_path).c_str(), message_icon::error);
        return 1;
    }
    app_report_loaded_image(rom_path, patch_path);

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
    run_owner = getpid();
    main_thread = pthread_self();
    static const bool exit_hook = std::atexit(end_run_at_exit) == 0;
    audio_start_engine();
    app_overclock_delay = app_overclock_frames;

    pacing_choose(video_display_refresh_rate());
    video_on_window_changed = on_window_changed;
    video_set_vsync_hint(app_use_vsync);
    system_audio_open(app_sample_rate, frame_pacing.frame_rate);
    audio_rate_start(audio_rate, audio_device_frames());
    system_setup();

    // A player whose saves another keeps says so in its title for as long as it runs.
    std::string title = app_window_title(rom_path);
    if (!app_lock_backup_files())
        title += " (not saved)";
    video_set_title(title.c_str());
    // The pacing chosen at the start, a lone 1 (vsync) or 0 (sleeping to the fallback rate).
    // It comes once the window and its title are set, so the window tests wait for a line on
    // standard output before they look for the window; only "New Controller" lines, when a
    // pad is plugged in, can come before it.
    std::printf("%i\n", app_use_vsync);

    app_load_backup_files();
    system_hard_reset();

    run_in_progress = exit_hook;
    run_start_ns = pacing_now_ns();
    run_main_loop();
    {
        const std::lock_guard hold(run_lock);
        run_in_progress = false;
    }
    app_wait_for_backup_save();
    report_run();
    const int end_status = shut_down();
    app_report_saves_not_written();
    return end_status;
}
