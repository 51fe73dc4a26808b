#!/usr/bin/env bash
# A display smaller than the window's 1200 x 672: the window opens at the largest size of that
# shape that fits the screen (Xvfb without a window manager has no panels, so its usable area
# is the whole screen), centred, instead of hanging off both sides.
# Usage: small_display_test.sh PLAYER ROM WORK_DIR
set -uo pipefail
player=$1 rom=$2 work=$3
. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"
require_tools Xvfb xdotool
[ -f "$rom" ] || skip "homebrew program missing: $rom"
xvfb_screen=1024x768x24
begin_window_test "$work"
[ "$(xdotool getdisplaygeometry)" = "1024 768" ] ||
    fail "the X server's screen is $(xdotool getdisplaygeometry), not 1024 768"
start_player_window "$rom"

# 1024 wide binds: 1024 x 672 / 1200 = 573.4 rows; (768 - 573) / 2 = 97 above.
xdotool getwindowgeometry "$window" >geometry.txt || fail "no geometry of the window"
cat geometry.txt
grep -q 'Geometry: 1024x573$' geometry.txt || fail "the window is not 1024 x 573"
grep -q 'Position: 0,97 ' geometry.txt || fail "the window is not at 0,97"
quit_player_with_escape
status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat player.err)"
echo "PASSED"
