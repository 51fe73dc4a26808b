# Shell functions of the window tests: sourced, not run.
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

# Skips the test unless every tool named is installed.
require_tools() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh test)"
    done
}

# Skips the test unless SDL can draw a message box here and the test can find it: SDL draws
# its box with the X server's own fonts, and without them no box opens.
require_message_box() {
    require_tools Xvfb xdotool xwininfo
    [ -d /usr/share/fonts/X11/misc ] ||
        skip "the X server's fonts are not installed (scripts/deps.sh test)"
}

# message_box_shown TITLE: true while a box titled TITLE is up, a top-level window of that name.
message_box_shown() { xwininfo -root -tree 2>/dev/null | grep -qF "\"$1\": "; }

# Enters a fresh work folder $1 and starts the test's own X server; the player whose pid the
# test keeps in player_pid and the server both end with the script.
begin_window_test() {
    rm -rf "$1" && mkdir -p "$1" && cd "$1" || exit 1
    start_xvfb
    player_pid=
    trap end_window_test EXIT
}

end_window_test() {
    [ -n "${player_pid:-}" ] && kill "$player_pid" 2>/dev/null
    stop_xvfb
}

# Starts Xvfb in the current folder and exports its DISPLAY. Xvfb picks a free display itself
# and names it once it listens, so two runs (two build trees) never share one server. Two servers
# started in the same instant can still pick one number, and the one that loses the display's
# lock file ends ("Server is already active"): that start is tried again. Without -noreset the
# server resets whenever its last client leaves, and SDL's probe connection leaving just before
# the player connects for good is such a moment. The screen is $xvfb_screen when the test sets it.
start_xvfb() {
    local attempt
    for attempt in 1 2 3; do
        rm -f display.txt
        Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1280x800x24}" -nolisten tcp -noreset 3>display.txt >xvfb.log 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 300); do
            [ -s display.txt ] && break
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s display.txt ]; then
            export DISPLAY=":$(head -1 display.txt)"
            for _ in $(seq 300); do
                xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
                kill -0 "$xvfb_pid" 2>/dev/null || break
                sleep 0.1
            done
        fi
        echo "attempt $attempt: Xvfb did not start: $(cat xvfb.log)"
        stop_xvfb
    done
    fail "Xvfb did not start: $(cat xvfb.log)"
}

stop_xvfb() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
}

# Prints the window of process $1 once it is final; prints nothing when the process ends or no
# window appears within a minute (a busy machine starts a sanitized build slowly). The search
# waits for the player's first line in file $2, which it prints once its window, renderer and
# title are set. The server is the test's own, so a named top-level window is the player's even
# when the search by process misses it.
find_window() {
    local window=
    local end=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$end" ]; do
        if [ -s "$2" ]; then
            window=$(xdotool search --pid "$1" 2>/dev/null | head -1)
            [ -n "$window" ] || window=$(xdotool search --onlyvisible --name '.' 2>/dev/null | head -1)
            [ -n "$window" ] && break
        fi
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    echo "$window"
}

# True while the test's X server runs and answers.
display_answers() {
    kill -0 "${xvfb_pid:-0}" 2>/dev/null && xdotool getdisplaygeometry >/dev/null 2>&1
}

# start_player_window ARGS...: starts the player on ARGS in the current folder (its output in
# player.out and player.err, its sound in audio.raw) and waits for its window; sets player_pid
# and window, or fails. A window that never appears because the X server went away or could
# not be reached is the machine's fault, not the player's: the server is started again and the
# player with it, up to twice.
start_player_window() {
    local attempt
    for attempt in 1 2 3; do
        # The X and SDL libraries keep a few small allocations to exit; leaks are checked by
        # the unit tests, not against the system's libraries here.
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" SDL_VIDEODRIVER=x11 \
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$PWD/audio.raw" \
            "$player" "$@" >player.out 2>player.err &
        player_pid=$!
        window=$(find_window "$player_pid" player.out)
        [ -n "$window" ] && return 0
        local why="no player window"
        kill -0 "$player_pid" 2>/dev/null || why="the player ended with no window"
        kill "$player_pid" 2>/dev/null
        wait "$player_pid" 2>/dev/null
        player_pid=
        if display_answers && ! grep -q 'SDL video:' player.err; then
            fail "$why; stderr: $(cat player.err)"
        fi
        echo "attempt $attempt: $why; the X server did not answer; Xvfb log: $(cat xvfb.log)"
        echo "player stderr: $(cat player.err)"
        stop_xvfb
        start_xvfb
    done
    fail "the X server did not answer in three attempts"
}

# Waits up to thirty seconds for process $1 to end and returns its exit status; a process still
# running then is killed, and the status is 124. Ending writes and syncs the backup files,
# which a busy disk can make slow.
wait_for_exit() {
    for _ in $(seq 300); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$1" 2>/dev/null; then
        echo "the player did not end within thirty seconds" >&2
        kill -9 "$1" 2>/dev/null
        wait "$1" 2>/dev/null
        return 124
    fi
    wait "$1"
}

# Waits up to 30 s until process $1 catches signal number $2 (bit $2 - 1 of SigCgt in its
# status), so a test that ends it with a signal never hits it before its handler is in place.
wait_for_signal_handler() {
    local pid=$1 signal=$2 mask
    for _ in $(seq 300); do
        mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 1
        [ -n "$mask" ] || return 1
        (( (16#$mask >> (signal - 1)) & 1 )) && return 0
        sleep 0.1
    done
    return 1
}

wait_for_term_handler() { wait_for_signal_handler "$1" 15; }

# run_dummy_player_until_term PROGRAM ARGS...: runs the player (or a script that execs it) in the
# current folder with SDL's dummy drivers, its output in $work/player.out and $work/player.err,
# ends it with SIGTERM once it takes the signal and returns its exit status.
run_dummy_player_until_term() {
    (
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec "$@"
    ) >"$work/player.out" 2>"$work/player.err" &
    player_pid=$!
    if ! wait_for_term_handler "$player_pid"; then
        kill -9 "$player_pid" 2>/dev/null
        fail "the player never caught SIGTERM: $(cat "$work/player.err")"
    fi
    kill -TERM "$player_pid"
    wait_for_exit "$player_pid"
}

# Quits the player with Escape (the built-in binds) and waits for it; returns its exit status.
quit_player_with_escape() {
    xdotool key --window "$window" Escape
    wait_for_exit "$player_pid"
    local status=$?
    player_pid=
    return "$status"
}

# window_shot FILE: saves the shot of $window as the PNG file FILE; false when there is none.
window_shot() {
    xwd -silent -id "$window" >"$1.xwd" && convert "xwd:$1.xwd" "$1" && rm -f "$1.xwd"
}

# picture_difference A B: prints the RMSE of picture A against picture B (0 to 1).
picture_difference() {
    compare -metric RMSE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/'
}

# picture_drawn FILE: true when the picture holds more than one colour. A window the player
# has not drawn into yet, and a frame the program has not drawn, are one colour throughout.
picture_drawn() {
    [ "$(convert "$1" -format '%k' info:)" -gt 1 ]
}

# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds; false
# when it has not within SECONDS. Every wait of the window tests is on something the test
# means to see, with a limit far past what a busy machine takes.
wait_until() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        kill -0 "${player_pid:-$$}" 2>/dev/null || return 1
        sleep 0.1
    done
}

# still_picture_shown FILE: true when the window shows a drawn picture that the next shot
# agrees with, which is then kept as FILE.
still_picture_shown() {
    window_shot still-a.png && picture_drawn still-a.png && window_shot still-b.png &&
        [ "$(picture_difference still-a.png still-b.png)" = 0 ] && mv still-b.png "$1"
}

# picture_shown: true once the window shows a drawn picture: the player has run frames.
picture_shown() {
    window_shot drawn.png && picture_drawn drawn.png
}

# stderr_lines TEXT: prints how many lines of player.err hold TEXT.
stderr_lines() {
    grep -c -F -- "$1" player.err 2>/dev/null
}
