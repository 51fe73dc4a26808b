#!/usr/bin/env bash
# F11 on a display with no window manager: nothing makes the window fullscreen, so it keeps its
# size, and the picture must stay laid out for that size, on the way in and on the way back,
# not for the whole screen (which shows a zoomed crop of it). The test's program shows a still
# picture, so the window's shots before and after each toggle are the same.
# Usage: fullscreen_test.sh PLAYER ROM WORK_DIR
set -uo pipefail
player=$1 rom=$2 work=$3
. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"
require_tools Xvfb xdotool xwd convert compare
[ -f "$rom" ] || skip "homebrew program missing: $rom"
begin_window_test "$work"
start_player_window "$rom"

# Saves the window's shot as $1; difference prints the RMSE of shot $1 against shot $2.
shot() {
    xwd -silent -id "$window" >shot.xwd && convert xwd:shot.xwd "$1" || fail "no screenshot"
}
difference() {
    compare -metric RMSE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/'
}

# The program's screen is still once its text is drawn: two shots half a second apart agree.
shot before.png
for _ in $(seq 40); do
    sleep 0.5
    shot still.png
    awk -v e="$(difference before.png still.png)" 'BEGIN { exit !(e == 0) }' && break
    mv still.png before.png
done
for step in in back; do
    xdotool key --window "$window" F11
    # A frame or two lays the picture out anew; the shot waits well past them.
    sleep 2
    shot "$step.png"
    error=$(difference before.png "$step.png")
    echo "F11 $step: RMSE $error against the window before"
    awk -v e="$error" 'BEGIN { exit !(e < 0.05) }' ||
        fail "after F11 ($step) the picture is not laid out for the window (RMSE $error)"
done
quit_player_with_escape
status=$?
cat player.err
[ "$status" -eq 0 ] || fail "exit status $status"
echo "PASSED"
