#!/usr/bin/env bash
# The player's standard output is a pipe whose reader has gone (as in "player | head -0"): its
# first line must not kill it. It runs on, in SDL's dummy video driver, and a SIGTERM ends it
# cleanly, with its report of the frames it ran.
# Usage: closed_output_test.sh PLAYER ROM WORK_DIR
set -uo pipefail
player=$1 rom=$2 work=$3
. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"
[ -f "$rom" ] || skip "homebrew program missing: $rom"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# A write end with no reader: open the fifo both ways, open it for writing, close the reader.
mkfifo out.fifo
exec 3<>out.fifo 4>out.fifo
exec 3<&-
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    "$player" "$rom" >&4 2>player.err &
player_pid=$!
exec 4>&-
wait_for_term_handler "$player_pid"
# The pacing line comes from the main loop, a second into the run: the first line of standard
# output lies behind it.
wait_until 120 grep -q -F "vsync does not pace the frames" player.err ||
    { wait "$player_pid"; fail "the player ended with status $?: $(cat player.err)"; }
kill -0 "$player_pid" 2>/dev/null || { wait "$player_pid"; fail "the player ended with status $?: $(cat player.err)"; }
kill -TERM "$player_pid"
wait_for_exit "$player_pid"
status=$?
cat player.err
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q '^frames run: ' player.err || fail "no report of the frames run"
echo "PASSED"
