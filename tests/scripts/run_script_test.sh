#!/usr/bin/env bash
# scripts/run.sh called from another folder: it builds in the project's folder and runs the
# player in the caller's folder with the arguments as given, so a relative game path, config.json
# and game.srm are the caller's; with no arguments the player gets the test card's absolute path
# and runs in the card's own folder, build/testcard-run.
# The script runs from a copy of the project's scripts folder, with a deps step that does
# nothing and a cmake first on PATH whose build makes a player that records where it ran; then
# through symbolic links to it.
# Usage: run_script_test.sh RUN_SCRIPT WORK_DIR
set -uo pipefail
run_script=$1 work=$2
fail() { echo "FAILED: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work" || exit 1
work=$(cd "$work" && pwd)
project="$work/the project"
caller="$work/games folder"
mkdir -p "$project/scripts" "$caller" "$work/bin"
cp "$run_script" "$project/scripts/run.sh"
export RUN_TEST_WORK=$work

cat >"$project/scripts/deps.sh" <<'FAKE'
#!/usr/bin/env bash
echo "deps $PWD" >>"$RUN_TEST_WORK/steps.txt"
FAKE
cat >"$work/player" <<'FAKE'
#!/usr/bin/env bash
{ echo "$PWD"; printf '%s\n' "$@"; } >"$RUN_TEST_WORK/player.txt"
FAKE
cat >"$work/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
echo "cmake $PWD $1" >>"$RUN_TEST_WORK/steps.txt"
if [ "$1" = --build ]; then
    mkdir -p "$2/testcard" && : >"$2/testcard/testcard.bin"
    cp "$RUN_TEST_WORK/player" "$2/krvx-panorama"
fi
FAKE
chmod +x "$project/scripts/deps.sh" "$work/player" "$work/bin/cmake"
export PATH="$work/bin:$PATH"

# Runs the copied script from the caller's folder; prints what the player recorded.
run_from_caller() {
    rm -f "$work/steps.txt" "$work/player.txt"
    (cd "$caller" && "../the project/scripts/run.sh" "$@") >"$work/run.out" 2>&1 ||
        fail "run.sh ended with status $?: $(cat "$work/run.out")"
    [ -f "$work/player.txt" ] || fail "the player did not run: $(cat "$work/run.out")"
    cat "$work/player.txt"
}

expected_steps="deps $project
cmake $project -S
cmake $project --build"

got=$(run_from_caller game.bin --config "my config.json")
[ "$(cat "$work/steps.txt")" = "$expected_steps" ] ||
    fail "the build did not run in the project's folder: $(cat "$work/steps.txt")"
[ "$got" = "$caller
game.bin
--config
my config.json" ] || fail "with a game named: the player got $got"

got=$(run_from_caller)
[ "$got" = "$project/build/testcard-run
$project/build/testcard/testcard.bin" ] || fail "with no arguments: the player got $got"

# Started through a symbolic link in the caller's folder, and through a link to that link.
ln -s "../the project/scripts/run.sh" "$caller/play"
ln -s "$caller/play" "$work/bin/krvx-play"
for command in ./play krvx-play; do
    rm -f "$work/steps.txt" "$work/player.txt"
    (cd "$caller" && "$command" game.bin) >"$work/run.out" 2>&1 ||
        fail "run.sh through the link $command ended with status $?: $(cat "$work/run.out")"
    [ "$(cat "$work/steps.txt")" = "$expected_steps" ] ||
        fail "through the link $command the build did not run in the project's folder: $(cat "$work/steps.txt")"
    [ "$(cat "$work/player.txt")" = "$caller
game.bin" ] || fail "through the link $command the player got $(cat "$work/player.txt")"
done
echo "PASSED"
