#!/usr/bin/env bash
# Sets up and runs every test: installs the Debian packages, then builds and
# runs the suite twice, in the normal build and in an ASan + UBSan build, then
# the thread tests (suites named Threads*) in a ThreadSanitizer build, which
# builds only the thread test executable and what it links. At its end it
# prints the time each leg spent building and testing.
# ENGINE_TEST_LEGS=normal (or sanitize, or tsan) runs one leg only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
legs=${ENGINE_TEST_LEGS:-"normal sanitize tsan"}
jobs=${ENGINE_TEST_JOBS:-$(nproc)}

# The compiler cache (used by the build when ccache is installed) is shared
# by every checkout on the machine: paths below the checkout are hashed
# relative to it, so a clone in another folder hits what this one stored.
# Precompiled headers are cacheable only with the sloppiness below. The
# size holds the three legs' builds. Every object that uses a precompiled
# header hashes it (50-100 MB) to look itself up; the inode cache keeps
# that hash between compiles, which makes a cache hit about five times
# faster.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
export CCACHE_INODECACHE=${CCACHE_INODECACHE:-1}

timings=$(mktemp)
failures=$(mktemp)
trap 'rm -f "$timings" "$failures"' EXIT

# timed <what> <command...>: runs the command and notes its time.
timed() {
  local what=$1; shift
  local start=$SECONDS status=0
  "$@" || status=$?
  printf '%-22s %4d s\n' "$what" $((SECONDS - start)) >>"$timings"
  return $status
}

build_leg() {
  local name=$1; shift
  echo "=== $name build ==="
  timed "$name build" "$root/scripts/build.sh" "$root/build/$name" "$@"
}

# failed_output <build dir> <test name>: the end of what the test printed
# in the last ctest run.
failed_output() {
  awk -v name="$2" '
    $0 ~ "^[0-9]+/[0-9]+ Test: " && $3 == name { inside = 1; next }
    inside && /^Output:$/ { getline; printing = 1; next }
    printing && /^<end of output>/ { exit }
    printing { print }' "$1/Testing/Temporary/LastTest.log" | tail -n 40
}

# run_tests <name> <ctest selection...>
# A test that fails is run once more, alone: a pass then counts, but the
# test is named in the summary as flaky with what its failed run printed,
# so a fault that shows only under the full run's load stays in sight.
run_tests() {
  local name=$1; shift
  echo "=== $name tests $* ==="
  local dir="$root/build/$name" status=0
  timed "$name tests" bash -c 'cd "$0" && ctest --output-on-failure --no-tests=error -j "$1" "${@:2}"' \
    "$dir" "$jobs" "$@" || status=$?
  local failed="$dir/Testing/Temporary/LastTestsFailed.log"
  [ $status -ne 0 ] && [ -f "$failed" ] || return $status
  local first_failures test
  first_failures=$(cat "$failed")
  while read -r test; do
    { echo "--- $name: $test, first run:"; failed_output "$dir" "$test"; } >>"$failures"
  done < <(cut -d: -f2- <<<"$first_failures")
  echo "=== $name: running the failed tests again ==="
  # By name: the numbers in the failed-tests log need not name the same
  # tests in another run (ctest's --rerun-failed ran other tests here).
  local selection
  selection=$(cut -d: -f2- <<<"$first_failures" | sed 's/[][\\.^$*+?(){}|]/\\&/g' | paste -sd'|')
  status=0
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j 1 -R "^($selection)\$") || status=$?
  # The summary repeats the names (the log's end is what a reader sees).
  while read -r test; do
    if [ $status -ne 0 ] && cut -d: -f2- "$failed" | grep -qxF "$test"; then
      echo "$name: $test (failed again)" >>"$failures"
    else
      echo "$name: $test (flaky: passed when run again)" >>"$failures"
    fi
  done < <(cut -d: -f2- <<<"$first_failures")
  return $status
}

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# With many test processes connecting at once an X connection can fail;
# SDL must then fail too instead of falling back to a text-terminal driver.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-x11}
# Every leg runs even when an earlier one failed; the run fails when any
# build or test did.
run_all() {
  local status=0
  for leg in $legs; do
    case $leg in
      normal)
        # Line tables (-g1) are all a failing test's report needs; full
        # debug information makes each engine object take 60 % longer to compile.
        build_leg normal -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
          "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" || return 1
        run_tests normal || status=1 ;;
      sanitize)
        build_leg sanitize -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON -DENGINE_BENCH=OFF || return 1
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        ASAN_OPTIONS=detect_leaks=1 run_tests sanitize -E '^GL' || status=1
        # Mesa and libX11 leak by design, so the GL suites run without the
        # leak check (every other check stays on).
        ASAN_OPTIONS=detect_leaks=0 run_tests sanitize -R '^GL' || status=1 ;;
      tsan)
        build_leg tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TSAN=ON -DENGINE_BENCH=OFF || return 1
        TSAN_OPTIONS=halt_on_error=1 run_tests tsan -R '^Threads' || status=1 ;;
      *) echo "unknown test leg: $leg" >&2; return 2 ;;
    esac
  done
  echo "=== time per leg ==="
  cat "$timings"
  if [ -s "$failures" ]; then
    echo "=== failed or flaky tests ==="
    cat "$failures"
  fi
  [ $status -eq 0 ] && echo "=== all test legs passed ===" || echo "=== some tests FAILED ==="
  return $status
}
export -f timed build_leg failed_output run_tests run_all
export root legs jobs timings failures
"$root/scripts/with-display.sh" bash -c run_all
