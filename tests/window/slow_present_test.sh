#!/usr/bin/env bash
# Presents that take 100 ms (six frames) each, as a software rasteriser's can on a busy machine:
# the console's frames and their sound must keep real time beside them, the picture giving way.
# The frames run within 5% of the console's rate, and the sound plays on at a quiet machine's
# delay: no silence filled, no block dropped, the queue under 80 ms on average (a loop that
# waits for each present runs about 44 frames a second here, and its queue runs dry). Each
# present is followed by a rest as long, so the pictures take at most half of the time: five
# pictures a second here, where presents without a rest come ten a second (as in the first
# second, while vsync is measured, which rests none): fewer than seven a second over the run.
# Usage: slow_present_test.sh PLAYER ROM WORK_DIR SHIM
set -uo pipefail
player=$1 rom=$2 work=$3 shim=$4
. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"
require_tools Xvfb xdotool
[ -f "$rom" ] || skip "test card missing: $rom"
[ -f "$shim" ] || fail "the slow present shim is not built: $shim"
begin_window_test "$work"
# A sanitized build's runtime wants to be the first library loaded, and the shim comes before it.
{
    echo '#!/bin/sh'
    echo 'ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \'
    printf '    SLOW_PRESENT_MS=100 SLOW_PRESENT_LOG=%q LD_PRELOAD=%q exec %q "$@"\n' \
        "$PWD/presents.log" "$shim" "$player"
} >player-slow
chmod +x player-slow
player=$PWD/player-slow
start_player_window "$rom"
# 40 pictures after the first: about 8 s of play, the first 2 s of which the count leaves out.
presents() { [ -f presents.log ] && wc -l <presents.log || echo 0; }
enough_pictures() { [ "$(presents)" -ge 41 ]; }
wait_until 180 enough_pictures || fail "only $(presents) pictures: $(cat player.err)"
kill -TERM "$player_pid"
wait_for_exit "$player_pid"
status=$?
player_pid=
cat player.err
[ "$status" -eq 0 ] || fail "exit status $status"
read -r frames seconds < <(sed -n 's/^frames run: \([0-9]*\) in \([0-9.]*\) s.*/\1 \2/p' player.err)
[ -n "${frames:-}" ] || fail "no frames-run line"
awk -v f="$frames" -v s="$seconds" 'BEGIN { r = f / s; exit !(r > 57 && r < 63) }' ||
    fail "$frames frames in $seconds s beside 100 ms presents"
pictures=$(presents)
awk -v p="$pictures" -v s="$seconds" 'BEGIN { exit !(p / s < 7) }' ||
    fail "$pictures pictures in $seconds s: the presents took more than half of the time"
line=$(grep '^sound: ' player.err) || fail "no sound line"
read -r filled dropped mean high < <(echo "$line" |
    sed -n 's/^sound: \([0-9]*\) frames of silence.*, \([0-9]*\) blocks dropped.*queue \([0-9.]*\) ms on average and \([0-9.]*\) ms at most.*/\1 \2 \3 \4/p')
[ -n "${high:-}" ] || fail "unreadable sound line: $line"
[ "$filled" -eq 0 ] && [ "$dropped" -eq 0 ] || fail "gaps beside slow presents: $line"
awk -v m="$mean" 'BEGIN { exit !(m < 80) }' ||
    fail "the queue was kept deep beside slow presents: $line"
echo "PASSED"
