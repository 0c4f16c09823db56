#!/usr/bin/env bash
# Sets up and runs the engine on the bundled example game, under Xvfb when
# there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/normal" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Without a sound device the output goes nowhere instead of failing.
[ -e /dev/snd ] || export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Without a display nobody could close the window: unless told otherwise,
# the demo then runs 300 frames (about five seconds) under Xvfb and ends.
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ $# -eq 0 ]; then
  args=(--frames 300)
fi
run() { "$root/scripts/with-display.sh" "$root/build/normal/engine" "$root/examples/demo" "${args[@]}"; }
if [ -n "${DISPLAY:-}" ]; then
  exec "$root/build/normal/engine" "$root/examples/demo" "${args[@]}"
fi
# A private Xvfb on a busy machine now and then refuses its first window; the
# demo then ends with status 3 and another server is tried.
for attempt in 1 2 3; do
  status=0
  run || status=$?
  [ $status -ne 3 ] && exit $status
  echo "run-example: no window (attempt $attempt of 3)" >&2
done
exit 3
