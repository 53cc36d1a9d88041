#!/usr/bin/env bash
# tolmarsh-run.exe under Wine on the bundled demo, as an operator on Windows runs it: the program
# in a folder of its own with the DLLs it loads, a stand-in Oracle home of its own found through
# PATH, a data folder of its own. The batch ends with the demo's two failures and status 1, and
# leaves no wrapper behind.
#   cli_demo_windows.sh TOLMARSH_RUN_EXE STANDIN_BIN DEMO_SCRIPTS WORK DLL...
set -euo pipefail
exe="$1" standin="$2" scripts="$3" work="$4"
shift 4

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/out.txt" ] && sed 's/^/  | /' "$work/out.txt" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/app" "$work/home/bin" "$work/data"
cp "$exe" "$@" "$work/app/"
# The stand-in keeps its databases beside its own executable.
cp "$standin/sqlplus.exe" "$standin/standin-admin.exe" "$work/home/bin/"
admin="$work/home/bin/standin-admin.exe"
wine "$admin" create-service DEMO >/dev/null || fail "standin-admin create-service"
wine "$admin" create-user DEMO demo demo >/dev/null || fail "standin-admin create-user"

status=0
WINEPATH="$(winepath -w "$work/home/bin")" NLS_LANG=AMERICAN_AMERICA.AL32UTF8 TOLMARSH_PASSWORD=demo \
  wine "$work/app/$(basename "$exe")" --data-dir "$(winepath -w "$work/data")" \
  --account demo@DEMO --sort name --ignore-errors "$(winepath -w "$scripts")" >"$work/out.txt" 2>&1 ||
  status=$?
[ "$status" -eq 1 ] || fail "status $status, expected 1"

# The account's summary line, read field by field: "demo@DEMO  成功 8  失败 2  未执行 0  用时 ...".
summary="$(sed -n 's/^ *demo@DEMO  成功 \([0-9]*\)  失败 \([0-9]*\)  未执行 \([0-9]*\)  用时 .*$/\1 \2 \3/p' "$work/out.txt")"
[ "$summary" = "8 2 0" ] || fail "summary [$summary], expected [8 2 0]"
# The failed files, by their names: "[k/n] demo@DEMO 失败 <time> <path>".
failed="$(sed -n 's/^\[[0-9]*\/10\] demo@DEMO 失败 [^ ]* .*\\\([^\\]*\)$/\1/p' "$work/out.txt" | tr -d '\r' | tr '\n' ' ')"
[ "$failed" = "03_late_hires.sql 01_raise_salary.prc " ] || fail "failed files [$failed]"
# Every wrapper and its lock went with its run; the run log is there.
[ -z "$(ls -A "$work/data/Temp")" ] || fail "Temp holds $(ls -A "$work/data/Temp")"
[ "$(find "$work/data/Logs" -name '*.log' | wc -l)" -eq 1 ] || fail "no single run log in $work/data/Logs"
rm -rf "$work"
echo "PASS: the demo under Wine, 8 succeeded, 2 failed, status 1"
