#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds what the demo needs (the tool, tolmarsh-run and the
# stand-in client; not the tests) and starts the tool on the bundled demo.
set -euo pipefail
cd "$(dirname "$0")"
./setup/ensure-deps.sh
./setup/build.sh tolmarsh tolmarsh-run sqlplus standin-admin

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found. Run the tool under a virtual X server instead:"
  echo "  xvfb-run -a -s '-screen 0 1280x900x24' ./run.sh"
  echo "or run the demo's batch right here, in this terminal:"
  echo "  eval \"\$(demo/prepare.sh)\"; TOLMARSH_PASSWORD=demo build/tolmarsh-run --account demo@DEMO --sort name --ignore-errors demo/scripts"
  exit 1
fi

if [ -x demo/prepare.sh ]; then
  eval "$(demo/prepare.sh)"
fi
exec build/tolmarsh
