#!/usr/bin/env bash
# The console stands still while the player's window is minimised: a window shown for a few
# seconds, hidden for four and shown again runs only the frames of the time it was shown. The
# window is unmapped, which is what a window manager does to a window it minimises.
# Usage: minimised_test.sh PLAYER ROM WORK_DIR
set -uo pipefail
player=$1 rom=$2 work=$3
hidden=4
. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"
require_tools Xvfb xdotool
[ -f "$rom" ] || skip "homebrew program missing: $rom"
begin_window_test "$work"
start_player_window "$rom"
xdotool windowsize "$window" 400 224
# Shown for two seconds from the first picture on.
wait_until 120 picture_shown || fail "the window never showed the program: $(cat player.err)"
sleep 2
xdotool windowunmap "$window"
sleep "$hidden"
xdotool windowmap "$window"
sleep 2
quit_player_with_escape
status=$?
cat player.err
[ "$status" -eq 0 ] || fail "exit status $status"

read -r frames secs < <(awk '/^frames run:/ {print $3, $5}' player.err)
[ -n "${frames:-}" ] || fail "no report of the frames run"
shown=$(awk -v s="$secs" -v h="$hidden" 'BEGIN { printf "%.2f", s - h }')
echo "frames: $frames in $secs s, $shown s of them shown"
# A player that runs on while hidden runs about 59.92 frames in every second of the run; one
# that stands still runs them only while shown. Half the hidden time is the line between, so
# neither a busy machine's slower frames nor the time a window takes to hide decides it.
awk -v f="$frames" -v s="$secs" -v h="$hidden" 'BEGIN { exit !(f < 59.92 * (s - h / 2)) }' ||
    fail "$frames frames in $secs s: the console ran on while the window was minimised"
# And it runs again once shown.
awk -v f="$frames" -v s="$shown" 'BEGIN { exit !(f > 59.92 * s / 2) }' ||
    fail "$frames frames in $shown s shown: the console did not run again"
echo "PASSED"
