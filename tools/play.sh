#!/usr/bin/env bash
# Plays vesk from the build tree: starts the local world in the background when it has
# been built, then the desktop game (or the terminal game when there is no display, or
# with --term), and stops the world when the game ends.
#
#   tools/play.sh [--term] [options for vesk or vesk-term ...]
set -euo pipefail

cd "$(dirname "$0")/.."
build="${VESK_BUILD_DIR:-build}"
world="$build/world/vesk-world"
desktop="$build/apps/vesk/vesk"
terminal="$build/apps/vesk-term/vesk-term"

say() { echo "play: $*" >&2; }

use_term=0
args=()
for a in "$@"; do
  if [[ "$a" == "--term" ]]; then use_term=1; else args+=("$a"); fi
done
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then use_term=1; fi

client="$desktop"
if [[ $use_term == 1 || ! -x "$desktop" ]]; then client="$terminal"; fi
if [[ ! -x "$client" ]]; then
  say "$client is not built; run ./run play again after the build succeeds"
  exit 1
fi

world_pid=""
stop_world() {
  if [[ -n "$world_pid" ]] && kill -0 "$world_pid" 2>/dev/null; then
    kill "$world_pid" 2>/dev/null || true
    wait "$world_pid" 2>/dev/null || true
  fi
}
trap stop_world EXIT INT TERM

if [[ -x "$world" ]]; then
  log="$build/world.log"
  "$world" >"$log" 2>&1 &
  world_pid=$!
  say "the local world runs in the background (log: $log)"
else
  say "the local world is not built yet: the game runs alone and cannot log in"
fi

if [[ "$client" == "$terminal" ]]; then
  say "vesk-term: type commands, one a line (help lists them; back twice at the top ends)"
fi
# Not exec: the world is stopped when the game ends.
set +e
"$client" "${args[@]+"${args[@]}"}"
rc=$?
set -e
exit $rc
