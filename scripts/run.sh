#!/usr/bin/env bash
# Builds the program if needed and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default quorvine >/dev/null
exec build/default/src/quorvine "$@"
