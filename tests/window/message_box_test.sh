#!/usr/bin/env bash
# A message box ends with the player. With no game the "ROM Missing" box is up, and a SIGTERM
# to the player's pid (a launcher's time limit, a logout) ends the player as the box's OK does,
# with status 1: the box must go with it, not stay on the screen held by a process of its own.
# The same with a disc whose CD boot ROM is missing, which shows the same box.
# Usage: message_box_test.sh PLAYER CD_BOOT_FOLDER WORK_DIR
set -uo pipefail
player=$1 make_folder=$2 work=$3
. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"
require_message_box
[ -x "$make_folder" ] || skip "the CD boot folder writer is not built: $make_folder"
begin_window_test "$work"

box_shown() { message_box_shown "ROM Missing"; }
box_gone() { ! box_shown; }

# box_ends_with_player CASE ARGS...: the player on ARGS shows the box, gets SIGTERM and ends
# with the box's status, and the box goes.
box_ends_with_player() {
    local case=$1
    shift
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" SDL_VIDEODRIVER=x11 \
    SDL_AUDIODRIVER=dummy "$player" "$@" >player.out 2>player.err &
    player_pid=$!
    wait_until 60 box_shown || fail "$case: no \"ROM Missing\" box: $(cat player.err)"
    kill -TERM "$player_pid"
    wait_for_exit "$player_pid"
    local status=$?
    player_pid=
    [ "$status" -ne 124 ] || fail "$case: the player did not end on SIGTERM"
    [ "$status" -eq 1 ] || fail "$case: exit status $status, not the box's 1: $(cat player.err)"
    wait_until 30 box_gone || fail "$case: the box stayed on the screen after the player ended"
    echo "$case: the box went with the player (status $status)"
}

box_ends_with_player "no game"
grep -q "no game named" player.err || fail "no game: $(cat player.err)"

"$make_folder" . || fail "could not write the boot program's folder"
rm -f bios_CD_U.bin
box_ends_with_player "a disc without the CD boot ROM" disc.cue
grep -q "needs the CD boot ROM" player.err || fail "disc: $(cat player.err)"
echo "PASSED"
