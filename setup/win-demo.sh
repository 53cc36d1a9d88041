#!/usr/bin/env bash
# Runs the demo through the window program under Wine, as an operator on Windows would, and keeps
# a picture of the window after the batch (after setup/build-windows.sh):
#   - unpacks build-win/tolmarsh-<version>-win64.zip into build-win/win-demo/ and gives it a
#     stand-in Oracle home of its own with a fresh service DEMO (user demo, password demo), named
#     in the registry of a Wine prefix of its own (HKEY_LOCAL_MACHINE\SOFTWARE\ORACLE);
#   - starts Tolmarsh.exe in a virtual X server, pastes the demo folder, presses 刷新 and 执行,
#     logs in, answers the two error dialogs with 忽略 and saves the screen once the batch has
#     ended with its invalid-object notice.
#   ./setup/win-demo.sh [SCREENSHOT.png]     default: docs/windows-demo-result.png
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
shot="$(realpath -m "${1:-$root/docs/windows-demo-result.png}")"
cache="${TOLMARSH_WIN_CACHE:-$HOME/.cache/tolmarsh-win}"
zip="$(ls "$root"/build-win/tolmarsh-*-win64.zip 2>/dev/null | head -n 1)"
[ -n "$zip" ] || { echo "win-demo: no package in build-win (run setup/build-windows.sh)" >&2; exit 1; }
demo="$root/build-win/win-demo"
rm -rf "$demo"
mkdir -p "$demo/oracle-home/bin"
(cd "$demo" && unzip -q "$zip")
app="$(find "$demo" -mindepth 1 -maxdepth 1 -name 'tolmarsh-*' -type d)"
cp "$root/build-win/oracle-home/bin/sqlplus.exe" "$root/build-win/oracle-home/bin/standin-admin.exe" \
  "$demo/oracle-home/bin/"

WINEPREFIX="$(TOLMARSH_WINEPREFIX="$cache/wine-demo" "$root/setup/wine-prefix.sh")"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Code page 936, from the locale the Windows build made for itself.
export LC_ALL=zh_CN.UTF-8 LOCPATH="$root/build-win/locale" NLS_LANG=AMERICAN_AMERICA.AL32UTF8
wine reg add 'HKLM\SOFTWARE\ORACLE' /v ORACLE_HOME /t REG_SZ /d "$(winepath -w "$demo/oracle-home")" /f >/dev/null
wine "$demo/oracle-home/bin/standin-admin.exe" create-service DEMO >/dev/null
wine "$demo/oracle-home/bin/standin-admin.exe" create-user DEMO demo demo >/dev/null
scripts="$(winepath -w "$root/demo/scripts")"
# A Wine server started without a display would keep the windows off the virtual screen: every
# Wine program run before must be over.
wineserver -w
mkdir -p "$(dirname "$shot")"

xvfb-run -a -s '-screen 0 1280x900x24' bash -c '
  set -euo pipefail
  wine "$1" >"$4/app.log" 2>&1 &
  pid=$!
  # Whatever happens, the program goes with the virtual screen (the prefix serves the demo alone).
  trap "kill $pid 2>/dev/null; wineserver -k 2>/dev/null || true" EXIT
  # Polls (bounded) for a visible window whose title matches; prints its id.
  window() {
    local w
    for _ in $(seq 300); do
      w="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)" || true
      [ -n "$w" ] && { echo "$w"; return 0; }
      kill -0 "$pid" 2>/dev/null || { echo "Tolmarsh.exe ended early" >&2; return 1; }
      sleep 0.2
    done
    echo "no window \"$1\"" >&2
    return 1
  }
  # Polls (bounded) for a visible window whose title matches and that is not window $2.
  another() {
    local w
    for _ in $(seq 300); do
      w="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$2" | head -n 1)" || true
      [ -n "$w" ] && { echo "$w"; return 0; }
      kill -0 "$pid" 2>/dev/null || { echo "Tolmarsh.exe ended early" >&2; return 1; }
      sleep 0.2
    done
    echo "no other window \"$1\"" >&2
    return 1
  }
  at() { xdotool getwindowgeometry "$1" | sed -n "s/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p"; }
  click() { xdotool mousemove --sync $(($1)) $(($2)) click 1; }

  main="$(window "^Tolmarsh2.0")"
  read -r mx my < <(at "$main")
  click "mx + 300" "my + 22"
  xdotool key --delay 50 ctrl+a BackSpace
  xdotool type --delay 15 -- "$2"
  click "mx + 589" "my + 21"
  # 执行 asks for the login once the folder has loaded.
  login=""
  for _ in $(seq 30); do
    click "mx + 670" "my + 21"
    login="$(xdotool search --onlyvisible --name "^数据库登录\$" 2>/dev/null | head -n 1)" || true
    [ -n "$login" ] && break
    sleep 0.5
  done
  [ -n "$login" ] || { echo "no login dialog" >&2; exit 1; }
  read -r dx dy < <(at "$login")
  click "dx + 188" "dy + 38"
  xdotool type --delay 15 -- DEMO
  xdotool key Return
  xdotool type --delay 15 -- demo
  xdotool key Return
  xdotool type --delay 15 -- demo
  xdotool key Return
  # The two failures, each answered with 忽略.
  error=none
  for _ in 1 2; do
    error="$(another "^执行出错信息\$" "$error")"
    read -r ex ey < <(at "$error")
    click "ex + 355" "ey + 241"
  done
  window "^Tolmarsh\$" >/dev/null
  xdotool mousemove --sync 1270 890
  import -window root -crop "796x583+$mx+$my" +repage "$3"
  echo "caption: $(xdotool getwindowname "$main")"
' _ "$app/Tolmarsh.exe" "$scripts" "$shot" "$demo"
echo "win-demo: $shot"
