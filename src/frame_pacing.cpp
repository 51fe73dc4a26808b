// Frame pacing: the start-up choice and the check that vsync really paces the loop.
// The mean of the window's frame periods, with the shortest and longest tenth left out, is
// compared with the display's period: a presentation that does not wait gives far shorter
// periods, one that waits for every second retrace twice the period. Leaving out the longest
// ignores the odd stalled frame (a message box, a slow disk). A median is not enough: a
// virtual display whose presentation waits about one period but now and then not at all has
// a median near the period while the loop runs several per cent fast.
#include "frame_pacing.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

frame_pacing_state frame_pacing;
std::uint8_t app_use_vsync = 0;

std::int64_t pacing_display_period_ns()
{
    const int rate = frame_pacing.display_rate > 0 ? frame_pacing.display_rate : 60;
    return 1000000000LL / rate;
}

void pacing_choose(int display_rate)
{
    frame_pacing = frame_pacing_state{};
    frame_pacing.display_rate = display_rate;
    const int rate = display_rate > 0 ? display_rate : 60;
    app_use_vsync = std::fabs(rate - pacing_fallback_rate) <= 1.0 ? 1 : 0;
    if (app_use_vsync) {
        frame_pacing.frame_rate = rate;
        pacing_measure_again();
    }
}

void pacing_measure_again()
{
    if (!app_use_vsync)
        return;
    frame_pacing.measuring = 1;
    frame_pacing.window_frames = 0;
    frame_pacing.window_unshown = 0;
    frame_pacing.window_held = 0;
    frame_pacing.last_frame_ns = -1;
}

namespace {

// The presentation does not pace the frames: sleep to the fallback rate from here on. The
// schedule starts anew from now, as a loop on time under vsync has its next retrace up to a
// period ahead; a loop behind its retraces keeps the frames it owes, which then run at once.
// What it owed the sound is the rate control's to ask again.
void leave_vsync(frame_pacing_state &p, std::int64_t now_ns)
{
    app_use_vsync = 0;
    p.measuring = 0;
    p.frame_rate = pacing_fallback_rate;
    // Under sleep pacing the deadline is when the frame that just ran was due to start.
    if (p.deadline_ns != 0)
        p.deadline_ns = std::min(p.deadline_ns - pacing_display_period_ns(), now_ns);
    p.floor_start_ns = 0;
    p.owed = 0;
    p.running_extra = false;
}

} // namespace

int pacing_frame_done(std::int64_t now_ns, int frames)
{
    frame_pacing_state &p = frame_pacing;
    if (!app_use_vsync || !p.measuring)
        return 0;
    const std::int64_t last = p.last_frame_ns;
    p.last_frame_ns = now_ns;
    if (last < 0 || frames <= 0)
        return 0;
    // A late loop's frames run unshown between two presents: a presentation that waits has
    // shown that many retraces meanwhile, one that does not has not. (The frames that catch up
    // after a late present make a short period and the late present a long one; the window's
    // trim leaves both out.)
    p.window_ns[p.window_frames] = (now_ns - last) / frames;
    p.window_unshown += frames - 1;
    if (++p.window_frames < pacing_window_frames)
        return 0;

    // Windows follow one another for the whole run: a presentation that waited at first may
    // stop waiting later (another display, a compositor that changes its mind).
    p.window_frames = 0;
    const int unshown = p.window_unshown;
    const int held = p.window_held;
    p.window_unshown = 0;
    p.window_held = 0;
    std::sort(p.window_ns, p.window_ns + pacing_window_frames);
    constexpr int trimmed = pacing_window_frames / 10;
    std::int64_t sum = 0;
    for (int i = trimmed; i < pacing_window_frames - trimmed; ++i)
        sum += p.window_ns[i];
    const std::int64_t mean = sum / (pacing_window_frames - 2 * trimmed);
    const std::int64_t display = pacing_display_period_ns();
    // A presentation that takes two retraces or more a picture on average does not pace the
    // loop either: the late loop's frames between its pictures do, and sleeping paces them
    // as well with fewer bursts of frames, so the sound needs less queue.
    if (100 * mean >= 98 * display && 100 * mean <= 102 * display &&
        unshown < pacing_window_frames && 2 * held <= pacing_window_frames)
        return 0;
    leave_vsync(p, now_ns);
    return 1;
}

std::int64_t pacing_now_ns()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void pacing_sleep_ns(std::int64_t ns)
{
    if (ns <= 0)
        return;
    timespec wait{static_cast<std::time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
    timespec remaining;
    while (nanosleep(&wait, &remaining) != 0 && errno == EINTR)
        wait = remaining;
}

// Deadlines advance by whole periods, so the sleeps' wake-up latency never adds up over the run,
// and frames that a busy machine delayed are made up by not sleeping until the loop is back on
// time. A loop that falls further behind (a message box, a stopped process) starts anew.
std::int64_t pacing_time_to_deadline(std::int64_t now_ns, std::int64_t &deadline_ns,
                                     int ahead_frames)
{
    if (deadline_ns == 0 || now_ns - deadline_ns > pacing_catch_up_frames * pacing_frame_period_ns)
        deadline_ns = now_ns;
    deadline_ns += pacing_frame_period_ns;
    // Only a loop on time runs ahead: one still catching up is filling the queue already.
    if (ahead_frames > 0 && deadline_ns > now_ns)
        deadline_ns -= std::min(ahead_frames, pacing_catch_up_frames) * pacing_frame_period_ns;
    else if (ahead_frames < 0)
        deadline_ns += std::min(-ahead_frames, pacing_catch_up_frames) * pacing_frame_period_ns;
    return std::max<std::int64_t>(deadline_ns - now_ns, 0);
}

std::int64_t pacing_time_to_floor(std::int64_t now_ns, std::int64_t &floor_start_ns)
{
    const std::int64_t floor_ns = pacing_display_period_ns() * pacing_vsync_floor_percent / 100;
    const std::int64_t wait =
        floor_start_ns == 0 ? 0 : std::max<std::int64_t>(floor_start_ns + floor_ns - now_ns, 0);
    floor_start_ns = now_ns + wait;
    return wait;
}

namespace {

// Whether the next frame is shown: not while the loop is more than a frame behind, or owes the
// sound frames, unless too many in a row went unshown.
int choose_show(frame_pacing_state &p, bool late)
{
    if (late && p.unshown_in_row < pacing_most_unshown_in_row) {
        ++p.unshown_in_row;
        return 0;
    }
    p.unshown_in_row = 0;
    return 1;
}

pacing_plan sleep_step(frame_pacing_state &p, std::int64_t now_ns, int ahead_frames)
{
    pacing_plan plan;
    plan.wait_ns = pacing_time_to_deadline(now_ns, p.deadline_ns, ahead_frames);
    plan.show = choose_show(p, now_ns - p.deadline_ns > pacing_frame_period_ns);
    return plan;
}

// deadline_ns is the retrace the next frame of the schedule is due at.
pacing_plan vsync_step(frame_pacing_state &p, std::int64_t now_ns, int ahead_frames, bool shown)
{
    const std::int64_t period = pacing_display_period_ns();
    pacing_plan plan;
    // Frames owed to the sound are extra: they do not move the schedule.
    const bool extra = p.running_extra;
    p.running_extra = false;
    if (extra && p.owed > 0)
        --p.owed;
    p.owed = std::max(p.owed, ahead_frames);
    if (!extra) {
        const std::int64_t due = p.deadline_ns;
        if (due == 0 || now_ns - due > pacing_catch_up_frames * period)
            p.deadline_ns = now_ns; // the first frame, or a stall too long to make up
        else if (shown && now_ns - due <= period / 2)
            p.deadline_ns = now_ns; // the present came back at the retrace it was due at
        p.deadline_ns += period;
    }
    // Frames held back move the schedule later, a late loop's too: it then owes fewer.
    const std::int64_t held_ns = ahead_frames < 0 ? -ahead_frames * period : 0;
    p.deadline_ns += held_ns;
    // The retrace the next frame is due at has passed: shown, it would come a retrace late.
    const bool late = now_ns > p.deadline_ns;
    plan.show = choose_show(p, late || p.owed > 0);
    if (!plan.show) {
        p.running_extra = !late;
        return plan;
    }
    const std::int64_t floor_wait = pacing_time_to_floor(now_ns, p.floor_start_ns);
    if (p.measuring && 100 * floor_wait > pacing_floor_held_percent * period)
        ++p.window_held;
    plan.wait_ns = floor_wait + held_ns;
    return plan;
}

} // namespace

pacing_plan pacing_step(std::int64_t now_ns, int ahead_frames)
{
    frame_pacing_state &p = frame_pacing;
    const bool shown = p.show != 0;
    int left_vsync = 0;
    if (shown) {
        left_vsync = pacing_frame_done(now_ns, p.frames_since_shown + 1);
        p.frames_since_shown = 0;
    } else if (!p.running_extra) {
        ++p.frames_since_shown;
    }
    pacing_plan plan = app_use_vsync ? vsync_step(p, now_ns, ahead_frames, shown)
                                     : sleep_step(p, now_ns, ahead_frames);
    plan.left_vsync = left_vsync;
    p.show = plan.show;
    return plan;
}
