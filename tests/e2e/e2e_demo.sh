#!/usr/bin/env bash
# The walkthrough of demo/README.md, step by step in a real X server: demo/prepare.sh makes the
# service DEMO, the demo folder is loaded, run, the login made as demo/demo, both failures
# ignored. Keeps window-sized screenshots (docs-*.png) that the README's pictures are taken from.
#
#   e2e_demo.sh BUILD_DIR TOLMARSH_EXE STANDIN_BIN_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
e2e_init e2e_demo "$1" "$2" "$3"

# The main window with whatever dialog sits over it.
window_shot() {
  import -display "$DISPLAY" -window root -crop "796x583+$MAIN_X+$MAIN_Y" +repage "$ARTIFACTS/docs-$1.png"
}

step "demo/prepare.sh: fresh service DEMO in a private home, the environment on stdout"
exports="$("$root/demo/prepare.sh" --build "$BUILD_DIR" --home "$ORA_HOME" 2>"$ARTIFACTS/prepare.log")" ||
  fail "prepare.sh failed: $(cat "$ARTIFACTS/prepare.log")"
grep -q "$root/demo/scripts" "$ARTIFACTS/prepare.log" || fail "prepare.sh did not name the demo folder"
(
  eval "$exports"
  [ "$ORACLE_HOME" = "$ORA_HOME" ] || fail "prepare.sh exported ORACLE_HOME=$ORACLE_HOME"
)
# Run twice: the second run starts from a fresh service as well.
sql_query "demo/demo@DEMO" "CREATE TABLE leftover (id NUMBER);" >/dev/null
"$root/demo/prepare.sh" --build "$BUILD_DIR" --home "$ORA_HOME" >/dev/null 2>>"$ARTIFACTS/prepare.log" ||
  fail "prepare.sh failed on its second run"
[ -z "$(sql_query "demo/demo@DEMO" "SELECT object_name FROM user_objects;")" ] ||
  fail "the second prepare.sh run kept the old service: $(sql_query "demo/demo@DEMO" "SELECT object_name FROM user_objects;")"

# The folder as a new user would paste it; a copy where the checkout path cannot be typed.
demo_folder="$root/demo/scripts"
if ! [[ "$demo_folder" =~ ^[A-Za-z0-9/._-]+$ ]]; then
  demo_folder="$WORK/demo"
  cp -r "$root/demo/scripts" "$demo_folder"
fi
# The tool starts in the environment prepare.sh prints, as run.sh starts it: the client reads the
# demo's UTF-8 scripts as UTF-8.
eval "$(grep '^export NLS_LANG=' <<<"$exports")"
[ "${NLS_LANG:-}" = "AMERICAN_AMERICA.AL32UTF8" ] || fail "prepare.sh exported no NLS_LANG for UTF-8"
make_app_folder
start_xvfb
start_app
park_pointer

step "paste the demo folder, 刷新, sort by file name"
load_folder "$demo_folder"
click_name_header
park_pointer
expect_rows "ticked none" "ticked none" "ticked none" "ticked none" "ticked none" \
  "ticked none" "ticked none" "ticked none" "ticked none" "ticked none"
window_shot "loaded"

step "执行, log in as demo/demo on DEMO"
click_execute
wait_window '^数据库登录$' >/dev/null
click_dialog 188 38
type_text "DEMO"
press Return
type_text "demo"
press Return
type_text "demo"
park_pointer
window_shot "login"
press Return

step "the failing statement: ORA-02291, 忽略"
errdlg="$(wait_window '^执行出错信息$')"
wait_caption "Tolmarsh2.0  demo@DEMO"
window_shot "error"
click_dialog 355 241

step "the procedure that does not compile, 忽略"
wait_window '^执行出错信息$' "$errdlg" >/dev/null
window_shot "error2"
click_dialog 355 241
wait_no_window '^执行出错信息$'
# The report runs last.
wait_batch_over
[ -z "$(find_window '^执行出错信息$')" ] || fail "a third error dialog opened"

step "the invalid object the batch left: the procedure, with its error"
wait_window '^Tolmarsh$' >/dev/null
window_shot "invalid-objects"
expect_invalid_object '新失效对象: PROCEDURE RAISE_SALARY 第 [0-9]* 行第 [0-9]* 列：PLS-00103: .*'
log="$(newest_log)"
grep -qx '失效对象检查: 新失效 1 个，执行前已失效 0 个' "$log" || fail "the run log does not count one new invalid object"
grep -qx '客户端字符集: AL32UTF8（UTF-8）' "$log" || fail "the run log does not name the client's character set"
grep -qx '脚本编码: UTF-8' "$log" || fail "the run log does not name the Chinese report's encoding"

step "the result: two red crosses, the rest green"
expect_rows "unticked ok" "unticked ok" "unticked ok" "unticked ok" "unticked ok" \
  "unticked ok" "unticked ok" "unticked failed" "unticked failed" "unticked ok"
window_shot "result"

objects="$(sql_query "demo/demo@DEMO" \
  "SELECT object_name, object_type, status FROM user_objects WHERE object_type <> 'INDEX' ORDER BY object_name, object_type;" | tr '\n' ' ')"
expected="DEPARTMENTS|TABLE|VALID EMPLOYEES|TABLE|VALID PKG_PAYROLL|PACKAGE|VALID PKG_PAYROLL|PACKAGE BODY|VALID RAISE_SALARY|PROCEDURE|INVALID SEQ_EMPLOYEES|SEQUENCE|VALID V_EMPLOYEE_OVERVIEW|VIEW|VALID "
[ "$objects" = "$expected" ] || fail "DEMO holds [$objects], expected [$expected]"
# The late hire into department 40 went in; the one into the missing department 50 did not.
staff="$(sql_query "demo/demo@DEMO" "SELECT emp_name FROM employees ORDER BY emp_id;" | tr '\n' ',')"
[ "$staff" = "Li Wei,Wang Fang,Zhang Min,Chen Jing,Zhao Lei," ] || fail "employees: $staff"
temp_empty || fail "Temp is not empty: $(ls -A "$APP_DIR/Temp")"
grep -q '<username>demo</username>' "$APP_DIR/set.xml" || fail "demo was not saved to set.xml"
