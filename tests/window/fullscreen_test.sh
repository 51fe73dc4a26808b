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

# The program's screen once its text is drawn and holds still; a window not yet drawn into is
# black throughout, and so are two shots of it.
wait_until 120 still_picture_shown before.png ||
    fail "the window never showed a still picture: $(cat player.err)"

# laid_out_as_before STEP: true when the window shows the picture of before.png in two shots,
# the second taken after the player has presented more frames.
laid_out_as_before() {
    local shot
    for shot in 1 2; do
        window_shot "$1.png" || return 1
        error=$(picture_difference before.png "$1.png")
        awk -v e="$error" 'BEGIN { exit !(e < 0.05) }' || return 1
    done
}

notice="no window manager to make the window fullscreen"
toggles=0
for step in in back; do
    xdotool key --window "$window" F11
    toggles=$((toggles + 1))
    # The player says when it has taken the key; the next frames show its layout.
    wait_until 60 eval '[ "$(stderr_lines "$notice")" -ge '"$toggles"' ]' ||
        fail "the player did not take F11 ($step): $(cat player.err)"
    if ! wait_until 30 laid_out_as_before "$step"; then
        fail "after F11 ($step) the picture is not laid out for the window (RMSE $error)"
    fi
    echo "F11 $step: RMSE $error against the window before"
done
quit_player_with_escape
status=$?
cat player.err
[ "$status" -eq 0 ] || fail "exit status $status"
echo "PASSED"
