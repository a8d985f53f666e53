#!/usr/bin/env bash
# Configures (once) and builds one preset: scripts/build.sh [default|asan] [targets...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"; shift || true
if [[ ! -f "build/$preset/build.ninja" ]]; then
  cmake --preset "$preset" >/dev/null
fi
jobs="$(nproc)"
if (($#)); then
  cmake --build --preset "$preset" -j "$jobs" --target "$@"
else
  cmake --build --preset "$preset" -j "$jobs"
fi
