#!/usr/bin/env bash
# Runs the player on a Master System, a Game Gear and an SG-1000 program in an Xvfb window and
# checks what a user would see and hear: known colours at known spots of the picture in the
# window, the same picture as the headless runner's frame where the program holds still, the
# PSG tone in the audio file where the program plays one, and a clean exit on the quit key.
# Usage: window8_test.sh PLAYER RUN_FRAMES SMS_PROGRAM FIXTURE_DIR WORK_DIR
# SMS_PROGRAM is the shared homebrew bar picture (silent); the fixtures are the project's own
# z80asm programs, which sound a tone.
set -uo pipefail
player=$1 run_frames=$2 bars=$3 fixtures=$4 work=$5

. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"

require_tools Xvfb xdotool xwd convert compare
[ -f "$bars" ] || skip "homebrew program missing: $bars"
[ -x "$run_frames" ] || skip "headless runner not built: $run_frames"

begin_window_test "$work"

# Each channel within 0x30 of the expected: the window's scaling blends only at edges.
near() {
    local a=$1 b=$2 i
    for i in 0 2 4; do
        local d=$((16#${a:$i:2} - 16#${b:$i:2}))
        [ "${d#-}" -le 48 ] || return 1
    done
}

# run_case NAME IMAGE SOUNDING STILL SPOTS...: SPOTS are x,y=RRGGBB in picture pixels; STILL 1
# compares the whole picture with the runner's frame.
run_case() {
    local name=$1 image=$2 sounding=$3 still=$4
    shift 4
    mkdir -p "$name" && cd "$name" || fail "$name: no work folder"
    "$run_frames" "$image" 300 --png runner.png >runner.out 2>&1 || fail "$name: runner: $(cat runner.out)"

    start_player_window "$image"
    # An 8-bit image has no header name: the window is titled by the file's name.
    local title
    title=$(xdotool getwindowname "$window" 2>/dev/null)
    [ "$title" = "$(basename "$image")" ] || fail "$name: the window's title is '$title', not $(basename "$image")"
    xdotool windowsize "$window" 512 384
    # Until the player has presented the resized picture and the program has drawn it, the
    # window shows something else.
    problem=
    wait_until 120 window_checks_out "$name" "$still" "$@"
    # Sounding programs play from the start: wait for a fifth of a second of tone.
    [ "$sounding" -eq 0 ] || wait_until 120 eval '[ "$(loud_samples)" -gt 10000 ]'
    quit_player_with_escape
    local status=$?
    [ -z "$problem" ] || fail "$problem"
    [ "$status" -eq 0 ] || fail "$name: exit status $status; stderr: $(cat player.err)"
    local loud
    loud=$(loud_samples)
    echo "$name: audio $(stat -c %s audio.raw) bytes, $loud loud samples"
    [ "$sounding" -eq 0 ] || [ "$loud" -gt 10000 ] || fail "$name: the audio file is silent"
    cd ..
}

# loud_samples: prints how many samples of the audio file are far from silence.
loud_samples() {
    od -An -t d2 -v -w2 audio.raw | awk '{ v = $1 < 0 ? -$1 : $1; if (v > 256) n++ } END { print n + 0 }'
}

# window_checks_out NAME STILL SPOTS...: true when the window shows the expected picture; what
# is wrong with the last shot is kept in $problem.
window_checks_out() { problem=$(check_window "$@"); }

# check_window NAME STILL SPOTS...: takes a screenshot of $window and prints what is wrong with
# it (status 1), or nothing.
check_window() {
    local name=$1 still=$2
    shift 2
    xwd -silent -id "$window" >window.xwd || { echo "$name: no screenshot"; return 1; }
    # Every 8-bit picture keeps the 4:3 of the 256 x 192 one in the fit layout, the Game
    # Gear's window too; the window's picture is scaled back to the runner's size.
    convert xwd:window.xwd window.png || { echo "$name: no screenshot"; return 1; }
    local rw rh ww wh pw ph
    read -r rw rh < <(convert runner.png -format '%w %h\n' info:)
    read -r ww wh < <(convert window.png -format '%w %h\n' info:)
    ph=$wh pw=$((wh * 4 / 3))
    if [ "$pw" -gt "$ww" ]; then pw=$ww ph=$((ww * 3 / 4)); fi
    convert window.png -crop "${pw}x${ph}+$(((ww - pw) / 2))+$(((wh - ph) / 2))" +repage \
        -resize "${rw}x${rh}!" shown.png

    local spot format= seen
    for spot in "$@"; do
        local at=${spot%=*}
        format+="%[hex:p{$at}] "
    done
    read -r -a seen < <(convert shown.png -format "$format\n" info:)
    local i=0
    for spot in "$@"; do
        local at=${spot%=*} want=${spot#*=} got=${seen[$i]:0:6}
        near "$got" "$want" || { echo "$name: pixel $at is $got in the window, not $want"; return 1; }
        i=$((i + 1))
    done
    if [ "$still" -eq 1 ]; then
        local error
        error=$(compare -metric RMSE shown.png runner.png null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
        awk -v e="$error" 'BEGIN { exit !(e < 0.15) }' || { echo "$name: the window differs from the runner (RMSE $error)"; return 1; }
    fi
}

# Seven bars between black borders.
run_case bars "$bars" 0 1 8,96=000000 32,96=AAAAAA 64,96=AAAA00 96,96=00AAAA 128,96=00AA00 \
    160,96=AA00AA 192,96=AA0000 224,96=0000AA 248,96=000000
# A scrolling background: only its sprites, white boxes, hold still.
run_case sms "$fixtures/mode4_scroll.sms" 1 0 16,48=FFFFFF 88,48=FFFFFF 184,48=FFFFFF \
    110,107=FFFFFF
# The 160 x 144 window: its magenta frame on all four sides.
run_case gg "$fixtures/gg_crop.gg" 1 1 4,72=FF00FF 80,4=FF00FF 155,72=FF00FF 80,139=FF00FF
# Graphics I: magnified sprites, green, red, red, yellow and white circles.
run_case sg "$fixtures/tms_graphics1.sg" 1 1 24,75=21C842 72,75=D4524D 120,75=FC5554 \
    168,75=D4C154 216,75=FFFFFF
echo "PASSED"
