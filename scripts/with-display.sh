#!/usr/bin/env bash
# Runs a command with an X display: the current one when set, otherwise one
# Xvfb started for the whole command (GL tests share it; one server per test
# proved flaky). Xvfb picks a free display number itself and writes it once
# it accepts connections, so two runs started together never share (and then
# lose) one server, and no test connects before the server is ready.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$number_file"' EXIT
for _ in $(seq 100); do
  [ -s "$number_file" ] && break
  kill -0 $xvfb_pid 2>/dev/null || break
  sleep 0.1
done
number=$(tr -d '[:space:]' <"$number_file")
if [ -z "$number" ]; then
  echo "with-display: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=:$number
"$@"
