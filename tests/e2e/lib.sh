# shellcheck shell=bash
# Shared helpers of the end-to-end tests: a private X server, the tool in a temporary application
# folder, real pointer and keyboard events through xdotool, and checks against the screen, the
# window captions, the application folder and the stand-in's databases.
#
# The windows sit at fixed places (no window manager under a bare Xvfb, so positions hold):
# main window client at (300,100), login dialog and error dialog at (500,200).

MAIN_X=300
MAIN_Y=100
DIALOG_X=500
DIALOG_Y=200
# Every wait is for a condition; this only bounds how long a wait may take on a busy machine.
WAIT_SECONDS=${E2E_WAIT_SECONDS:-60}
# Below CTest's timeout, so the test still cleans up after itself; the X server and the tool are
# also started under `timeout`, in case this shell is killed outright.
DEADLINE_SECONDS=${E2E_DEADLINE_SECONDS:-570}

XVFB_PID=""
APP_PID=""
HOLDER_PID=""
WATCHDOG_PID=""
SHOT_NO=0

# e2e_init NAME BUILD_DIR TOLMARSH_EXE STANDIN_BIN_DIR
e2e_init() {
  E2E_NAME="$1"
  BUILD_DIR="$(cd "$2" && pwd)"
  TOLMARSH_EXE="$3"
  STANDIN_BIN="$4"
  ARTIFACTS="$BUILD_DIR/e2e-artifacts/$E2E_NAME"
  rm -rf "$ARTIFACTS"
  mkdir -p "$ARTIFACTS"
  # The tool refuses a folder with blanks or brackets; mktemp's own names have neither.
  WORK="$(mktemp -d "${TMPDIR:-/tmp}/tolmarsh-e2e.XXXXXX")"
  case "$WORK" in
    *[[:space:]\(\)]*) WORK="$(mktemp -d /tmp/tolmarsh-e2e.XXXXXX)" ;;
  esac
  APP_DIR="$WORK/app"
  ORA_HOME="$WORK/oracle-home"
  trap e2e_cleanup EXIT
  trap 'exit 130' INT
  trap 'fail "out of time after ${DEADLINE_SECONDS}s"' TERM
  # No output of its own: a leftover sleep must not hold CTest's pipes open.
  # Stopping the watchdog stops its sleep too, so nothing is left behind.
  bash -c "trap 'kill \$! 2>/dev/null; exit 0' TERM; sleep $DEADLINE_SECONDS & wait \$!; kill -TERM $$" \
    </dev/null >/dev/null 2>&1 &
  WATCHDOG_PID=$!
  for tool in Xvfb xdotool xdpyinfo import convert; do
    command -v "$tool" >/dev/null || fail "'$tool' is not installed (setup/ensure-deps.sh installs it)"
  done
  [ -x "$TOLMARSH_EXE" ] || fail "no tool at $TOLMARSH_EXE"
  [ -x "$STANDIN_BIN/sqlplus" ] || fail "no stand-in client at $STANDIN_BIN/sqlplus"
  echo "artifacts: $ARTIFACTS"
}

e2e_cleanup() {
  local rc=$?
  set +e
  trap '' PIPE TERM
  [ -n "$WATCHDOG_PID" ] && kill "$WATCHDOG_PID" 2>/dev/null
  if [ "$rc" -ne 0 ] && [ -n "$XVFB_PID" ]; then
    shot "at-exit"
  fi
  release_write_lock 2>/dev/null
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  if [ -n "${WORK:-}" ] && [ -d "$WORK" ]; then
    [ -f "$APP_DIR/set.xml" ] && cp "$APP_DIR/set.xml" "$ARTIFACTS/" 2>/dev/null
    rm -rf "$WORK"
  fi
  if [ "$rc" -eq 0 ]; then
    echo "PASS: $E2E_NAME"
  else
    echo "FAILED: $E2E_NAME (screenshots and logs in $ARTIFACTS)" >&2
  fi
  exit "$rc"
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

step() {
  echo "--- $*"
}

# poll SECONDS DESCRIPTION COMMAND...: runs COMMAND every 0.1 s until it succeeds.
poll() {
  local seconds="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  while ! "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      describe_state >&2
      fail "timed out after ${seconds}s waiting for $what"
    fi
    if [ -n "$APP_PID" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
      fail "the tool exited while waiting for $what (log: $ARTIFACTS/app.log)"
    fi
    sleep 0.1
  done
}

# What a timeout message needs to be understood.
describe_state() {
  echo "  main window caption: '$(caption)'"
  echo "  visible windows: $(for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    printf "'%s' " "$(xdotool getwindowname "$w")"; done)"
  echo "  keyboard focus: $(xdotool getwindowfocus 2>/dev/null || echo none)"
  echo "  Temp holds: $(ls -A "${APP_DIR:-/nonexistent}/Temp" 2>/dev/null | tr '\n' ' ')"
}

# Screenshot of the whole screen, numbered in the order taken.
shot() {
  SHOT_NO=$((SHOT_NO + 1))
  local file
  file="$(printf '%s/%02d-%s.png' "$ARTIFACTS" "$SHOT_NO" "$1")"
  import -display "$DISPLAY" -window root "$file" 2>/dev/null || echo "(screenshot $file failed)" >&2
  LAST_SHOT="$file"
}

# ---------------------------------------------------------------- X server and the tool

_x_answers() {
  xdpyinfo >/dev/null 2>&1
}

_display_reported() {
  kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start (see $ARTIFACTS/xvfb.log)"
  grep -qx '[0-9][0-9]*' "$ARTIFACTS/display"
}

# A display of its own: Xvfb takes the first free number itself and writes it to descriptor 3
# once it accepts connections, so tests running side by side never race for one. Without
# -noreset the server resets whenever its last client leaves (xdpyinfo, any xdotool call) and
# refuses connections meanwhile, the tool's among them.
start_xvfb() {
  : >"$ARTIFACTS/display"
  timeout -k 5 $((DEADLINE_SECONDS + 20)) Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp \
    3>"$ARTIFACTS/display" >"$ARTIFACTS/xvfb.log" 2>&1 </dev/null &
  XVFB_PID=$!
  poll "$WAIT_SECONDS" "Xvfb to name its display" _display_reported
  DISPLAY=":$(cat "$ARTIFACTS/display")"
  export DISPLAY
  poll "$WAIT_SECONDS" "the X server on $DISPLAY" _x_answers
  echo "Xvfb on $DISPLAY"
}

# A private Oracle home: the stand-in finds its databases next to its own executable.
make_oracle_home() {
  mkdir -p "$ORA_HOME/bin"
  cp "$STANDIN_BIN/sqlplus" "$STANDIN_BIN/standin-admin" "$ORA_HOME/bin/"
}

make_app_folder() {
  mkdir -p "$APP_DIR"
  cp "$TOLMARSH_EXE" "$APP_DIR/"
  local skins
  skins="$(dirname "$TOLMARSH_EXE")/skins"
  [ -d "$skins" ] && cp -r "$skins" "$APP_DIR/"
  return 0
}

# launch EXECUTABLE: starts the tool from the work folder, its output in app.log.
launch() {
  (cd "$WORK" && exec timeout -k 5 $((DEADLINE_SECONDS + 20)) env ORACLE_HOME="$ORA_HOME" LC_ALL=C.UTF-8 \
    "$1") >"$ARTIFACTS/app.log" 2>&1 </dev/null &
  APP_PID=$!
}

start_app() {
  launch "$APP_DIR/$(basename "$TOLMARSH_EXE")"
  MAIN_WIN="$(wait_main_window)"
}

# ---------------------------------------------------------------- windows

# The first visible window whose name matches the pattern, if any.
find_window() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

_focused_window_other_than() {
  local id
  id="$(find_window "$1")"
  [ -n "$id" ] && [ "$id" != "$2" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ]
}

# wait_window PATTERN [OLD_ID]: prints the id of a visible matching window (not OLD_ID) once it
# has the keyboard focus, which the tool gives a dialog it shows.
wait_window() {
  poll "$WAIT_SECONDS" "a focused window named /$1/" _focused_window_other_than "$1" "${2:-none}"
  find_window "$1"
}

_main_window_shown() {
  [ -n "$(find_window '^Tolmarsh2\.0  ')" ]
}

# The main window takes no keyboard focus of its own (there is no window manager): keys go to
# the window under the pointer, which every click puts there.
wait_main_window() {
  poll "$WAIT_SECONDS" "the main window" _main_window_shown
  find_window '^Tolmarsh2\.0  '
}

_no_window() {
  [ -z "$(find_window "$1")" ]
}

wait_no_window() {
  poll "$WAIT_SECONDS" "the window /$1/ to close" _no_window "$1"
}

caption() {
  xdotool getwindowname "$MAIN_WIN" 2>/dev/null
}

_caption_is() {
  [ "$(caption)" = "$1" ]
}

wait_caption() {
  poll "$WAIT_SECONDS" "the main window's caption '$1'" _caption_is "$1"
}

expect_caption() {
  [ "$(caption)" = "$1" ] || fail "caption is '$(caption)', expected '$1'"
}

# expect_geometry ID X Y W H
expect_geometry() {
  local info x y w h
  info="$(xwininfo -id "$1")"
  x="$(awk '/Absolute upper-left X/{print $NF}' <<<"$info")"
  y="$(awk '/Absolute upper-left Y/{print $NF}' <<<"$info")"
  w="$(awk '/^ *Width:/{print $NF}' <<<"$info")"
  h="$(awk '/^ *Height:/{print $NF}' <<<"$info")"
  [ "$x $y $w $h" = "$2 $3 $4 $5" ] ||
    fail "window $(xdotool getwindowname "$1") at ${x},${y} ${w}x${h}, expected ${2},${3} ${4}x${5}"
}

# ---------------------------------------------------------------- input

# click_main X Y / click_dialog X Y: a left click at client coordinates.
click_main() {
  xdotool mousemove --sync $((MAIN_X + $1)) $((MAIN_Y + $2)) click 1
}

click_dialog() {
  xdotool mousemove --sync $((DIALOG_X + $1)) $((DIALOG_Y + $2)) click 1
}

# Out of the way, so no hover highlight ends up in a screenshot or a pixel check.
park_pointer() {
  xdotool mousemove --sync 1250 1000
}

type_text() {
  xdotool type --delay 15 -- "$1"
}

press() {
  xdotool key --delay 50 "$@"
}

# ---------------------------------------------------------------- main window controls

click_path_field() { click_main 300 22; }
click_refresh() { click_main 589 21; }
click_execute() { click_main 670 21; } # "停止" sits at the same place during a batch
click_stop() { click_execute; }
# The file-name column header: the first click sorts by path, so rows run in a known order.
click_name_header() { click_main 400 65; }

# Replaces the path field's text and presses "刷新".
load_folder() {
  click_path_field
  press ctrl+a BackSpace
  type_text "$1"
  click_refresh
}

# Makes sure the first columns are in view before icons are read off the screen.
scroll_grid_left() {
  xdotool mousemove --sync $((MAIN_X + 6)) $((MAIN_Y + 583 - 31 - 8)) click --repeat 8 --delay 40 1
  park_pointer
}

# ---------------------------------------------------------------- the status bar's account menu

_popup_at() { # X Y: a window with its top-left corner there
  local id
  for id in $(xdotool search --onlyvisible --class . 2>/dev/null); do
    [ "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -E '^[XY]=' | tr '\n' ' ')" = "X=$1 Y=$2 " ] &&
      return 0
  done
  return 1
}

_no_popup_at() {
  ! _popup_at "$@"
}

# A right click on the status bar opens the account menu at the pointer; shown, it has the keys.
open_account_menu() {
  local x=$((MAIN_X + 40)) y=$((MAIN_Y + 583 - 15))
  xdotool mousemove --sync "$x" "$y" click 3
  poll "$WAIT_SECONDS" "the account menu" _popup_at "$x" "$y"
}

# Returns once the tool has handled all input sent before: the window handles its input in
# order, and the account menu opened after the rest shows and closes again.
input_handled() {
  open_account_menu
  press Escape
  poll "$WAIT_SECONDS" "the account menu to close" _no_popup_at $((MAIN_X + 40)) $((MAIN_Y + 583 - 15))
}

# ---------------------------------------------------------------- grid rows, read off the screen

_count_pixels() { # FILE GEOMETRY -> "red green dark"
  convert "$1" -crop "$2" +repage -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 { r = $3 + 0; g = $4 + 0; b = $5 + 0
      if (r > 150 && g < 90 && b < 90) red++
      else if (g > 110 && g - r > 40 && g - b > 40) green++
      else if (r < 90 && g < 90 && b < 90) dark++ }
      END { printf "%d %d %d\n", red, green, dark }'
}

# row_state FILE ROW -> "ticked|unticked ok|failed|none" for a grid scrolled fully left.
row_state() {
  local y=$((MAIN_Y + 48 + 36 + 20 * $2))
  local tick icon red green dark
  read -r red green dark < <(_count_pixels "$1" "28x19+$MAIN_X+$y")
  if [ "$dark" -ge 8 ]; then tick=ticked; else tick=unticked; fi
  read -r red green dark < <(_count_pixels "$1" "35x19+$((MAIN_X + 28))+$y")
  if [ "$red" -ge 15 ]; then
    icon=failed
  elif [ "$green" -ge 15 ]; then
    icon=ok
  else
    icon=none
  fi
  echo "$tick $icon"
}

# grid_errors FILE "STATE ROW0" ...: what differs between the screenshot's rows and the states.
grid_errors() {
  local file="$1" i=0 want got errors=""
  shift
  for want in "$@"; do
    got="$(row_state "$file" "$i")"
    [ "$got" = "$want" ] || errors+=" row $i is '$got', expected '$want';"
    i=$((i + 1))
  done
  got="$(row_state "$file" "$i")"
  [ "$got" = "unticked none" ] || errors+=" row $i should be empty, is '$got';"
  printf '%s' "$errors"
}

# expect_rows "STATE ROW0" "STATE ROW1" ...: checks the rows' tick and status icon on screen,
# once the window has painted them.
expect_rows() {
  scroll_grid_left
  local deadline=$((SECONDS + WAIT_SECONDS)) errors
  while :; do
    shot "grid-check"
    errors="$(grid_errors "$LAST_SHOT" "$@")"
    [ -z "$errors" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || fail "grid on screen ($LAST_SHOT):$errors"
    # Only the last look is kept.
    rm -f "$LAST_SHOT"
    SHOT_NO=$((SHOT_NO - 1))
    sleep 0.2
  done
}

# ---------------------------------------------------------------- application folder

temp_empty() {
  [ -z "$(ls -A "$APP_DIR/Temp" 2>/dev/null)" ]
}

wait_temp_empty() {
  poll "$WAIT_SECONDS" "Temp to be emptied" temp_empty
}

# Every batch writes its run log into Logs/ and ends it with the summary; a batch that is still
# going has none yet.
logs_summed_up() {
  local log found=""
  for log in "$APP_DIR"/Logs/*.log; do
    [ -f "$log" ] || continue
    grep -qx '=== 汇总' "$log" || return 1
    found=1
  done
  [ -n "$found" ]
}

# The run log of the latest batch.
newest_log() {
  find "$APP_DIR/Logs" -maxdepth 1 -name '*.log' -printf '%f\n' 2>/dev/null | sort -t- -k1,2 -k3n | tail -n 1 |
    sed "s|^|$APP_DIR/Logs/|"
}

# expect_invalid_object LINE_PATTERN: after a batch that left an object invalid, its one message
# box is up and the run log names the object on a whole line; the box is closed with Enter.
expect_invalid_object() {
  wait_window '^Tolmarsh$' >/dev/null
  shot "invalid-objects"
  local log
  log="$(newest_log)"
  grep -qx "$1" "$log" || fail "the run log $log has no line /$1/: $(grep '失效' "$log" | tr '\n' ' ')"
  press Return
  wait_no_window '^Tolmarsh$'
}

# Waits until the batch has ended: no script runs and the run log has its summary, after which
# nothing more of the batch starts.
wait_batch_over() {
  wait_temp_empty
  poll "$WAIT_SECONDS" "the run log's summary" logs_summed_up
}

# A script is running while its wrapper exists.
wrapper_exists() {
  [ -e "$APP_DIR/Temp/Import_$1.sql" ]
}

# ---------------------------------------------------------------- the stand-in's databases

# sql_query USER/PW@SERVICE QUERY: one line per row, columns separated by '|'.
sql_query() {
  local file="$WORK/query.sql"
  printf 'SET HEADING OFF\nSET FEEDBACK OFF\nSET PAGESIZE 0\nSET COLSEP |\n%s\nEXIT\n' "$2" >"$file"
  "$ORA_HOME/bin/sqlplus" -S -L "$1" "@$file" </dev/null | sed -e 's/[[:space:]]*|[[:space:]]*/|/g' \
    -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' | sed '/^$/d'
}

# Holds the service's write lock through a client session of its own, so that any script's first
# change waits (the stand-in queues writers) until release_write_lock.
hold_write_lock() { # ACCOUNT TABLE
  local fifo="$WORK/holder.fifo"
  rm -f "$fifo"
  mkfifo "$fifo"
  "$ORA_HOME/bin/sqlplus" -S "$1" <"$fifo" >"$ARTIFACTS/holder.log" 2>&1 &
  HOLDER_PID=$!
  exec 7>"$fifo"
  printf "DELETE FROM %s WHERE 1 = 0;\nPROMPT holding\n" "$2" >&7
  poll "$WAIT_SECONDS" "the lock holder's session" grep -q holding "$ARTIFACTS/holder.log"
}

release_write_lock() {
  [ -n "$HOLDER_PID" ] || return 0
  kill -0 "$HOLDER_PID" 2>/dev/null && printf "ROLLBACK;\nEXIT\n" >&7
  exec 7>&-
  wait "$HOLDER_PID" 2>/dev/null
  HOLDER_PID=""
}
