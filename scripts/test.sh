#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test layer: C++ unit tests and fuzz corpus replays
# (g++ build, then the ASan+UBSan build with libFuzzer targets), the program's windows under Xvfb, the
# real program driven by WebKitWebDriver under Xvfb, the front-end pure modules under node, and the DOM
# pieces in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

scripts/install-deps.sh
jobs="$(nproc)"
# Each layer's X server keeps running as it is when its last client leaves (-noreset): by default it resets
# then, and a program that connects during the reset is refused ("cannot open display"), which a run of
# short-lived programs on a loaded machine meets now and then.
xvfb_args="-screen 0 1600x1000x24 -noreset"
# The browser layers start a whole browser per test file: at most one per three cores (one on a two-core
# machine), so that the run holds on a small, busy machine. Pure node modules are light: one per core.
browser_jobs=$(( jobs / 3 )); (( browser_jobs >= 1 )) || browser_jobs=1
node_jobs=$jobs

echo "== C++ (g++)"
scripts/build.sh default
ctest --preset default -j "$jobs"

echo "== windows (Xvfb): the windowed run, then a conversion job's hidden window"
# Its own session bus, so that nothing GIO starts outlives the run.
windowed="$root/build/default/src/shell/quor_shell_windowed_tests"
dbus-run-session -- xvfb-run -a -s "$xvfb_args" \
  sh -c '"$1" && "$1" --hidden-job' windowed "$windowed"

echo "== window chrome (Xvfb): the caption's look, shape and shadow on a real window, at scale 1 and 2"
platform="$root/build/default/libs/quor-platform/quor_platform_windowed_tests"
dbus-run-session -- xvfb-run -a -s "$xvfb_args" \
  sh -c '"$1" && GDK_SCALE=2 "$1"' windowed "$platform"

echo "== end to end (the program under WebKitWebDriver, Xvfb)"
# One test file at a time: several programs on one X display would fight over its pointer and focus.
# Every process of the run carries the run's mark in its environment: afterwards none may be left, and
# other runs on the same machine are not mistaken for ours.
e2e_mark="quor-e2e-$$-$(date +%s%N)"
QUOR_E2E_RUN="$e2e_mark" dbus-run-session -- xvfb-run -a -s "$xvfb_args" \
  node --test --test-concurrency=1 --test-timeout=900000 "$root"/web/test/e2e/*.e2e.mjs
# xvfb-run signals its server without waiting for it, so give stragglers a few seconds to end; zombies
# (whose parent is gone and which nobody reaps here) are not running and do not count.
running_left() {
  local f pid state
  for f in $(grep -l -a -s "QUOR_E2E_RUN=$e2e_mark" /proc/[0-9]*/environ || true); do
    pid="${f#/proc/}"; pid="${pid%/environ}"
    state="$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1 || true)"
    [ -n "$state" ] && [ "$state" != Z ] && echo "$pid"
  done
  return 0
}
for _ in 1 2 3 4 5 6 7 8 9 10; do
  left="$(running_left)"
  [ -z "$left" ] && break
  sleep 0.5
done
if [ -n "$left" ]; then
  echo "processes left behind by the end-to-end tests:" >&2
  for pid in $left; do ps -o pid=,args= -p "$pid" >&2 || true; done
  exit 1
fi

echo "== C++ (clang, ASan + UBSan, libFuzzer)"
scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs"

echo "== front end (node)"
node --test --test-concurrency="$node_jobs" "$root"/web/test/*.test.js

echo "== front end (headless Chromium)"
node --test --test-concurrency="$browser_jobs" --test-timeout=900000 "$root"/web/test/browser/*.test.mjs
