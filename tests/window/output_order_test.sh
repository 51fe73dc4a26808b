#!/usr/bin/env bash
# Standard output and standard error in one pipe keep the order in which the player wrote
# their lines: a replacement music file that the game asks for and that is missing is named
# on standard output when the game asks, not at exit after the frames-run line of standard
# error. Runs in SDL's dummy drivers; no display is needed.
# Usage: output_order_test.sh PLAYER WORK_DIR
set -uo pipefail
player=$1 work=$2
. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# The smallest game that asks for music: stack and start vectors, the header's console name,
# and at 0x200
#     move.b  #$0B,($FFEEC3).l    ; 13FC 000B 00FF EEC3: the music request byte
#     bra.s   *                   ; 60FE
# The game hacks find no ./gamehacks/music/b_1.ogg and say so once.
head -c 1024 /dev/zero >game.bin
put() { printf "$2" | dd of=game.bin bs=1 seek=$(($1)) conv=notrunc status=none; }
put 0x000 '\x00\xff\xfe\x00\x00\x00\x02\x00'
put 0x100 'SEGA MEGA DRIVE '
put 0x200 '\x13\xfc\x00\x0b\x00\xff\xee\xc3\x60\xfe'

mkfifo both.fifo
cat both.fifo >both.log &
reader_pid=$!
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    "$player" --rom game.bin >both.fifo 2>&1 &
player_pid=$!
missing='Unable to load Ogg file: ./gamehacks/music/b_1.ogg'
# The line comes with the game's second frame; the limit only guards a player that hangs.
wait_until 120 grep -qxF "$missing" both.log
kill -TERM "$player_pid" 2>/dev/null
wait_for_exit "$player_pid"
status=$?
wait "$reader_pid"
cat both.log
[ "$status" -eq 0 ] || fail "exit status $status"
at_missing=$(grep -nxF "$missing" both.log | head -1 | cut -d: -f1)
at_frames=$(grep -n '^frames run: ' both.log | head -1 | cut -d: -f1)
[ -n "$at_missing" ] || fail "no line: $missing"
[ -n "$at_frames" ] || fail "no frames-run line"
[ "$at_missing" -lt "$at_frames" ] ||
    fail "the standard-output line came after the frames-run line written later"
echo "PASSED"
