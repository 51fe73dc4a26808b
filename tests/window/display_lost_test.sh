#!/usr/bin/env bash
# The display goes away under a running player (the X server ends): the player must end with
# an error status and its message, not abort, still say how many frames it ran, and still write
# the battery save of a program that has battery RAM (the test's program declares it).
# Usage: display_lost_test.sh PLAYER ROM WORK_DIR
set -uo pipefail
player=$1 rom=$2 work=$3
. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"
require_tools Xvfb xdotool
[ -f "$rom" ] || skip "homebrew program missing: $rom"
begin_window_test "$work"
start_player_window "$rom"
# Once the program's text shows, the console has run and its battery RAM has something to keep.
wait_until 120 picture_shown || fail "the window never showed the program: $(cat player.err)"
stop_xvfb
wait_for_exit "$player_pid"
status=$?
player_pid=
cat player.err
# 128 + n: ended by signal n (SIGABRT from a terminate is 134).
[ "$status" -ne 0 ] && [ "$status" -lt 128 ] || fail "exit status $status"
grep -q "^frames run: [1-9][0-9]* in " player.err || fail "no frames-run line after the display went"
[ "$(dd if="$rom" bs=1 skip=$((0x1B0)) count=2 2>/dev/null)" = "RA" ] ||
    fail "$rom declares no battery RAM"
[ -f game.srm ] || fail "no game.srm after the display went"
[ "$(stat -c %s game.srm)" -eq 65536 ] || fail "game.srm is not 64 KB"
echo "PASSED"
