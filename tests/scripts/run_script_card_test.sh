#!/usr/bin/env bash
# scripts/run.sh with no arguments, called from a game's folder: the test card runs and quits
# with its save written, and the game's 512 KB game.srm is left as it was, with no .bak beside
# it: the card's save lands in its own folder under the project's build/. The real player and
# test card run (SDL's dummy drivers); the script's install and build steps are stand-ins.
# Usage: run_script_card_test.sh RUN_SCRIPT WINDOW_LIB PLAYER TESTCARD WORK_DIR
set -uo pipefail
run_script=$1 window_lib=$2 player=$3 testcard=$4 work=$5
. "$window_lib"
[ -f "$testcard" ] || skip "the test card was not built: $testcard"

rm -rf "$work" && mkdir -p "$work" || exit 1
work=$(cd "$work" && pwd)
project="$work/project"
game="$work/game folder"
mkdir -p "$project/scripts" "$game" "$work/bin"
cp "$run_script" "$project/scripts/run.sh"
printf '#!/usr/bin/env bash\n' >"$project/scripts/deps.sh"
cat >"$work/bin/cmake" <<FAKE
#!/usr/bin/env bash
if [ "\$1" = --build ]; then
    mkdir -p "\$2/testcard"
    ln -sf "$testcard" "\$2/testcard/testcard.bin"
    ln -sf "$player" "\$2/krvx-panorama"
fi
FAKE
chmod +x "$project/scripts/deps.sh" "$work/bin/cmake"
export PATH="$work/bin:$PATH"

head -c $((512 * 1024)) /dev/urandom >"$game/game.srm"
cp "$game/game.srm" "$work/game.srm.as-it-was"
echo '{"rom": {"paths": ["game.bin"]}}' >"$game/config.json"

cd "$game" || exit 1
run_dummy_player_until_term "$project/scripts/run.sh"
status=$?
cd "$work" || exit 1
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/player.err")"

cmp -s "$game/game.srm" "$work/game.srm.as-it-was" ||
    fail "the game's game.srm was written over: $(ls -l "$game")"
left=$(cd "$game" && ls -A | grep -v -x -e game.srm -e config.json)
[ -z "$left" ] || fail "the test card left files in the game's folder: $left"
card_save="$project/build/testcard-run/game.srm"
[ "$(stat -c %s "$card_save" 2>/dev/null)" = 65536 ] ||
    fail "the test card's save is not its own 64 KB $card_save: $(ls -l "$project/build/testcard-run" 2>&1)"
echo "PASSED"
