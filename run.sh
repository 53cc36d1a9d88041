#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and starts the tool on the bundled demo.
set -euo pipefail
cd "$(dirname "$0")"
./setup/ensure-deps.sh
./setup/build.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found. Run the tool under a virtual X server instead:"
  echo "  xvfb-run -a -s '-screen 0 1280x900x24' ./run.sh"
  exit 1
fi

if [ -x demo/prepare.sh ]; then
  eval "$(demo/prepare.sh)"
fi
exec build/tolmarsh
