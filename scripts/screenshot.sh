#!/usr/bin/env bash
# Runs the example game headless (under its own Xvfb) for a number of frames
# and writes the last frame to a PNG file through the engine's image code:
#   scripts/screenshot.sh [FRAMES] [FILE]
# The defaults, 300 frames into docs/demo.png, make the README's picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${1:-300}
out=${2:-$root/docs/demo.png}
case "$frames" in
  ''|*[!0-9]*) echo "screenshot: the number of frames must be a whole number, not '$frames'" >&2; exit 2 ;;
esac
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
"$root/scripts/install-deps.sh"
# Only the engine program is needed: the tests and benchmarks are not built.
cmake -S "$root" -B "$root/build/normal" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/normal" --target engine
rm -f "$out" # an old picture must not pass for a new one
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Without DISPLAY, with-display.sh starts a private Xvfb, so the picture does
# not depend on the desktop the script is started from. A busy machine now
# and then refuses the new server's first connection: the demo then opens no
# window and writes nothing, and another server is tried.
for attempt in 1 2 3; do
  env -u DISPLAY "$root/scripts/with-display.sh" "$root/build/normal/engine" "$root/examples/demo" \
    --frames "$frames" --screenshot "$out"
  [ -s "$out" ] && exit 0
  echo "screenshot: no picture written (attempt $attempt of 3)" >&2
done
exit 1
