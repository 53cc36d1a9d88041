#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, checks the formatting, builds everything and the Debian package
# and runs every test; then runs the unit suites once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
# TOLMARSH_SKIP_SANITIZE=1 leaves out the second run. The Windows tests run under Wine as well when
# the Windows library cache exists, or TOLMARSH_WINDOWS=1 asks for it to be built first.
set -euo pipefail
cd "$(dirname "$0")"
./setup/ensure-deps.sh
./setup/check-format.sh
./setup/build.sh
./setup/package.sh
ctest --test-dir build --output-on-failure "$@"
if [ "${TOLMARSH_SKIP_SANITIZE:-}" != 1 ]; then
  ./setup/build-sanitize.sh
  # The end-to-end suites drive the real window under Xvfb and the package is built from build/;
  # the sanitizers look at the rest.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -LE 'e2e|package'
fi
win_cache="${TOLMARSH_WIN_CACHE:-$HOME/.cache/tolmarsh-win}"
if [ "${TOLMARSH_WINDOWS:-}" = 1 ] && [ ! -f "$win_cache/current.cmake" ]; then
  ./setup/build-windows.sh
fi
if [ -f "$win_cache/current.cmake" ]; then
  ./setup/test-windows.sh
else
  echo "test.sh: Windows tests skipped: no Windows library cache (TOLMARSH_WINDOWS=1 builds it, about 15 minutes)"
fi
