#!/usr/bin/env bash
# The tool copied into a folder whose path holds a blank, then a bracket: it shows the refusal
# message, opens no main window and ends once the message is dismissed.
#
#   e2e_refusal.sh BUILD_DIR TOLMARSH_EXE STANDIN_BIN_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
e2e_init e2e_refusal "$1" "$2" "$3"
start_xvfb

for folder in "my tools" "tools(old)"; do
  step "executable in '$folder'"
  dir="$WORK/$folder"
  mkdir -p "$dir"
  cp "$TOLMARSH_EXE" "$dir/"
  launch "$dir/$(basename "$TOLMARSH_EXE")"
  box="$(wait_window '^Tolmarsh$')"
  shot "refusal"
  [ -z "$(find_window '^Tolmarsh2\.0')" ] || fail "a main window opened in '$folder'"
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  press Return
  poll "$WAIT_SECONDS" "the tool to end after the message" bash -c "! kill -0 $APP_PID 2>/dev/null"
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
  [ ! -e "$dir/set.xml" ] && [ ! -e "$dir/Temp" ] || fail "the refused tool wrote into '$folder'"
done
