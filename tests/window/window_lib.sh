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
# and names it once it listens, so two runs (two build trees) never share one server.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>display.txt >xvfb.log 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s display.txt ] && break; sleep 0.1; done
    [ -s display.txt ] || fail "Xvfb did not start: $(cat xvfb.log)"
    export DISPLAY=":$(head -1 display.txt)"
    for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
    xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb did not start: $(cat xvfb.log)"
}

stop_xvfb() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
}

# Prints the first window of process $1 once it exists; prints nothing when the process ends
# or no window appears within twenty seconds. The server is the test's own, so a named
# top-level window is the player's even when the search by process misses it.
find_window() {
    local window=
    for _ in $(seq 200); do
        window=$(xdotool search --pid "$1" 2>/dev/null | head -1)
        [ -n "$window" ] || window=$(xdotool search --onlyvisible --name '.' 2>/dev/null | head -1)
        [ -n "$window" ] && break
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    echo "$window"
}

# Waits up to five seconds for process $1 to end and returns its exit status.
wait_for_exit() {
    for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    wait "$1"
}
