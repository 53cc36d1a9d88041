#!/usr/bin/env bash
# Checks the Windows toolchain end to end (after setup/build-windows.sh):
#   - builds setup/win-smoke (Qt Widgets and the SQLite driver, Chinese text) for Windows, starts
#     it under Wine in a virtual X server and saves a screenshot of the screen;
#   - runs the cross-built stand-in client under Wine: its version, then a short session.
#   ./setup/win-smoke.sh [SCREENSHOT.png]     default: build-win/win-smoke.png
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
shot="$(realpath -m "${1:-$root/build-win/win-smoke.png}")"
build="$root/build-win/win-smoke"
home="$root/build-win/oracle-home"

cmake -S "$root/setup/win-smoke" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$build"

WINEPREFIX="$("$root/setup/wine-prefix.sh")"
export WINEPREFIX WINEDEBUG=-all

echo "== the stand-in client under Wine"
wine "$home/bin/sqlplus.exe" -v
wine "$home/bin/standin-admin.exe" drop-service WINSMOKE >/dev/null 2>&1 || true
wine "$home/bin/standin-admin.exe" create-service WINSMOKE
printf '%s\n' "CREATE TABLE t (n NUMBER);" "INSERT INTO t VALUES (42);" \
  "SELECT n * 2 AS doubled FROM t;" "EXIT" |
  wine "$home/bin/sqlplus.exe" -S system/manager@WINSMOKE
wine "$home/bin/standin-admin.exe" drop-service WINSMOKE

echo "== the Widgets program under Wine"
# A Wine server started without a display would keep the window off the virtual screen.
wineserver -w
mkdir -p "$(dirname "$shot")"
# Waits (bounded) until the window says it has painted, keeps a picture of the whole screen, then
# ends the program.
xvfb-run -a -s '-screen 0 640x360x24' bash -c '
  set -euo pipefail
  wine "$1" &
  pid=$!
  window=""
  for _ in $(seq 240); do
    window="$(xdotool search --name "已就绪" 2>/dev/null | head -n 1)" && [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "win-smoke.exe ended early" >&2; exit 1; }
    sleep 0.5
  done
  [ -n "$window" ] || { echo "no window from win-smoke.exe" >&2; kill "$pid"; exit 1; }
  echo "window: $(xdotool getwindowname "$window")"
  import -window root "$2"
  kill "$pid"
  wineserver -w
' _ "$build/win-smoke.exe" "$shot"
echo "screenshot: $shot"
