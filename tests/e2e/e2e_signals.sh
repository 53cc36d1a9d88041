#!/usr/bin/env bash
# The window program ending on signals, in a real X server: SIGTERM while a script runs ends the
# batch's client gently (it is interrupted, notes it and exits, and what it started goes with it),
# the run log says so, and the program exits with 143; killed outright, the program still takes
# its running client with it.
#
#   e2e_signals.sh BUILD_DIR TOLMARSH_EXE STANDIN_BIN_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
e2e_init e2e_signals "$1" "$2" "$3"

MARKS="$WORK/marks"

# Started without `timeout` in between, so that the program's own pid and exit status are seen.
launch_direct() {
  (cd "$WORK" && exec env ORACLE_HOME="$ORA_HOME" LC_ALL=C.UTF-8 "$APP_DIR/$(basename "$TOLMARSH_EXE")") \
    >>"$ARTIFACTS/app.log" 2>&1 </dev/null &
  APP_PID=$!
  # shellcheck disable=SC2034 # lib.sh reads it
  MAIN_WIN="$(wait_main_window)"
}

# A process that has ended, collected or not.
_gone() {
  local state
  state="$(sed -n 's/^[0-9]* (.*) \([A-Za-z]\) .*/\1/p' "/proc/$1/stat" 2>/dev/null)"
  [ -z "$state" ] || [ "$state" = Z ]
}

_app_ended() {
  _gone "$APP_PID"
}

# No live process left in the process group.
_group_gone() {
  ! ps -eo pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

_has_pid() {
  grep -qx '[0-9][0-9]*' "$1" 2>/dev/null
}

# Waits for the program to end; its exit status goes to APP_STATUS.
wait_app_end() {
  poll "$WAIT_SECONDS" "the program to end" _app_ended
  APP_STATUS=0
  wait "$APP_PID" || APP_STATUS=$?
  APP_PID=""
}

# Loads FOLDER, runs it and logs in as demo on E2E through the login dialog.
run_folder() {
  load_folder "$1"
  park_pointer
  click_execute
  wait_window '^数据库登录$' >/dev/null
  click_dialog 188 38 # 服务名
  type_text "E2E"
  press Return
  type_text "demo"
  press Return
  type_text "demo"
  press Return
}

step "stand-in home with service E2E and account demo/demo; a client of the test's own for scripts"
make_oracle_home
"$ORA_HOME/bin/standin-admin" create-service E2E >/dev/null
"$ORA_HOME/bin/standin-admin" create-user E2E demo demo >/dev/null
# The logon check goes to the stand-in (beside its databases); a script run to a client that
# notes its pid once it is ready: "gentle" takes the interrupt, "held" only dies.
mv "$ORA_HOME/bin/sqlplus" "$ORA_HOME/bin/sqlplus.real"
mkdir -p "$MARKS"
cat >"$ORA_HOME/bin/sqlplus" <<EOF
#!/bin/sh
[ "\$1" = -L ] && exec "$ORA_HOME/bin/sqlplus.real" "\$@"
script=\$(sed -n "s/^@ '\\(.*\\)';\$/\\1/p" "\${2#@}")
case "\$script" in
  *gentle*)
    trap 'echo interrupted >> "$MARKS/gentle"; exit 1' INT
    sleep 3600 &
    echo \$! > "$MARKS/gentle.child"
    echo \$\$ > "$MARKS/gentle.tmp" && mv "$MARKS/gentle.tmp" "$MARKS/gentle.pid"
    wait ;;
  *held*)
    echo \$\$ > "$MARKS/held.tmp" && mv "$MARKS/held.tmp" "$MARKS/held.pid"
    exec sleep 3600 ;;
esac
exit 1
EOF
chmod +x "$ORA_HOME/bin/sqlplus"
mkdir -p "$WORK/scripts/gentle" "$WORK/scripts/held"
echo "select 1 from dual;" >"$WORK/scripts/gentle/01_gentle.sql"
echo "select 1 from dual;" >"$WORK/scripts/held/01_held.sql"
make_app_folder
start_xvfb

step "SIGTERM while a script runs: the client is interrupted, the program exits with 143"
launch_direct
run_folder "$WORK/scripts/gentle"
poll "$WAIT_SECONDS" "the client to be ready" _has_pid "$MARKS/gentle.pid"
client="$(cat "$MARKS/gentle.pid")"
child="$(cat "$MARKS/gentle.child")"
shot "running"
kill -TERM "$APP_PID"
wait_app_end
[ "$APP_STATUS" = 143 ] || fail "the program exited with $APP_STATUS after SIGTERM, expected 143"
[ "$(cat "$MARKS/gentle" 2>/dev/null)" = interrupted ] || fail "the client was not interrupted"
poll "$WAIT_SECONDS" "the client to end" _gone "$client"
poll "$WAIT_SECONDS" "the client's own process to end" _gone "$child"
poll "$WAIT_SECONDS" "the client's process group to end" _group_gone "$client"
temp_empty || fail "Temp is not empty: $(ls -A "$APP_DIR/Temp")"
log="$(ls "$APP_DIR"/Logs/*.log)"
grep -qx '结束方式: 中断信号（SIGINT）' "$log" || fail "the run log does not name the interrupt: $(cat "$log")"
grep -qx '停止: 是（收到中断信号，运行中的客户端已结束）' "$log" ||
  fail "the run log's summary does not name the signal: $(cat "$log")"
cp "$log" "$ARTIFACTS/"

step "SIGKILL while a script runs: the client dies with the program"
rm -f "$APP_DIR/set.xml"
launch_direct
run_folder "$WORK/scripts/held"
poll "$WAIT_SECONDS" "the client to be ready" _has_pid "$MARKS/held.pid"
client="$(cat "$MARKS/held.pid")"
kill -KILL "$APP_PID"
wait_app_end
[ "$APP_STATUS" = 137 ] || fail "the program exited with $APP_STATUS after SIGKILL, expected 137"
poll "$WAIT_SECONDS" "the client to die with the program" _gone "$client"
