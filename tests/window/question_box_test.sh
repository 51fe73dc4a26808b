#!/usr/bin/env bash
# The quit and reset questions ("confirm_quit", "confirm_reset") while the player is ended from
# outside. SDL shows the box from a forked child of the player, and the player waits for it.
# - The display goes away (a logout, a dropped remote session): the box's child loses its
#   connection too and Xlib exits it; that must not run the player's exit hook or any other exit
#   handler in the child (saves, the sound, the libraries' threads). The player takes the box
#   as a No and ends as on any lost display: one set of exit lines, one save, no backup copy,
#   no abort.
# - A quit signal to the player (a launcher's SIGTERM, Ctrl+C, a closed terminal): the question
#   ends as a No would and the player quits with its save.
# - A SIGTERM to the box's own process ends the box as a No; the player runs on.
# Usage: question_box_test.sh PLAYER ROM WORK_DIR EXIT_HANDLER_MARKER
set -uo pipefail
player=$1 rom=$2 work=$3 marker=$4
. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"
require_message_box
[ -f "$rom" ] || skip "homebrew program missing: $rom"
[ "$(dd if="$rom" bs=1 skip=$((0x1B0)) count=2 2>/dev/null)" = "RA" ] ||
    skip "$rom declares no battery RAM"
[ -f "$marker" ] || fail "the exit handler marker is not built: $marker"
begin_window_test "$work"
stop_xvfb
# The player with the marker preloaded: each process that runs the exit handlers says so, the
# player once, the box's child never. exec keeps the pid the test knows. A sanitized build's
# runtime wants to be the first library loaded, and the marker comes before it.
{
    echo '#!/bin/sh'
    echo 'ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \'
    printf '    LD_PRELOAD=%q exec %q "$@"\n' "$marker" "$player"
} >player-with-marker
chmod +x player-with-marker
player=$PWD/player-with-marker

box_shown() { message_box_shown "$title"; }
box_gone() { ! box_shown; }
# The box's process: the one child of the player's main thread, which shows the box.
box_process() { awk '{print $1}' "/proc/$player_pid/task/$player_pid/children"; }

# ask CASE KEY TITLE: a fresh folder and X server, the player on the program in a window with
# both questions asked, and the question of KEY on the screen.
ask() {
    local case=$1 key=$2
    title=$3
    mkdir -p "$work/$case" && cd "$work/$case" || exit 1
    echo '{"system": {"confirm_quit": true, "confirm_reset": true}}' >config.json
    start_xvfb
    start_player_window "$rom"
    # The program has run once its text shows, so its battery RAM has something to keep.
    wait_until 120 picture_shown || fail "$case: the window never showed the program: $(cat player.err)"
    xdotool key --window "$window" "$key"
    wait_until 60 box_shown || fail "$case: no \"$title\" box: $(cat player.err)"
}

# ended CASE STATUS...: the player has ended with one of the statuses given, its exit lines
# said once and its save written whole, with no backup copy beside it.
ended() {
    local case=$1 status pid=$player_pid
    shift
    wait_for_exit "$player_pid"
    status=$?
    player_pid=
    [ "$status" -ne 124 ] || fail "$case: the player hung: $(cat player.err)"
    local expected
    for expected; do [ "$status" -eq "$expected" ] && break; done
    [ "$status" -eq "$expected" ] || fail "$case: exit status $status: $(cat player.err)"
    [ "$(stderr_lines 'frames run: ')" -eq 1 ] || fail "$case: the exit lines: $(cat player.err)"
    [ "$(grep -c "^exit handlers ran in process $pid\$" player.err)" -eq 1 ] ||
        fail "$case: the player did not run its exit handlers once: $(cat player.err)"
    ! grep '^exit handlers ran in process ' player.err | grep -qv " $pid\$" ||
        fail "$case: the box's child ran the exit handlers: $(cat player.err)"
    [ -f game.srm ] && [ "$(stat -c %s game.srm)" -eq 65536 ] ||
        fail "$case: no 64 KB game.srm: $(ls -l)"
    ls game.srm.bak* >/dev/null 2>&1 && fail "$case: a backup copy appeared: $(ls -l)"
    echo "$case: ended with status $status"
}

# The display goes while the question is up: Xlib's own exit status is 1.
for question in "quit-display Escape Quit" "reset-display Tab Reset"; do
    read -r case key box <<<"$question"
    ask "$case" "$key" "$box"
    stop_xvfb
    ended "$case" 1
    stop_xvfb
done

# A quit signal while the question is up.
for question in "quit-term Escape Quit TERM" "quit-int Escape Quit INT" \
    "quit-hup Escape Quit HUP" "reset-term Tab Reset TERM"; do
    read -r case key box signal <<<"$question"
    ask "$case" "$key" "$box"
    kill -"$signal" "$player_pid"
    ended "$case" 0
    box_gone || fail "$case: the box stayed on the screen"
    stop_xvfb
done

# A SIGTERM to the box's own process: the box goes, the player runs on and asks again.
ask box-term Escape Quit
child=$(box_process)
[ -n "$child" ] || fail "box-term: the box has no process of its own"
kill -TERM "$child"
wait_until 30 box_gone || fail "box-term: the box stayed after a SIGTERM to its process"
kill -0 "$player_pid" 2>/dev/null || fail "box-term: the player ended: $(cat player.err)"
xdotool key --window "$window" Escape
wait_until 60 box_shown || fail "box-term: no second \"Quit\" box: $(cat player.err)"
kill -TERM "$player_pid"
ended box-term 0
stop_xvfb
echo "PASSED"
