#!/usr/bin/env bash
# Configures (once) and builds the program and its unit suites with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/, warnings as errors, no benchmarks.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ ! -f build-sanitize/CMakeCache.txt ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTOLMARSH_SANITIZE=ON -DTOLMARSH_WERROR=ON \
    -DTOLMARSH_BENCH=OFF
fi
cmake --build build-sanitize -j"$(nproc)"
