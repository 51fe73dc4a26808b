#!/usr/bin/env bash
# run_frames --srm: a program whose data lives in battery RAM runs headless with the RAM read
# from a file before the first frame and written back after the last, as the player keeps
# game.srm: a new file in the name's place, so the file's other names keep what they held, and a
# file longer than the RAM kept whole as FILE.bak, never cut; and --help documents the options
# and the input script.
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

# 128 KB with a second hard link: the link keeps all of it, and so does long.srm.bak.
{ printf '\x00\x41'; head -c $((0x20000 - 2)) /dev/urandom; } >long.srm
ln long.srm other-name.srm
cp long.srm long.copy
"$run_frames" counter.bin 2 --srm long.srm >run.out 2>&1 || fail "run with a 128 KB file: $(cat run.out)"
grep -qF 'long.srm is longer than the battery RAM: the previous file is kept as long.srm.bak' run.out ||
    fail "the keep of the 128 KB file is not said: $(cat run.out)"
cmp -s other-name.srm long.copy || fail "the file's other name lost what it held"
cmp -s long.srm.bak long.copy || fail "long.srm.bak is not the 128 KB file as it was"
[ "$(stat -c %s long.srm)" = 65536 ] || fail "the file written is $(stat -c %s long.srm) bytes, not 65536"
[ "$(byte1 long.srm)" = 42 ] || fail "from the 128 KB file the byte is $(byte1 long.srm), not 42"

# 1 TB, sparse: kept as it is under huge.srm.bak, neither cut nor copied.
printf '\x00\x41' >huge.srm
if truncate -s 1T huge.srm 2>/dev/null; then
    "$run_frames" counter.bin 2 --srm huge.srm >run.out 2>&1 || fail "run with a 1 TB file: $(cat run.out)"
    [ "$(stat -c %s huge.srm.bak 2>/dev/null)" = 1099511627776 ] ||
        fail "huge.srm.bak is $(stat -c %s huge.srm.bak 2>&1), not the 1 TB file"
    [ "$(stat -c %s huge.srm)" = 65536 ] || fail "the file written is $(stat -c %s huge.srm) bytes, not 65536"
    [ "$(byte1 huge.srm)" = 42 ] || fail "from the 1 TB file the byte is $(byte1 huge.srm), not 42"
fi

"$run_frames" --help >help.out 2>&1 || fail "--help ended with status $?"
for text in '--png OUT.png' '--wav OUT.wav' '--input SCRIPT' '--srm FILE' 'FRAME PORT BUTTONS' \
    'start and mode'; do
    grep -qF -- "$text" help.out || fail "--help does not tell of $text: $(cat help.out)"
done
echo "PASSED"
