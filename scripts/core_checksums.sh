#!/usr/bin/env bash
# Records what the core does on every test program at hand: run_frames runs each one and the
# checksums of its pictures (--png, at frames 1, 2, 3 and every 50th) and of all its sound
# (--wav) over FRAMES frames (600 by default, well past the main 68000's cycle-ratio change at frame
# 100) go into OUT, one line each. Given EXPECTED, an earlier OUT, it names every program whose
# picture or sound differs and exits 1. Use it around a change that must not change behaviour:
#   scripts/core_checksums.sh build-old/tools/run_frames old.txt
#   scripts/core_checksums.sh build-new/tools/run_frames new.txt old.txt
# Usage: core_checksums.sh [--fixtures BUILD] [--frames N] [--jobs N] RUN_FRAMES OUT [EXPECTED]
# The programs: the homebrew, 8-bit and compat programs of the shared test data, its probes
# assembled with every symbol set its README lists (m68k binutils and z80asm), the project's
# test card, and the project's CD boot program on its generated disc in each of its modes.
# BUILD is the build folder holding the test card and the CD boot folder writer (default: the
# one RUN_FRAMES sits in); the test data is ../shared/testdata or $KRVX_TESTDATA.
set -euo pipefail

usage() {
    sed -n 's/^# Usage: /usage: /p' "$0" >&2
    exit 2
}

frames=600 jobs=4 fixtures=
while [ $# -gt 0 ]; do
    case $1 in
    --fixtures) fixtures=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
    esac
done
[ $# -eq 2 ] || [ $# -eq 3 ] || usage
run_frames=$(realpath "$1") out=$(realpath -m "$2") expected=${3:+$(realpath "$3")}
[ -x "$run_frames" ] || { echo "no run_frames at $1" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
testdata=$(realpath "${KRVX_TESTDATA:-$here/../shared/testdata}")
fixtures=$(realpath "${fixtures:-$(dirname "$run_frames")/..}")
testcard=$fixtures/testcard/testcard.bin
cd_folder=$fixtures/tests/window/cd_boot_folder
for f in "$testcard" "$cd_folder"; do
    [ -e "$f" ] || { echo "no $f: build the testcard and cd_boot_folder targets" >&2; exit 2; }
done
for tool in m68k-linux-gnu-as m68k-linux-gnu-ld z80asm sha1sum; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The probes, built as the test data's README says.
m68k_probe() { # NAME SOURCE [--defsym NAME=VALUE ...]
    local name=$1 source=$2
    shift 2
    m68k-linux-gnu-as -m68000 "$@" -I "$testdata/probes" -o "$work/$name.o" \
        "$testdata/probes/$source"
    m68k-linux-gnu-ld -Ttext=0 -e 0 --oformat binary -o "$work/$name.bin" "$work/$name.o"
}
m68k_probe ilace1 ilace1.s
m68k_probe ilace2 ilace2.s
m68k_probe padhi padhi.s
m68k_probe padidle padidle.s
m68k_probe zdac-b0 zdac.s --defsym DLY=100 --defsym BANKRD=0
m68k_probe zdac-b1 zdac.s --defsym DLY=100 --defsym BANKRD=1
z80asm -o "$work/leftcol.sms" "$testdata/probes/leftcol.asm"

# Pad scripts (see run_frames.cpp); the CD boot program picks its mode from pad 1 at start-up.
printf '' >"$work/none.in"
printf '0 1 a\n' >"$work/cd-read.in"
printf '0 1 b\n' >"$work/cd-draw.in"
printf '0 1 c\n' >"$work/cd-pcm.in"
printf '0 1 up\n' >"$work/cd-audio.in"
printf '0 1 start\n' >"$work/cd-busy.in"
# Moves in the puzzle: a few slides, each held for some frames.
printf '150 1 left\n160 1\n200 1 up\n210 1\n250 1 right\n260 1\n300 1 down\n310 1\n' \
    >"$work/slides.in"
# Start on the tracker: it plays the song.
printf '200 1 start\n210 1\n' >"$work/start.in"

# NAME IMAGE INPUT [CD]: CD programs run in a fresh copy of the boot program's folder each, so
# no run reads the backup files of another.
programs=(
    "2048 $testdata/roms/2048.bin none"
    "2048-slides $testdata/roms/2048.bin slides"
    "console $testdata/roms/console.bin none"
    "fading-test $testdata/roms/fading-test.bin none"
    "scaling $testdata/roms/scaling.bin none"
    "sega-logo $testdata/roms/sega-logo.bin none"
    "smspte $testdata/roms-8bit/smspte.sms none"
    "mdtracker-song $testdata/roms-compat/mdtracker-song.bin none"
    "mdtracker-song-start $testdata/roms-compat/mdtracker-song.bin start"
    "ilace1 $work/ilace1.bin none"
    "ilace2 $work/ilace2.bin none"
    "padhi $work/padhi.bin none"
    "padidle $work/padidle.bin none"
    "zdac-DLY100-BANKRD0 $work/zdac-b0.bin none"
    "zdac-DLY100-BANKRD1 $work/zdac-b1.bin none"
    "leftcol $work/leftcol.sms none"
    "testcard $testcard none"
    "cd-handshake disc.cue none cd"
    "cd-read disc.cue cd-read cd"
    "cd-draw disc.cue cd-draw cd"
    "cd-pcm disc.cue cd-pcm cd"
    "cd-audio disc.cue cd-audio cd"
    "cd-busy disc.cue cd-busy cd"
    "cd-bootrom-draw boot.bin cd-draw cd"
    "cd-cartridge-draw cart.bin cd-draw cd"
)

points=(1 2 3)
for ((f = 50; f < frames; f += 50)); do points+=("$f"); done
points+=("$frames")

# One program: its lines into $work/NAME.sum.
run_one() {
    local name=$1 image=$2 input=$3 cd=${4:-}
    local dir=$work/run-$name
    mkdir -p "$dir"
    cd "$dir"
    local f
    for f in "${points[@]}"; do
        [ -z "$cd" ] || { rm -rf disc && "$cd_folder" disc >/dev/null && cd disc; }
        if [ "$f" -eq "$frames" ]; then
            "$run_frames" "$image" "$f" --input "$work/$input.in" --png out.png \
                --wav out.wav >/dev/null
            echo "$name sound $frames $(sha1sum <out.wav | cut -d' ' -f1)" >>"$dir.sound"
        else
            "$run_frames" "$image" "$f" --input "$work/$input.in" --png out.png >/dev/null
        fi
        echo "$name picture $f $(sha1sum <out.png | cut -d' ' -f1)" >>"$dir.sum"
        cd "$dir"
    done
    cat "$dir.sound" >>"$dir.sum"
    mv "$dir.sum" "$work/$name.sum"
}
export -f run_one
export work frames cd_folder run_frames
export points_list="${points[*]}"

printf '%s\n' "${programs[@]}" |
    xargs -P "$jobs" -L 1 bash -c 'points=($points_list); run_one "$@" ||
        { echo "$1: run_frames failed" >&2; exit 255; }' _
{
    echo "# core_checksums: ${#programs[@]} programs, $frames frames, pictures at frames ${points[*]}"
    for p in "${programs[@]}"; do cat "$work/${p%% *}.sum"; done
} >"$out"
echo "${#programs[@]} programs, $frames frames: checksums in $out"

[ -n "$expected" ] || exit 0
changes=$(diff <(grep -v '^#' "$expected") <(grep -v '^#' "$out") | grep '^[<>]' || true)
if [ -n "$changes" ]; then
    echo "$changes" >&2
    echo "differs from $expected:" $(echo "$changes" | cut -d' ' -f2 | sort -u) >&2
    exit 1
fi
echo "the same as $expected"
