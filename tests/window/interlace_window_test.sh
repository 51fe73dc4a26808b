#!/usr/bin/env bash
# Runs the player on the interlace mode-1 probe in an Xvfb window and checks that the picture
# fills the window as a non-interlaced picture of the same screen does: both fields (448 rows)
# drawn at the 400 x 224 screen's aspect, the same picture as the headless runner's frame, and
# known cells at known spots.
# Usage: interlace_window_test.sh PLAYER RUN_FRAMES PROBE WORK_DIR
set -uo pipefail
player=$1 run_frames=$2 probe=$3 work=$4

. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"

require_tools Xvfb xdotool xwd convert compare
[ -f "$probe" ] || skip "interlace probe not built: $probe"
[ -x "$run_frames" ] || skip "headless runner not built: $run_frames"

begin_window_test "$work"
"$run_frames" "$probe" 120 --png runner.png >runner.out 2>&1 || fail "runner: $(cat runner.out)"
read -r rw rh < <(convert runner.png -format '%w %h\n' info:)
[ "$rw" -eq 400 ] && [ "$rh" -eq 448 ] || fail "the runner's frame is ${rw}x${rh}, not 400x448"

start_player_window "$probe"
# Twice the screen's size: the fit layout fills it exactly.
xdotool windowsize "$window" 800 448

# check_window: prints what is wrong with the window's picture (status 1), or nothing.
check_window() {
    xwd -silent -id "$window" >window.xwd && convert xwd:window.xwd window.png ||
        { echo "no screenshot"; return 1; }
    local ww wh
    read -r ww wh < <(convert window.png -format '%w %h\n' info:)
    [ "$ww" -eq 800 ] && [ "$wh" -eq 448 ] || { echo "the window is ${ww}x${wh}"; return 1; }
    # The whole window, scaled back to the runner's frame.
    convert window.png -resize "${rw}x${rh}!" shown.png
    # Picture pixels: the red marker and the one lit cell of the first row of cells, the
    # first lit cell of the last row, the black sides.
    local spots=(43,48=EE0000 291,48=EEEEEE 67,384=EEEEEE 67,48=444444 4,224=000000
                 396,224=000000) format= seen spot i=0
    for spot in "${spots[@]}"; do format+="%[hex:p{${spot%=*}}] "; done
    read -r -a seen < <(convert shown.png -format "$format\n" info:)
    for spot in "${spots[@]}"; do
        local got=${seen[$i]:0:6} want=${spot#*=} c
        for c in 0 2 4; do
            local d=$((16#${got:$c:2} - 16#${want:$c:2}))
            [ "${d#-}" -le 48 ] || { echo "pixel ${spot%=*} is $got in the window, not $want"; return 1; }
        done
        i=$((i + 1))
    done
    local error
    error=$(compare -metric RMSE shown.png runner.png null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
    echo "RMSE $error" >&2
    awk -v e="$error" 'BEGIN { exit !(e < 0.1) }' || { echo "the window differs from the runner (RMSE $error)"; return 1; }
}

# Until the player has presented the resized picture and the probe has drawn it, the window
# shows something else.
window_checks_out() { problem=$(check_window); }
wait_until 120 window_checks_out
quit_player_with_escape
status=$?
[ -z "$problem" ] || fail "$problem"
[ "$status" -eq 0 ] || fail "exit status $status; stderr: $(cat player.err)"
echo "PASSED"
