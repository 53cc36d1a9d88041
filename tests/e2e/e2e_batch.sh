#!/usr/bin/env bash
# The tool in a real X server, driven with pointer and keyboard: load a folder tree, run it, log
# in through the dialog, ignore one failure, stop at another, run again what is still ticked,
# stop a batch while a script runs and resume it. Every fixture script records its run in a log
# table, so the stand-in's database tells which scripts ran and in which order.
#
#   e2e_batch.sh BUILD_DIR TOLMARSH_EXE STANDIN_BIN_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
e2e_init e2e_batch "$1" "$2" "$3"

ACCOUNT="demo/demo@E2E"
CAPTION_NOBODY="Tolmarsh2.0  无登录"
CAPTION_DEMO="Tolmarsh2.0  demo@E2E"

ran_scripts() {
  sql_query "$ACCOUNT" "SELECT name FROM e2e_log ORDER BY seq;" | grep -v '^ORA-\|^ERROR\|^\*\|^SELECT' | tr '\n' ' ' |
    sed 's/ $//'
}

_ran_is() {
  [ "$(ran_scripts)" = "$1" ]
}

# The log must reach exactly this list (a wrong order or an extra script never matches).
wait_ran() {
  local deadline=$((SECONDS + WAIT_SECONDS))
  until _ran_is "$1"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      describe_state >&2
      fail "scripts run: [$(ran_scripts)], expected [$1]"
    fi
    sleep 0.2
  done
}

# Once the batch has ended nothing more may have run: no wrapper, no log line, no dialog.
expect_batch_over() {
  wait_batch_over
  temp_empty || fail "a script started after the batch should have ended: $(ls "$APP_DIR/Temp")"
  _ran_is "$1" || fail "scripts run: [$(ran_scripts)], expected [$1]"
  [ -z "$(find_window '^执行出错信息$')" ] || fail "an error dialog is open after the batch ended"
  [ -z "$(find_window '^数据库登录$')" ] || fail "a login dialog is open after the batch ended"
}

step "fixture, stand-in home with service E2E and account demo/demo, application folder"
cp -r "$here/fixture" "$WORK/scripts"
make_oracle_home
"$ORA_HOME/bin/standin-admin" create-service E2E >/dev/null
"$ORA_HOME/bin/standin-admin" create-user E2E demo demo >/dev/null
make_app_folder
start_xvfb

step "start: caption, place and size of the main window"
start_app
park_pointer
expect_caption "$CAPTION_NOBODY"
expect_geometry "$MAIN_WIN" 300 100 796 583
shot "started"

step "a folder without scripts gives the plain message"
load_folder "$WORK/scripts/empty"
wait_window '^Tolmarsh$' >/dev/null
shot "no-scripts-message"
press Return
wait_no_window '^Tolmarsh$'

step "load the first tree and sort it by path"
load_folder "$WORK/scripts/batch"
click_name_header
park_pointer
expect_rows "ticked none" "ticked none" "ticked none" "ticked none" "ticked none" "ticked none"
shot "batch-loaded"

step "execute: the login dialog comes first"
click_execute
login="$(wait_window '^数据库登录$')"
expect_geometry "$login" 500 200 370 274
expect_caption "$CAPTION_NOBODY"
[ ! -e "$APP_DIR/set.xml" ] || fail "set.xml exists before any login"
click_dialog 188 38 # 服务名
type_text "E2E"
press Return # Enter moves on to the user name ...
type_text "demo"
press Return # ... and to the password
type_text "demo"
shot "login-filled"
press Return # Enter in the password field logs in

step "first failure: the error dialog over the batch"
errdlg="$(wait_window '^执行出错信息$')"
wait_caption "$CAPTION_DEMO"
expect_geometry "$errdlg" 500 200 513 264
[ -z "$(find_window '^数据库登录$')" ] || fail "the login dialog is still open"
_ran_is "batch/10_schema/01_log batch/10_schema/02_items batch/20_data/01_item_rows batch/20_data/02_bad_insert" ||
  fail "before the first error dialog the scripts run were [$(ran_scripts)]"
shot "first-failure"
click_dialog 355 241 # 忽略

step "second failure after ignoring the first; OK ends the batch"
errdlg="$(wait_window '^执行出错信息$' "$errdlg")"
wait_ran "batch/10_schema/01_log batch/10_schema/02_items batch/20_data/01_item_rows batch/20_data/02_bad_insert batch/30_code/01_broken_proc"
shot "second-failure"
click_dialog 435 241 # 确定
wait_no_window '^执行出错信息$'
first_run="batch/10_schema/01_log batch/10_schema/02_items batch/20_data/01_item_rows batch/20_data/02_bad_insert batch/30_code/01_broken_proc"
expect_batch_over "$first_run"
expect_caption "$CAPTION_DEMO"
step "the procedure that does not compile is the batch's new invalid object"
expect_invalid_object '新失效对象: PROCEDURE E2E_BROKEN 第 [0-9]* 行第 [0-9]* 列：PLS-.*'
# Succeeded: unticked with a tick; ignored: unticked with a cross; failed with OK: still ticked;
# never reached: ticked, no status.
expect_rows "unticked ok" "unticked ok" "unticked ok" "unticked failed" "ticked failed" "ticked none"

step "execute again: only the rows still ticked run, without a login"
click_execute
errdlg="$(wait_window '^执行出错信息$' "$errdlg")"
[ -z "$(find_window '^数据库登录$')" ] || fail "the login dialog opened although logged in"
wait_ran "$first_run batch/30_code/01_broken_proc"
shot "rerun-failure"
click_dialog 355 241 # 忽略
wait_no_window '^执行出错信息$'
second_run="$first_run batch/30_code/01_broken_proc batch/30_code/02_after_code"
wait_ran "$second_run"
expect_batch_over "$second_run"
expect_rows "unticked ok" "unticked ok" "unticked ok" "unticked failed" "unticked failed" "unticked ok"

step "stop a batch while its first script waits for the database"
load_folder "$WORK/scripts/stop"
park_pointer
expect_rows "ticked none" "ticked none" "ticked none"
hold_write_lock "$ACCOUNT" e2e_log
click_execute
park_pointer
poll "$WAIT_SECONDS" "the first script of the stop batch to start" wrapper_exists 01_slow
shot "running"
click_stop
park_pointer
# The click is handled between two polls of the running client.
input_handled
expect_caption "$CAPTION_DEMO"
_ran_is "$second_run" || fail "a stop-batch script ran while the database was locked: [$(ran_scripts)]"
wrapper_exists 01_slow || fail "the waiting script ended before the lock was released"
shot "stop-clicked"
release_write_lock
wait_ran "$second_run stop/01_slow"
expect_batch_over "$second_run stop/01_slow"
expect_caption "$CAPTION_DEMO"
expect_rows "unticked ok" "ticked none" "ticked none"

step "execute after the stop: the same account, the rest of the batch"
click_execute
park_pointer
third_run="$second_run stop/01_slow stop/02_next stop/03_last"
wait_ran "$third_run"
[ -z "$(find_window '^数据库登录$')" ] || fail "the login dialog opened after a stop"
expect_batch_over "$third_run"
expect_caption "$CAPTION_DEMO"
expect_rows "unticked ok" "unticked ok" "unticked ok"

step "saved account, empty Temp"
[ -f "$APP_DIR/set.xml" ] || fail "no set.xml in the application folder"
expected_xml='<?xml version="1.0" encoding="GB2312"?>
<SetDB><SetInfo><servername>E2E</servername><username>demo</username><userpwd>demo</userpwd></SetInfo></SetDB>'
[ "$(cat "$APP_DIR/set.xml")" = "$expected_xml" ] || fail "set.xml holds: $(cat "$APP_DIR/set.xml")"
temp_empty || fail "Temp is not empty: $(ls -A "$APP_DIR/Temp")"

step "log out through the account menu on the status bar, then switch back to the saved user"
open_account_menu
shot "account-menu"
press Down Return # 注销, then the saved user names
wait_caption "$CAPTION_NOBODY"
open_account_menu
shot "account-menu-logged-out"
press Down Down Return # 登录, then demo
wait_caption "$CAPTION_DEMO"
park_pointer
shot "switched-back"
