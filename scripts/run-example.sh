#!/usr/bin/env bash
# Sets up and runs the engine on the bundled example game, under Xvfb when
# there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/normal" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Without a sound device the output goes nowhere instead of failing.
[ -e /dev/snd ] || export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
exec "$root/scripts/with-display.sh" "$root/build/normal/engine" "$root/examples/demo" "$@"
