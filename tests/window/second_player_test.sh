#!/usr/bin/env bash
# A second player started in a folder whose saves a first player keeps writes none of them, so
# nothing of its play is kept: it says so where the user looks, in its window's title for as long
# as it runs (the game's name and "not saved") and on standard error at its quit, besides its
# line at start-up. The first player, which saves, says nothing of the kind.
# The first player runs in SDL's dummy video driver, the second in an Xvfb window.
# Usage: second_player_test.sh PLAYER ROM WORK_DIR
set -uo pipefail
player=$1 rom=$2 work=$3
. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"
require_tools Xvfb xdotool
[ -f "$rom" ] || skip "homebrew program missing: $rom"
[ "$(dd if="$rom" bs=1 skip=$((0x1B0)) count=2 2>/dev/null)" = "RA" ] ||
    skip "$rom declares no battery RAM"
begin_window_test "$work"

# The first player holds the folder's lock once its first line is out.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$player" "$rom" >first.out 2>first.err &
first_pid=$!
trap 'kill "$first_pid" 2>/dev/null; end_window_test' EXIT
wait_until 120 test -s first.out || fail "the first player did not start: $(cat first.err)"

start_player_window "$rom"
# The header's international name of the program.
expected='SAMPLE PROGRAM (not saved)'
title=
shows_title() { title=$(xdotool getwindowname "$window" 2>/dev/null) && [ "$title" = "$expected" ]; }
wait_until 60 shows_title || fail "the window's title is \"$title\", not \"$expected\""
wait_until 120 grep -q '^another player running in this folder' player.err ||
    fail "no start-up line: $(cat player.err)"
quit_player_with_escape
status=$?
cat player.err
[ "$status" -eq 0 ] || fail "exit status $status"
quit_line="this run's play is not saved: another player keeps ./game.srm"
at_quit=$(grep -nxF "$quit_line" player.err | cut -d: -f1)
at_frames=$(grep -n '^frames run: ' player.err | head -1 | cut -d: -f1)
[ -n "$at_quit" ] || fail "no line at the quit: $quit_line"
[ -n "$at_frames" ] && [ "$at_quit" -gt "$at_frames" ] || fail "the line is not said at the quit"

kill -TERM "$first_pid"
wait_for_exit "$first_pid"
status=$?
cat first.err
[ "$status" -eq 0 ] || fail "the first player's exit status $status"
! grep -q 'not saved' first.err || fail "the first player, which saves, says it does not"
[ -s game.srm ] || fail "the first player wrote no game.srm"
echo "PASSED"
