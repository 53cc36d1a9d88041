#!/usr/bin/env bash
# Configures (once) and builds into build/: the targets named, or everything when none is named.
#   setup/build.sh                                  everything: tests and benchmarks too (test.sh)
#   setup/build.sh tolmarsh tolmarsh-run sqlplus    only those and what they need (run.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=()
if [ $# -gt 0 ]; then
  targets=(--target "$@")
fi
cmake --build build -j"$(nproc)" "${targets[@]}"
