#!/usr/bin/env bash
# The terminal the player was started from closes (SIGHUP): the player must quit as on the quit
# key, writing the battery save of a program that has battery RAM, not die unsaved. Started with
# the hangup ignored (as nohup does), it runs on.
# Runs in SDL's dummy video driver; no display is needed.
# Usage: hangup_test.sh PLAYER ROM WORK_DIR
set -uo pipefail
player=$1 rom=$2 work=$3
. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"
[ -f "$rom" ] || skip "homebrew program missing: $rom"
[ "$(dd if="$rom" bs=1 skip=$((0x1B0)) count=2 2>/dev/null)" = "RA" ] ||
    skip "$rom declares no battery RAM"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# start_player [ignore]: the player in the background, with SIGHUP ignored when asked.
start_player() {
    (
        [ "${1:-}" = ignore ] && trap '' HUP
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec "$player" "$rom"
    ) >player.out 2>player.err &
    player_pid=$!
}

# running: the player's loop is under way. The handlers are in place from the start-up on; the
# pacing line comes from the main loop, a second into the run.
running() {
    wait_until 120 grep -q -F "vsync does not pace the frames" player.err || {
        kill -9 "$player_pid" 2>/dev/null
        fail "the player's loop never ran: $(cat player.err)"
    }
}

start_player
if ! wait_for_signal_handler "$player_pid" 1; then
    kill -9 "$player_pid" 2>/dev/null
    fail "the player never caught SIGHUP: $(cat player.err)"
fi
running
kill -HUP "$player_pid"
wait_for_exit "$player_pid"
status=$?
cat player.err
[ "$status" -eq 0 ] || fail "exit status $status"
[ -f game.srm ] || fail "no game.srm after the hangup"
[ "$(stat -c %s game.srm)" -eq 65536 ] || fail "game.srm is not 64 KB"

start_player ignore
wait_for_term_handler "$player_pid" || fail "the player never caught SIGTERM: $(cat player.err)"
running
# Its handlers are in place: the hangup must still be ignored, so the kernel drops it when sent.
hangup_ignored=$(awk '/^SigIgn:/ {print $2}' "/proc/$player_pid/status")
(( (16#$hangup_ignored) & 1 )) || fail "the player no longer ignores SIGHUP"
kill -HUP "$player_pid"
kill -0 "$player_pid" 2>/dev/null ||
    { wait "$player_pid"; fail "an ignored hangup ended the player with status $?"; }
kill -TERM "$player_pid"
wait_for_exit "$player_pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
echo "PASSED"
