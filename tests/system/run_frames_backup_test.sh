#!/usr/bin/env bash
# run_frames --srm: a program whose data lives in battery RAM runs headless with the RAM read
# from a file before the first frame and written back after the last, as the player keeps
# game.srm; and --help documents the options and the input script.
# The program adds 1 to the battery RAM's byte at 0x200001 at its start and then waits: a
# 64 KB image gets 64 KB of battery RAM at 0x200000, and byte 1 of the file holds that address.
# Usage: run_frames_backup_test.sh RUN_FRAMES WORK_DIR
set -uo pipefail
run_frames=$1 work=$2
fail() { echo "FAILED: $*"; exit 1; }
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1

# Vectors (stack 0xFFFFF0, start 0x200), the header's console name, then at 0x200:
# addq.b #1,($200001).l; bra.s *
{
    printf '\x00\xFF\xFF\xF0\x00\x00\x02\x00'
    head -c $((0x100 - 8)) /dev/zero
    printf 'SEGA MEGA DRIVE '
    head -c $((0x200 - 0x110)) /dev/zero
    printf '\x52\x39\x00\x20\x00\x01\x60\xFE'
    head -c $((0x10000 - 0x208)) /dev/zero
} >counter.bin

byte1() { od -An -tx1 -j1 -N1 "$1" | tr -d ' '; }

printf '\x00\x41' >save.srm
"$run_frames" counter.bin 2 --srm save.srm >run.out 2>&1 || fail "first run: $(cat run.out)"
[ "$(stat -c %s save.srm)" = 65536 ] || fail "the file written is $(stat -c %s save.srm) bytes, not 65536"
[ "$(byte1 save.srm)" = 42 ] || fail "after one run the byte is $(byte1 save.srm), not 42"
"$run_frames" counter.bin 2 --srm save.srm >run.out 2>&1 || fail "second run: $(cat run.out)"
[ "$(byte1 save.srm)" = 43 ] || fail "after two runs the byte is $(byte1 save.srm), not 43"

# No file yet: the RAM starts as the console starts it (0xFF), and the file is made.
"$run_frames" counter.bin 2 --srm new.srm >run.out 2>&1 || fail "run without a file: $(cat run.out)"
[ "$(byte1 new.srm)" = 00 ] || fail "from a fresh RAM the byte is $(byte1 new.srm), not 00"

"$run_frames" --help >help.out 2>&1 || fail "--help ended with status $?"
for text in '--png OUT.png' '--wav OUT.wav' '--input SCRIPT' '--srm FILE' 'FRAME PORT BUTTONS' \
    'start and mode'; do
    grep -qF -- "$text" help.out || fail "--help does not tell of $text: $(cat help.out)"
done
echo "PASSED"
