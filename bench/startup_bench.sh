#!/bin/sh
# Start-up of a script against bare Lua, measured side by side with
# farm-bench (whole process, pairs run in turn, medians): a one-line script
# run by the engine on a terminal (through `script`, so its output is line
# buffered as a user sees it) against `lua5.1 -e 'print(1)'` run the same
# way, and the peak memory of a windowless engine script beside lua5.1's.
# With Debian's `love` installed, LÖVE running the same line is measured too.
# Usage: bench/startup_bench.sh [build dir] (default build/normal)
root=$(cd "$(dirname "$0")/.." && pwd)
engine=${1:-$root/build/normal}/engine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'print(1)\nos.exit(0)\n' >"$work/first_line.lua"
cd "$work" || exit 1
export SDL_AUDIODRIVER=dummy

echo "== first line on a terminal: engine / lua5.1 (ratio column) =="
farm-bench -n 15 --vs "script -qec \"lua5.1 -e 'print(1)'\" /dev/null" -- \
  script -qec "$engine first_line.lua" /dev/null

echo "== peak memory of a windowless script: engine, then lua5.1 =="
farm-bench -n 5 -- "$engine" first_line.lua
farm-bench -n 5 -- lua5.1 -e 'print(1)'

if command -v love >/dev/null; then
  mkdir -p love_game && printf 'print(1)\nlove.event.quit()\n' >love_game/main.lua
  echo "== first line: engine / LÖVE =="
  farm-bench -n 5 --vs "script -qec 'love love_game' /dev/null" -- \
    script -qec "$engine first_line.lua" /dev/null
fi
