#!/usr/bin/env bash
# Runs the player on a homebrew program in an Xvfb window for a few seconds and checks what a
# user would see and hear: the game's picture in the window (against the headless runner's
# frame), sound in the audio file, a clean exit on the quit key, the battery save, a frame rate
# within 5% of the console's 59.92 per second and the player's line about the sound. The test
# runs alone (RUN_SERIAL), and the time the player and the X server spent ready to run but
# waiting for a processor is the machine's, not the pacing's: a busy machine may slow the
# player by that much.
# Usage: window_test.sh PLAYER RUN_FRAMES ROM_DIR WORK_DIR [TEST_CARD]
# The project's test card plays a tune, so the audio check runs on it; the shared homebrew
# programs make no sound, so with one of them only the picture, exit and rate are checked.
set -uo pipefail
player=$1 run_frames=$2 rom_dir=$3 work=$4 card=${5:-}
rom="$rom_dir/console.bin"
sounding=0
if [ -n "$card" ] && [ -f "$card" ]; then rom=$card sounding=1; fi
seconds=5

. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"

require_tools Xvfb xdotool xwd convert compare xev xprop
[ -f "$rom" ] || skip "homebrew program missing: $rom"
[ -x "$run_frames" ] || skip "headless runner not built: $run_frames"

begin_window_test "$work"

# The runner's frame first, so that nothing runs beside the player while it is timed.
"$run_frames" "$rom" 300 --png runner.png >runner.out 2>&1 || fail "runner: $(cat runner.out)"

# window_shows_game: true when the window's picture, scaled back to the viewport, is the
# runner's frame; the last difference is kept in $error.
window_shows_game() {
    window_shot window.png || return 1
    read -r rw rh < <(convert runner.png -format '%w %h\n' info:)
    read -r ww wh < <(convert window.png -format '%w %h\n' info:)
    # The fit layout centres the picture at the window's height.
    pw=$((wh * rw / rh)); px=$(((ww - pw) / 2))
    convert window.png -crop "${pw}x${wh}+${px}+0" +repage -resize "${rw}x${rh}!" shown.png
    error=$(picture_difference shown.png runner.png)
    # The two frames are seconds apart, so a moving sprite and counters differ (about 0.08); a
    # blank window or a picture shifted by 40 pixels is 0.45 or more.
    awk -v e="$error" 'BEGIN { exit !(e < 0.15) }'
}

# The top-level windows mapped on the screen, from before the player starts: the player maps
# one window and keeps it (one made anew for the GL renderer would be mapped twice, and keys
# sent to the first would be lost). The root's property set last says the watcher is listening.
xev -root -event substructure -event property >root-events.txt 2>&1 &
watcher=$!
watching() { xprop -root -f KRVX_WATCH 8s -set KRVX_WATCH 1; grep -q KRVX_WATCH root-events.txt; }
wait_until 30 watching || fail "the window watcher does not start: $(cat root-events.txt)"

# No config.json: the built-in configuration, whose binds quit on Escape.
start_player_window "$rom"
# The picture at its own size: a 3x window costs a software-rendered X server most of a frame
# per present, which is the display's cost, not the player's.
xdotool windowsize "$window" 400 224
shown_at=$SECONDS
error=
wait_until 120 window_shows_game || fail "the window does not show the game (RMSE ${error:-none})"
echo "window ${ww}x${wh}, picture ${rw}x${rh}, RMSE $error"
maps=$(grep -c '^MapNotify' root-events.txt)
kill "$watcher" 2>/dev/null
[ "$maps" -eq 1 ] || fail "$maps windows mapped, where the player maps one: $(grep -A2 '^MapNotify' root-events.txt)"
# The frame rate is taken over a run of some seconds.
while [ $((SECONDS - shown_at)) -lt "$seconds" ]; do sleep 0.2; done
# The second field of a thread's schedstat: nanoseconds spent waiting on a run queue.
waited_ns=$(awk '{ s += $2 } END { print s + 0 }' "/proc/$player_pid/schedstat" "/proc/$xvfb_pid/schedstat")
quit_player_with_escape
status=$?
cat player.err
[ "$status" -eq 0 ] || fail "exit status $status"

# Battery RAM is declared by "RA" at header offset 0x1B0.
if [ "$(dd if="$rom" bs=1 skip=$((0x1B0)) count=2 2>/dev/null)" = "RA" ]; then
    [ -s game.srm ] || fail "no game.srm beside a program with battery RAM"
    [ "$(stat -c %s game.srm)" -eq 65536 ] || fail "game.srm is not 64 KB"
fi

# Sound: 16-bit samples, some far from silence.
loud=$(od -An -t d2 -v -w2 audio.raw | awk '{ v = $1 < 0 ? -$1 : $1; if (v > 256) n++ } END { print n + 0 }')
echo "audio: $(stat -c %s audio.raw) bytes, $loud loud samples"
[ "$sounding" -eq 0 ] || [ "$loud" -gt 1000 ] || fail "the audio file is silent"

read -r frames secs < <(awk '/^frames run:/ {print $3, $5}' player.err)
rate=$(awk -v f="$frames" -v s="$secs" 'BEGIN { printf "%.2f", f / s }')
echo "frames: $frames in $secs s: $rate per second"
grep -q '^outside the core: ' player.err || fail "no report of the time outside the core"
# The sound's line: its counts, a rate ratio within the control's 0.5%, the queue's mean and
# highest level as the device's mixes found it (the mean never above the highest, and the
# highest within the 23 blocks the queue may hold, about 390 ms), and the callbacks that came late.
read -r low high mean most late < <(sed -n 's/^sound: [0-9]* frames of silence filled for an empty queue after the first 2 s, [0-9]* blocks dropped, rate ratio \([0-9.]*\) to \([0-9.]*\), queue \([0-9.]*\) ms on average and \([0-9.]*\) ms at most, \([0-9]*\) device callbacks more than half a period late$/\1 \2 \3 \4 \5/p' player.err)
[ -n "${late:-}" ] || fail "no report of the sound"
awk -v l="$low" -v h="$high" 'BEGIN { exit !(l >= 0.995 && h <= 1.005) }' ||
    fail "the rate ratio went from $low to $high, beyond 0.5%"
echo "queue: $mean ms on average, $most ms at most; $late callbacks late"
awk -v m="$mean" -v h="$most" 'BEGIN { exit !(m >= 0 && m <= h && h <= 400) }' ||
    fail "the queue's levels $mean ms on average and $most ms at most do not fit the queue"
awk -v r="$rate" 'BEGIN { exit !(r < 59.92 * 1.05) }' ||
    fail "the player ran $rate frames per second, faster than 59.92"
waited=$(awk -v w="$waited_ns" 'BEGIN { printf "%.3f", w / 1e9 }')
echo "waiting for a processor: $waited s (the player's main thread and the X server)"
awk -v f="$frames" -v s="$secs" -v w="$waited" 'BEGIN { exit !(f > 59.92 * 0.95 * (s - w)) }' ||
    fail "the player ran $rate frames per second, slower than 59.92, and waited only $waited s"
echo "PASSED"
