#!/usr/bin/env bash
# On a FAT file system through FUSE (no hard links, no rename that refuses to replace) a
# game.srm longer than the battery RAM is kept as game.srm.bak by a rename, and the player's
# save is written beside it. The test card runs there in SDL's dummy drivers; skipped unless
# this user can mount a FAT image with fusefat (root, /dev/fuse, fusefat and mkfs.vfat).
# Usage: fat_save_test.sh PLAYER TESTCARD WORK_DIR
set -uo pipefail
player=$1 testcard=$2 work=$3
. "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"
[ -f "$testcard" ] || skip "the test card was not built: $testcard"
require_tools fusefat mkfs.vfat fusermount
[ "$(id -u)" -eq 0 ] && [ -c /dev/fuse ] || skip "mounting through FUSE needs root and /dev/fuse"
# A run cut short (a timeout's kill) may have left its mount behind.
fusermount -u "$work/fat" 2>/dev/null
rm -rf "$work" && mkdir -p "$work/fat" && cd "$work" || exit 1

truncate -s 16M fat.img && mkfs.vfat fat.img >mkfs.out 2>&1 || fail "mkfs.vfat: $(cat mkfs.out)"
fusefat -o rw+ fat.img fat >mount.out 2>&1 || skip "fusefat cannot mount here: $(cat mount.out)"
trap 'cd "$work" && fusermount -u fat' EXIT
mountpoint -q fat || skip "fusefat did not mount: $(cat mount.out)"
cd fat || exit 1
head -c 70000 /dev/urandom >game.srm
cp game.srm "$work/game.srm.as-it-was"
ln game.srm link-probe 2>/dev/null && skip "this FAT mount has hard links"

run_dummy_player_until_term "$player" "$testcard"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/player.err")"
grep -qF './game.srm is longer than the battery RAM: the previous file is kept as ./game.srm.bak' \
    "$work/player.err" || fail "the keep is not said: $(cat "$work/player.err")"
cmp -s game.srm.bak "$work/game.srm.as-it-was" || fail "game.srm.bak is not the file as it was"
[ "$(stat -c %s game.srm)" = 65536 ] || fail "the save is $(stat -c %s game.srm) bytes, not 65536"
echo "PASSED"
