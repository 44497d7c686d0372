#!/usr/bin/env bash
# Plays vesk from the build tree: starts the local world in the background on its own
# loopback address with its data folder under the player's data root (its accounts
# stay from one game to the next), waits until it is ready, then starts the desktop
# game (or the terminal game when there is no display, or with --term) with the client
# settings the world wrote, and stops the world when the game ends, also on Ctrl-C.
#
#   tools/play.sh [--term] [options for vesk or vesk-term ...]
#
# VESK_WORLD_ADDRESS picks the world's address (127.a.b.127, default 127.0.0.127).
set -euo pipefail

cd "$(dirname "$0")/.."
build="${VESK_BUILD_DIR:-build}"
world="$build/world/vesk-world"
desktop="$build/apps/vesk/vesk"
terminal="$build/apps/vesk-term/vesk-term"

say() { echo "play: $*" >&2; }

use_term=0
data_root=""
args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --term) use_term=1 ;;
    --data)
      [[ $# -ge 2 ]] || { say "--data needs a folder"; exit 2; }
      data_root="$2"; args+=("$1" "$2"); shift ;;
    *) args+=("$1") ;;
  esac
  shift
done
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then use_term=1; fi

client="$desktop"
if [[ $use_term == 1 || ! -x "$desktop" ]]; then client="$terminal"; fi
if [[ ! -x "$client" ]]; then
  say "$client is not built; run ./run play again after the build succeeds"
  exit 1
fi

# The world's folder sits under the same data root as the game's own files.
if [[ -z "$data_root" ]]; then
  data_root="${XDG_DATA_HOME:-${HOME:-.}/.local/share}/vesk"
fi
world_dir="$data_root/world"
address="${VESK_WORLD_ADDRESS:-127.0.0.127}"

world_pid=""
client_pid=""
ready_fifo=""
stop_client() {
  if [[ -n "$client_pid" ]] && kill -0 "$client_pid" 2>/dev/null; then
    kill -TERM "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
  fi
  client_pid=""
}
stop_world() {
  if [[ -n "$world_pid" ]] && kill -0 "$world_pid" 2>/dev/null; then
    kill -TERM "$world_pid" 2>/dev/null || true
    wait "$world_pid" 2>/dev/null || true
  fi
  world_pid=""
  if [[ -n "$ready_fifo" ]]; then rm -f "$ready_fifo"; fi
}
trap stop_world EXIT
trap 'stop_client; stop_world; exit 130' INT
trap 'stop_client; stop_world; exit 143' TERM

settings_env=()
if [[ -x "$world" ]]; then
  mkdir -p "$world_dir"
  log="$world_dir/world.log"
  ready_fifo="$(mktemp -u "${TMPDIR:-/tmp}/vesk-play-XXXXXX")"
  mkfifo "$ready_fifo"
  "$world" --data "$world_dir" --address "$address" >"$ready_fifo" 2>"$log" &
  world_pid=$!
  # The world prints "ready" once its services listen; it ends at once when it cannot
  # start (its reason is in the log).
  ready=0
  exec 3<"$ready_fifo"
  while IFS= read -r -t 30 line <&3; do
    if [[ "$line" == "ready" ]]; then ready=1; break; fi
  done
  exec 3<&-
  rm -f "$ready_fifo"
  ready_fifo=""
  if [[ $ready != 1 ]]; then
    say "the local world did not start; see $log:"
    tail -n 5 "$log" >&2 || true
    exit 1
  fi
  settings_env=("VESK_SETTINGS=$world_dir/client-settings.json")
  say "the local world runs on $address (data and log in $world_dir)"
else
  say "the local world is not built yet: the game runs alone and cannot log in"
fi

if [[ "$client" == "$terminal" ]]; then
  say "vesk-term: type commands, one a line (help lists them; back twice at the top ends)"
fi
# Not exec: the world is stopped when the game ends. The game runs as a background job
# that keeps this terminal's input, so that a signal to this script is handled at once
# (bash runs traps only between commands, and wait is one).
set +e
env "${settings_env[@]+"${settings_env[@]}"}" "$client" "${args[@]+"${args[@]}"}" <&0 &
client_pid=$!
wait "$client_pid"
rc=$?
client_pid=""
set -e
exit $rc
