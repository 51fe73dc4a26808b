#include "frame_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

TEST(Pacing, VsyncOnlyForDisplaysWithinOneHertzOfTheConsole)
{
    const struct {
        int display;
        int use_vsync;
        double frame_rate;
    } cases[] = {
        {60, 1, 60.0},   {59, 1, 59.0},   {0, 1, 60.0}, // 0 Hz counts as 60
        {61, 0, 59.92},  {75, 0, 59.92},  {144, 0, 59.92},
        {50, 0, 59.92},  {30, 0, 59.92},  {120, 0, 59.92},
    };
    for (const auto &c : cases) {
        pacing_choose(c.display);
        EXPECT_EQ(app_use_vsync, c.use_vsync) << c.display;
        EXPECT_DOUBLE_EQ(frame_pacing.frame_rate, c.frame_rate) << c.display;
    }
}

// A fake display: each frame costs work_ns, then the presentation waits for the next retrace
// of one or two display periods, or not at all.
struct fake_display {
    std::int64_t now = 1000;
    std::int64_t retrace_ns;
    int retraces_per_present; // 0: the present returns at once
    std::int64_t work_ns = 3000000;
    int returns_at_once_every = 0; // every n-th present does not wait
    int presents = 0;

    void present()
    {
        now += work_ns;
        ++presents;
        if (retraces_per_present == 0 ||
            (returns_at_once_every && presents % returns_at_once_every == 0))
            return;
        const std::int64_t step = retrace_ns * retraces_per_present;
        now = (now / step + 1) * step;
    }
};

// Runs frames until the pacing switches; returns the frame of the switch, 0 when it never does.
int run_until_switch(fake_display &display, int frames)
{
    for (int frame = 1; frame <= frames; ++frame) {
        display.present();
        if (pacing_frame_done(display.now))
            return frame;
    }
    return 0;
}

TEST(Pacing, PresentationThatWaitsKeepsVsync)
{
    // A 59.94 Hz display reports 60 or 59.
    for (const int reported : {60, 59}) {
        pacing_choose(reported);
        fake_display display{.retrace_ns = 16683350, .retraces_per_present = 1};
        EXPECT_EQ(run_until_switch(display, 600), 0) << reported;
        EXPECT_EQ(app_use_vsync, 1);
        EXPECT_DOUBLE_EQ(frame_pacing.frame_rate, reported);
    }
}

TEST(Pacing, PresentationThatDoesNotWaitSwitchesToSleepAfterTheWindow)
{
    pacing_choose(0); // a virtual display reporting 0 Hz
    fake_display display{.retrace_ns = 16666667, .retraces_per_present = 0};
    EXPECT_EQ(run_until_switch(display, 600), 61);
    EXPECT_EQ(app_use_vsync, 0);
    EXPECT_DOUBLE_EQ(frame_pacing.frame_rate, 59.92);
    EXPECT_EQ(run_until_switch(display, 200), 0) << "switches once";
}

// The loop holds each frame to the floor while vsync is trusted: a presentation that does not
// wait is still caught by the first window, and until then the game runs no more than 1% fast
// (its sound is made for the display's rate). One that waits for the retrace, on a display
// 0.5 Hz faster than the 60 Hz it reports too, is never held.
TEST(Pacing, TheFloorHoldsFramesOnlyWhenThePresentationDoesNotWait)
{
    for (const auto &[retraces, retrace_ns] :
         {std::pair{0, 16666667LL}, std::pair{1, 16666667LL}, std::pair{1, 16528926LL}}) {
        pacing_choose(60);
        fake_display display{.retrace_ns = retrace_ns, .retraces_per_present = retraces};
        std::int64_t held = 0, shortest = INT64_MAX, last_start = 0;
        int frame = 0, switched = 0;
        while (frame < 120 && !switched) {
            ++frame;
            display.present();
            const pacing_plan plan = pacing_step(display.now, 0);
            switched = plan.left_vsync;
            held += plan.wait_ns;
            display.now += plan.wait_ns;
            if (last_start != 0 && !switched)
                shortest = std::min(shortest, display.now - last_start);
            last_start = display.now;
        }
        if (retraces == 0) {
            EXPECT_EQ(switched, 1);
            EXPECT_EQ(frame, 61);
            EXPECT_GE(shortest, 1000000000LL / 60 * 99 / 100) << "a frame started too soon";
        } else {
            EXPECT_EQ(switched, 0) << retrace_ns;
            EXPECT_EQ(held, 0) << retrace_ns;
        }
    }
}

TEST(Pacing, PresentationThatWaitsOnlyMostOfTheTimeSwitchesToSleep)
{
    // A virtual display: near-period waits, but every fourth present returns at once. The
    // median period looks right while the loop runs about a third too fast.
    pacing_choose(0);
    fake_display display{.retrace_ns = 16200000, .retraces_per_present = 1, .returns_at_once_every = 4};
    EXPECT_EQ(run_until_switch(display, 600), 61);
    EXPECT_EQ(app_use_vsync, 0);
}

TEST(Pacing, APresentationThatStopsWaitingLaterIsCaughtByALaterWindow)
{
    pacing_choose(60);
    fake_display display{.retrace_ns = 16666667, .retraces_per_present = 1};
    EXPECT_EQ(run_until_switch(display, 300), 0);
    display.retraces_per_present = 0;
    const int frame = run_until_switch(display, 300);
    EXPECT_GT(frame, 0);
    EXPECT_LE(frame, 120);
    EXPECT_EQ(app_use_vsync, 0);
}

TEST(Pacing, PresentationAtAnotherRateThanTheReportedOneSwitchesToSleep)
{
    for (const auto &[reported, retrace_ns, per_present] :
         {std::tuple{60, 16666667LL, 2}, std::tuple{60, 8333333LL, 1}, std::tuple{59, 8333333LL, 1},
          std::tuple{60, 16000000LL, 1}}) { // the last: a simulated retrace every 16 ms
        pacing_choose(reported);
        fake_display display{.retrace_ns = retrace_ns, .retraces_per_present = per_present};
        EXPECT_EQ(run_until_switch(display, 600), 61)
            << reported << " Hz presenting every " << retrace_ns * per_present << " ns";
        EXPECT_EQ(app_use_vsync, 0);
    }
}

TEST(Pacing, StallsAreLeftOutAndMovesMeasureAgain)
{
    pacing_choose(60);
    fake_display display{.retrace_ns = 16666667, .retraces_per_present = 1};
    EXPECT_EQ(run_until_switch(display, 30), 0);
    display.now += 5000000000LL; // a message box stood open for five seconds
    EXPECT_EQ(run_until_switch(display, 1), 0);
    display.now += 50000000; // and a slow frame
    EXPECT_EQ(run_until_switch(display, 600), 0);
    EXPECT_EQ(app_use_vsync, 1);

    // The window moves to a display whose presentation does not wait: a new window catches it.
    pacing_measure_again();
    display.retraces_per_present = 0;
    EXPECT_EQ(run_until_switch(display, 600), 61);
}

TEST(Pacing, SleepPacingIsNeverMeasured)
{
    pacing_choose(75);
    pacing_measure_again();
    fake_display display{.retrace_ns = 13333333, .retraces_per_present = 0};
    EXPECT_EQ(run_until_switch(display, 200), 0);
    EXPECT_EQ(app_use_vsync, 0);
}

TEST(Pacing, SleepsRunFromDeadlineToDeadlineAndMakeUpShortDelays)
{
    constexpr std::int64_t p = 16688918; // 1 s / 59.92
    std::int64_t deadline = 0;
    // The first frame sets the schedule: one period from now.
    EXPECT_EQ(pacing_time_to_deadline(1000, deadline), p);
    EXPECT_EQ(deadline, 1000 + p);
    // A frame that took 5 ms of a period sleeps the rest; a late wake-up is not carried on.
    EXPECT_EQ(pacing_time_to_deadline(1000 + p + 5000000, deadline), p - 5000000);
    // Three periods late: three frames run without sleeping, and the fourth is on time again.
    const std::int64_t late = deadline + 3 * p;
    EXPECT_EQ(pacing_time_to_deadline(late, deadline), 0);
    EXPECT_EQ(pacing_time_to_deadline(late, deadline), 0);
    EXPECT_EQ(pacing_time_to_deadline(late, deadline), 0);
    EXPECT_EQ(pacing_time_to_deadline(late, deadline), p);
    // Beyond the catch-up of 12 frames (a longer stall) the schedule starts anew from now.
    const std::int64_t stalled = deadline + 13 * p;
    EXPECT_EQ(pacing_time_to_deadline(stalled, deadline), p);
    EXPECT_EQ(deadline, stalled + p);
}

TEST(Pacing, AStallOfTheSoundQueuesLengthIsMadeUpFrameForFrame)
{
    // 150 ms without a frame, as a slow disk holds the loop: the frames due meanwhile follow
    // without sleeping, and the schedule goes on from where it was instead of starting anew.
    constexpr std::int64_t p = 16688918; // 1 s / 59.92
    std::int64_t deadline = 0;
    pacing_time_to_deadline(1000, deadline);
    const std::int64_t planned = deadline;
    int unslept = 0;
    std::int64_t now = planned + 150000000;
    while (pacing_time_to_deadline(now, deadline) == 0) {
        ++unslept;
        now += 2000000; // each catch-up frame takes 2 ms
    }
    EXPECT_GE(unslept, 9);
    EXPECT_EQ(deadline, planned + (unslept + 1) * p) << "no period lost";
}

TEST(Pacing, FramesRunAheadMoveTheScheduleOnlyOfALoopOnTime)
{
    constexpr std::int64_t p = 16688918; // 1 s / 59.92
    // On time, three frames ahead: the schedule moves three periods earlier, and the frames
    // behind it run at once.
    std::int64_t deadline = 0, plain = 0;
    pacing_time_to_deadline(1000, deadline);
    pacing_time_to_deadline(1000, plain);
    const std::int64_t now = deadline - p / 2;
    EXPECT_EQ(pacing_time_to_deadline(now, deadline, 3), 0);
    EXPECT_GT(pacing_time_to_deadline(now, plain), 0);
    EXPECT_EQ(deadline, plain - 3 * p);
    EXPECT_EQ(pacing_time_to_deadline(now, deadline), 0);
    // A loop still catching up runs no more than it owes.
    std::int64_t late = deadline;
    plain = deadline;
    pacing_time_to_deadline(late + 2 * p, late, 5);
    pacing_time_to_deadline(deadline + 2 * p, plain);
    EXPECT_EQ(late, plain);
}

// The loop's own step against a display whose presents wait for its retraces, 59.94 Hz where
// it reports 60, for 120 s, and then return at once: the schedule never lies more than a
// period ahead of the clock, and the change to sleeping waits at most a period of 59.92 frames
// a second.
TEST(Pacing, TheScheduleFollowsTheRetracesAndStartsAnewWhenVsyncEnds)
{
    pacing_choose(60);
    fake_display display{.retrace_ns = 16683350, .retraces_per_present = 1};
    std::int64_t most_ahead = 0, first_sleep = -1;
    int frames = 0;
    while (first_sleep < 0 && frames < 130 * 60) {
        ++frames;
        if (display.now > 120 * 1000000000LL)
            display.retraces_per_present = 0;
        if (frame_pacing.show)
            display.present();
        else
            display.now += display.work_ns;
        const pacing_plan plan = pacing_step(display.now, 0);
        if (app_use_vsync)
            most_ahead = std::max(most_ahead, frame_pacing.deadline_ns - display.now);
        else
            first_sleep = plan.wait_ns;
        display.now += plan.wait_ns;
    }
    EXPECT_LE(most_ahead, 16666667) << "the schedule ran ahead of the display";
    ASSERT_GE(first_sleep, 0) << "the pacing never left vsync";
    EXPECT_LE(first_sleep, 16688918);
}

// The loop's step under sleep pacing: a frame that finds the loop more than a frame behind runs
// unshown and without a wait, four in a row at the most; then one is shown again.
TEST(Pacing, ALoopMoreThanAFrameBehindRunsFramesUnshownFourInARowAtMost)
{
    constexpr std::int64_t p = 16688918; // 1 s / 59.92
    pacing_choose(144);                  // far from the console's rate: sleep pacing
    pacing_plan plan = pacing_step(1000, 0);
    EXPECT_EQ(plan.show, 1);
    EXPECT_EQ(plan.wait_ns, p);
    // Half a frame late: shown, at once.
    std::int64_t now = 1000 + p + p + p / 2;
    plan = pacing_step(now, 0);
    EXPECT_EQ(plan.show, 1);
    EXPECT_EQ(plan.wait_ns, 0);
    // Eight frames behind, each unshown frame taking 1 ms: four unshown, one shown, and on.
    now += 8 * p;
    const int expected[] = {0, 0, 0, 0, 1, 0, 0};
    for (const int show : expected) {
        plan = pacing_step(now, 0);
        EXPECT_EQ(plan.show, show);
        EXPECT_EQ(plan.wait_ns, 0);
        now += 1000000;
    }
    // Back on time: shown, and the loop sleeps again.
    for (int i = 0; i < 4; ++i) {
        plan = pacing_step(now, 0);
        now += 1000000 + plan.wait_ns;
    }
    EXPECT_EQ(plan.show, 1);
    EXPECT_GT(plan.wait_ns, 0);
}

// Under vsync the shown frame waits for the retrace; frames the sound wants run ahead follow it
// unshown without moving the schedule, and a loop more than a frame behind its retraces runs
// unshown frames too.
TEST(Pacing, UnderVsyncFramesOwedToTheSoundAndLateFramesRunUnshown)
{
    constexpr std::int64_t p = 16666666; // 60 Hz
    pacing_choose(60);
    std::int64_t now = p;
    pacing_plan plan = pacing_step(now, 0);
    EXPECT_EQ(plan.show, 1);
    // The sound wants three frames: three unshown, then a shown one.
    now += p;
    EXPECT_EQ(pacing_step(now, 3).show, 0);
    for (const int show : {0, 0, 1}) {
        now += 1000000;
        EXPECT_EQ(pacing_step(now, 0).show, show);
    }
    // The next retraces: shown, nothing owed, the schedule unmoved by the extra frames.
    now = 3 * p + 1000000;
    EXPECT_EQ(pacing_step(now, 0).show, 1);
    // A present that came back four periods later: the retraces of three frames have passed,
    // and the loop catches up with three frames unshown before it shows one again.
    now += 4 * p;
    for (const int show : {0, 0, 0, 1}) {
        EXPECT_EQ(pacing_step(now, 0).show, show);
        now += 1000000;
    }
}

} // namespace
