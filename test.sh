#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./setup/ensure-deps.sh
./setup/build.sh
ctest --test-dir build --output-on-failure "$@"
