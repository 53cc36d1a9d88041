#!/usr/bin/env bash
# Prepares the stand-in Oracle home for the demo: a fresh service DEMO with the account demo/demo.
# Prints the environment the tool needs as shell lines on stdout (run.sh evaluates them); every
# message goes to stderr.
#
#   demo/prepare.sh [--build DIR] [--home DIR]
#     --build DIR  build folder holding oracle-home/bin/{sqlplus,standin-admin} (default: build)
#     --home DIR   Oracle home to prepare (default: DIR/oracle-home of the build folder); another
#                  folder gets a copy of the stand-in binaries, so its databases stay out of build/
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
home=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?--build needs a folder}"; shift 2 ;;
    --home) home="${2:?--home needs a folder}"; shift 2 ;;
    *) echo "prepare.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[ -d "$build" ] || { echo "prepare.sh: no build folder '$build'; build first (setup/build.sh)." >&2; exit 1; }
build="$(cd "$build" && pwd)"
standin_bin="$build/oracle-home/bin"
[ -n "$home" ] || home="$build/oracle-home"
mkdir -p "$home"
home="$(cd "$home" && pwd)"

for exe in sqlplus standin-admin; do
  if [ ! -x "$standin_bin/$exe" ]; then
    echo "prepare.sh: $standin_bin/$exe is missing; build first (setup/build.sh)." >&2
    exit 1
  fi
done

# The stand-in takes its home from the location of its own executable, and a symlink resolves
# to the original: a private home needs real copies.
if [ "$home" != "$build/oracle-home" ]; then
  mkdir -p "$home/bin"
  cp -f "$standin_bin/sqlplus" "$standin_bin/standin-admin" "$home/bin/"
fi
admin="$home/bin/standin-admin"

# Start from nothing every time, so the demo always shows the same first run.
"$admin" drop-service DEMO >/dev/null 2>&1 || true
rm -f "$home/oradata/DEMO.db" "$home/oradata/DEMO.db-wal" "$home/oradata/DEMO.db-shm"
"$admin" create-service DEMO >&2
"$admin" create-user DEMO demo demo >&2
# The build's tool keeps a ledger of what ran on DEMO, which is gone now: the ledger goes too, so the
# first run asks nothing. A private home belongs to a tool elsewhere, whose ledger stays.
if [ "$home" = "$build/oracle-home" ]; then
  rm -f "$build/history.db" "$build/history.db-wal" "$build/history.db-shm"
fi

scripts="$root/demo/scripts"
case "$build" in
  *[[:space:]\(\)]*)
    echo "WARNING: '$build' contains a blank or a bracket; the tool refuses to start there." >&2
    echo "         Copy build/tolmarsh and build/skins to a folder without them and start it from there." >&2
    ;;
esac

echo "Demo ready: service DEMO, user demo, password demo (stand-in home $home)." >&2
echo "Paste this folder into the path field, then press 刷新:" >&2
echo "  $scripts" >&2

printf 'export ORACLE_HOME=%q\n' "$home"
# The client reads scripts in the character set NLS_LANG names (US7ASCII when it is unset); the
# demo's scripts are UTF-8 with Chinese text.
echo "export NLS_LANG=AMERICAN_AMERICA.AL32UTF8"
# The demo has a script with a Chinese file name; the wrapper naming it is written in the
# locale's character set, which plain ASCII cannot express.
if [ "$(locale charmap 2>/dev/null)" = "ANSI_X3.4-1968" ]; then
  echo "export LC_ALL=C.UTF-8"
fi
