#!/usr/bin/env bash
# Runs the player on a generated disc with the project's CD boot program as the boot ROM
# "bios_CD_U.bin" in the working folder, in an Xvfb window, and checks what a user would see,
# hear and keep: the disc's name as the window's title, the boot program's picture in the
# window, sound in the audio file, a clean exit on the quit key, and the backup files: "scd.brm"
# for the unit's backup RAM and "cart.brm" for the RAM cartridge, written formatted at exit (also
# when the display goes away) and read back at the next start.
# The boot program writes "KRVX" and a count of its starts into the first bytes of both
# memories, so a count that goes on from the last run shows that the file was read.
# Usage: cd_window_test.sh PLAYER CD_BOOT_FOLDER EXPECTED_PNG WORK_DIR
# CD_BOOT_FOLDER writes the disc, its cue sheet and the boot program images into a folder;
# EXPECTED_PNG is the boot program's picture as the end-to-end tests check it.
set -uo pipefail
player=$1 make_folder=$2 expected=$3 work=$4

. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"

require_tools Xvfb xdotool xwd convert compare
[ -x "$make_folder" ] || skip "the CD boot folder writer is not built: $make_folder"
[ -f "$expected" ] || fail "no expected picture: $expected"

begin_window_test "$work"
"$make_folder" . || fail "could not write the boot program's folder"

# The format block's second half ends every formatted CD backup memory.
signature="$(printf 'SEGA_CD_ROM\0\1\0\0\0RAM_CARTRIDGE___' | od -An -v -tx1 | tr -d ' \n')"

# check_backup FILE SIZE LAST: FILE holds SIZE bytes, formatted, with the boot program's mark
# counting one or two starts more than LAST (the run's power-on, and its reset unless the reset
# came before the console ran); the count is left in $starts.
check_backup() {
    local file=$1 size=$2 last=$3
    [ -f "$file" ] || fail "no $file at exit"
    [ "$(stat -c %s "$file")" -eq "$size" ] || fail "$file is $(stat -c %s "$file") bytes, not $size"
    [ "$(tail -c 32 "$file" | od -An -v -tx1 | tr -d ' \n')" = "$signature" ] ||
        fail "$file does not end in the backup-RAM signature"
    local mark
    mark=$(head -c 5 "$file" | od -An -v -tx1 | tr -d ' \n')
    [ "${mark:0:8}" = 4b525658 ] || fail "$file starts with $mark, not \"KRVX\" and a count"
    starts=$((16#${mark:8:2}))
    [ "$starts" -gt "$last" ] && [ "$starts" -le $((last + 2)) ] ||
        fail "$file counts $starts starts after $last, not one or two more"
    echo "$file: $size bytes, formatted, $starts starts"
}

# check_backups LAST: both memories of a run without a cartridge, marked at the same starts;
# $starts is their count.
check_backups() {
    check_backup scd.brm 8192 "$1"
    local unit=$starts
    check_backup cart.brm 524288 "$1"
    [ "$starts" -eq "$unit" ] || fail "cart.brm counts $starts starts, scd.brm $unit"
}

# quit_player: the quit key, then the exit status must be 0.
quit_player() {
    quit_player_with_escape
    local status=$?
    [ "$status" -eq 0 ] || fail "exit status $status; stderr: $(cat player.err)"
}

# check_window: takes a screenshot and prints what is wrong with it (status 1), or nothing.
check_window() {
    xwd -silent -id "$window" >window.xwd || { echo "no screenshot"; return 1; }
    convert xwd:window.xwd window.png || { echo "no screenshot"; return 1; }
    local rw rh ww wh pw error
    read -r rw rh < <(convert "$expected" -format '%w %h\n' info:)
    read -r ww wh < <(convert window.png -format '%w %h\n' info:)
    pw=$((wh * rw / rh))
    # The window is twice the picture's size and the player scales by whole pixels there, so
    # every second pixel is the picture's own: the same picture is an RMSE of 0.
    convert window.png -crop "${pw}x${wh}+$(((ww - pw) / 2))+0" +repage -sample "${rw}x${rh}!" \
        shown.png
    error=$(compare -metric RMSE shown.png "$expected" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
    echo "window ${ww}x${wh}, picture ${rw}x${rh}, RMSE $error" >&2
    awk -v e="$error" 'BEGIN { exit !(e < 0.05) }' ||
        { echo "the window does not show the boot program's picture (RMSE $error)"; return 1; }
}

# window_shows_picture: true once the window shows the boot program's picture; what is wrong
# with the last shot is kept in $problem.
window_shows_picture() { problem=$(check_window); }

# show_picture: the boot program picks its mode from pad 1 when it starts, so the reset key with
# start held restarts it in the mode that draws and sounds (the ASIC's picture, eight PCM
# channels and the disc's CD audio track); start stays held until the picture shows. The
# program has marked both memories by then, at power-on and at the reset (once only when the
# keys came before the console's first frame).
show_picture() {
    xdotool windowsize "$window" 512 448
    xdotool keydown --window "$window" Return
    xdotool key --window "$window" Tab
    wait_until 120 window_shows_picture
    local shown=$?
    xdotool keyup --window "$window" Return
    [ "$shown" -eq 0 ] || fail "${problem:-the player ended}; stderr: $(cat player.err)"
}

# First start, no backup files.
start_player_window disc.cue
title=$(xdotool getwindowname "$window")
[ "$title" = "KRVX CD BOOT TEST DISC" ] || fail "window title \"$title\", not the disc's name"
show_picture
# loud_samples: prints how many samples of the audio file are far from silence.
loud_samples() {
    od -An -t d2 -v -w2 audio.raw | awk '{ v = $1 < 0 ? -$1 : $1; if (v > 256) n++ } END { print n + 0 }'
}
# A second of sound is 88,200 samples.
wait_until 120 eval '[ "$(loud_samples)" -gt 88200 ]'
loud=$(loud_samples)
quit_player
echo "audio: $(stat -c %s audio.raw) bytes, $loud loud samples"
[ "$loud" -gt 88200 ] || fail "the audio file is silent"
check_backups 0

# Second start on the files of the first.
start_player_window disc.cue
show_picture
quit_player
check_backups "$starts"

# Third start, ended by the display going away: the files are still written.
start_player_window disc.cue
show_picture
stop_xvfb
wait_for_exit "$player_pid"
status=$?
player_pid=
[ "$status" -ne 0 ] && [ "$status" -lt 128 ] || fail "exit status $status when the display went"
check_backups "$starts"
start_xvfb

# A cartridge with the disc beside it: a ROM cartridge in the slot, so no RAM cartridge file.
mkdir cart && cd cart || fail "no work folder"
"$make_folder" . || fail "could not write the boot program's folder"
start_player_window cart.bin
show_picture
quit_player
check_backup scd.brm 8192 0
[ ! -e cart.brm ] || fail "cart.brm written with a ROM cartridge in the slot"
echo "PASSED"
