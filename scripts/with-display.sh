#!/usr/bin/env bash
# Runs a command with an X display: the current one when set, otherwise one
# Xvfb started for the whole command (GL tests share it; one server per test
# proved flaky).
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
for n in $(seq 90 140); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
  Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
  export DISPLAY=:$n
  "$@"
  exit $?
done
echo "with-display: no free display number for Xvfb" >&2
exit 1
