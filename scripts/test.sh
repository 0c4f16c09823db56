#!/usr/bin/env bash
# Sets up and runs every test: installs the Debian packages, then builds and
# runs the suite twice, in the normal build and in an ASan + UBSan build, then
# the thread tests (suites named Threads*) in a ThreadSanitizer build.
# ENGINE_TEST_LEGS=normal (or sanitize, or tsan) runs one leg only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
legs=${ENGINE_TEST_LEGS:-"normal sanitize tsan"}
jobs=${ENGINE_TEST_JOBS:-$(nproc)}

# run_leg <name> <ctest selection...> -- <cmake options...>
run_leg() {
  local name=$1; shift
  local select=()
  while [ "$1" != "--" ]; do select+=("$1"); shift; done
  shift
  local dir="$root/build/$name"
  echo "=== $name build ==="
  "$root/scripts/build.sh" "$dir" "$@"
  echo "=== $name tests ==="
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$jobs" "${select[@]}")
}

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
run_all() {
  for leg in $legs; do
    case $leg in
      normal) run_leg normal -- -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
      sanitize)
        ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
          run_leg sanitize -- -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON -DENGINE_BENCH=OFF ;;
      tsan)
        TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} \
          run_leg tsan -R '^Threads' -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TSAN=ON -DENGINE_BENCH=OFF ;;
      *) echo "unknown test leg: $leg" >&2; exit 2 ;;
    esac
  done
}
export -f run_leg run_all
export root legs jobs
"$root/scripts/with-display.sh" bash -c run_all
