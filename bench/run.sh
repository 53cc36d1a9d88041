#!/usr/bin/env bash
# Runs every benchmark once and prints each figure against its goal (PASS/MISS).
#
#   bench/run.sh              uses build/ (configured here when missing)
#   BENCH_BUILD=dir bench/run.sh
#
# The machines are shared and noisy: every timing is a ratio against a reference measured in the
# same run, and every timed figure is the median of several rounds after a warm-up round.
# Knobs: BENCH_ROUNDS (load and ledger rounds, 5), BENCH_SCRIPTS (run benchmark N, 50), BENCH_RUN_REPS (3),
# BENCH_BIG_BYTES (the large child's output, 1 GiB), BENCH_STALL_RUNS (runs in the stall batch, 30).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build="${BENCH_BUILD:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
rounds="${BENCH_ROUNDS:-5}"
scripts="${BENCH_SCRIPTS:-50}"
run_reps="${BENCH_RUN_REPS:-3}"
big_bytes="${BENCH_BIG_BYTES:-1073741824}"
stall_runs="${BENCH_STALL_RUNS:-30}"
small_bytes=1048576

# The tree holds Chinese file names; the tool decodes names in the locale's character set.
export LC_ALL=C.UTF-8

started=$SECONDS
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target tolmarsh-bench -j"$(nproc)" >/dev/null
bin="$build/bench"

# Generated once; the marker is written last, so an interrupted generation starts over.
data="$build/bench-data"
tree="$data/tree"
if [ ! -f "$data/tree.done" ]; then
  echo "Generating the benchmark tree in $tree (once)..."
  rm -rf "$tree"
  mkdir -p "$data"
  "$bin/tolmarsh-bench-mktree" "$tree" 100000 2000 >"$data/tree.txt"
  touch "$data/tree.done"
fi
# The memory figure's 200,000 rows: four copies of the same tree in four real folders. One folder
# listed four times no longer does, since a load scans every real folder once.
copies=("$data/rows/copy1" "$data/rows/copy2" "$data/rows/copy3" "$data/rows/copy4")
if [ ! -f "$data/rows.done" ]; then
  echo "Generating four copies of the tree in $data/rows (once)..."
  rm -rf "$data/rows"
  mkdir -p "$data/rows"
  for c in "${copies[@]}"; do
    "$bin/tolmarsh-bench-mktree" "$c" 100000 2000 >/dev/null
  done
  touch "$data/rows.done"
fi

value() { awk -v k="$1" '$1 == k { print $2; exit }'; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_us() { local t=${EPOCHREALTIME/./}; echo "$t"; }
verdict() { awk -v ok="$1" 'BEGIN { print (ok ? "PASS" : "MISS") }'; }
misses=0
report() { # name, figure, goal, PASS/MISS
  printf '%-36s %-40s %-26s %s\n' "$1" "$2" "$3" "$4"
  if [ "$4" = MISS ]; then misses=$((misses + 1)); fi
}

# The same endings the tool accepts, matched the same way (case-sensitive, at the end).
find_args=(-type f \()
first=1
for e in sql txt pck fnc prc vw pkb pks trg tpb tps; do
  [ $first = 1 ] || find_args+=(-o)
  find_args+=(-name "*.$e")
  first=0
done
find_args+=(\))

# ---- 1. loading a large tree, against find
"$bin/tolmarsh-bench-load" "$tree" >/dev/null
find "$tree" "${find_args[@]}" | wc -l >/dev/null
load_times=""
find_times=""
for _ in $(seq "$rounds"); do
  t0=$(now_us)
  rows=$("$bin/tolmarsh-bench-load" "$tree" | value rows)
  t1=$(now_us)
  found=$(find "$tree" "${find_args[@]}" | wc -l)
  t2=$(now_us)
  load_times+=" $((t1 - t0))"
  find_times+=" $((t2 - t1))"
  if [ "$rows" != "$found" ]; then
    echo "The load found $rows scripts, find found $found: the two do not list the same files." >&2
    exit 2
  fi
done
load_ms=$(echo "$load_times" | median | awk '{ printf "%.1f", $1 / 1000 }')
find_ms=$(echo "$find_times" | median | awk '{ printf "%.1f", $1 / 1000 }')
load_ratio=$(awk -v a="$load_ms" -v b="$find_ms" 'BEGIN { printf "%.2f", a / b }')

# ---- 3a. memory per row with 200,000 rows: four copies of the tree
list="$(IFS=';'; echo "${copies[*]}")"
mem=$("$bin/tolmarsh-bench-load" --memory "$list")
mem_sorted=$("$bin/tolmarsh-bench-load" --memory --sorted "$list")
mem_rows=$(echo "$mem" | value rows)
per_row=$(echo "$mem" | value bytes_per_row)
slack=$(echo "$mem" | value unused_capacity_per_row)
per_row_sorted=$(echo "$mem_sorted" | value bytes_per_row)
if [ "$mem_rows" != $((4 * rows)) ]; then
  echo "The four copies gave $mem_rows rows, not 4 x $rows: the figure would not be per 200,000 rows." >&2
  exit 2
fi

# ---- 2. cost of each run: the tool against a shell loop of the same client runs
run=$("$bin/tolmarsh-bench-run" "$scripts" --reps "$run_reps" --home "$build/oracle-home" 2>/dev/null)
tool_ms=$(echo "$run" | value tool_ms_per_script)
direct_ms=$(echo "$run" | value direct_ms_per_script)
run_extra=$(awk -v t="$tool_ms" -v d="$direct_ms" 'BEGIN { printf "%.1f", t - d }')
# The same scripts as the window's batch: the engine over the grid's rows, the run log written.
logged_ms=$(echo "$run" | value logged_ms_per_script)
logged_extra=$(awk -v t="$logged_ms" -v d="$direct_ms" 'BEGIN { printf "%.1f", t - d }')

# ---- 3b. a child printing a lot through the runner: peak memory must not grow with it
small=$("$bin/tolmarsh-bench-runner-mem" "$small_bytes")
big=$("$bin/tolmarsh-bench-runner-mem" "$big_bytes")
small_kib=$(echo "$small" | value added_kib)
big_kib=$(echo "$big" | value added_kib)
big_rate=$(echo "$big" | value mib_per_s)
big_s=$(echo "$big" | value seconds)
# The same child as a batch through the engine with the run log on (64 MiB logged per file).
small_log=$("$bin/tolmarsh-bench-runner-mem" --log "$small_bytes")
big_log=$("$bin/tolmarsh-bench-runner-mem" --log "$big_bytes")
small_log_kib=$(echo "$small_log" | value added_kib)
big_log_kib=$(echo "$big_log" | value added_kib)
big_log_rate=$(echo "$big_log" | value mib_per_s)
big_log_s=$(echo "$big_log" | value seconds)
big_log_mib=$(echo "$big_log" | value log_bytes | awk '{ printf "%.1f", $1 / 1048576 }')

# ---- 4. the window during a batch: the longest the event loop goes without a turn
stall=$("$bin/tolmarsh-bench-stall" "$stall_runs")
stall_ms=$(echo "$stall" | value longest_gap_ms)
stall_p99=$(echo "$stall" | value p99_gap_ms)
stall_idle=$(echo "$stall" | value idle_longest_gap_ms)
stall_turn=$(echo "$stall" | value longest_turn_ms)
stall_turn_cpu=$(echo "$stall" | value longest_turn_cpu_ms)

# ---- 4b. a batch start's check of 2,000 files of 4 KiB against a ledger of 1,000,000 runs
if [ ! -f "$data/ledger.done" ]; then
  echo "Generating the ledger of 1,000,000 runs in $data/ledger (once, one to three minutes)..."
  rm -rf "$data/ledger"
  "$bin/tolmarsh-bench-ledger" make "$data/ledger" >/dev/null
  touch "$data/ledger.done"
fi
ledger=$("$bin/tolmarsh-bench-ledger" check "$data/ledger" "$rounds")
ledger_ms=$(echo "$ledger" | value check_ms)
ledger_digest_ms=$(echo "$ledger" | value digest_ms)
ledger_states_ms=$(echo "$ledger" | value states_ms)
ledger_cpu_ms=$(echo "$ledger" | value cpu_ms)
ledger_kinds="$(echo "$ledger" | value applied)/$(echo "$ledger" | value changed)/$(echo "$ledger" | value failed_last_time)/$(echo "$ledger" | value new)"
if [ "$ledger_kinds" != 500/500/500/500 ]; then
  echo "The ledger check found applied/changed/failed/new = $ledger_kinds, not 500 each." >&2
  exit 2
fi

echo
echo "Tolmarsh benchmarks ($(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo))"
printf '%-36s %-40s %-26s %s\n' "figure" "measured" "goal" "result"
report "load, 100,000 files / 2,000 dirs" "$load_ms ms vs find $find_ms ms = ${load_ratio}x" "<= 1.30x find" \
  "$(verdict "$(awk -v r="$load_ratio" 'BEGIN { print (r <= 1.3) }')")"
report "run, per script ($scripts scripts)" "$tool_ms ms = direct + $run_extra ms" "<= direct + 5 ms" \
  "$(verdict "$(awk -v x="$run_extra" 'BEGIN { print (x <= 5) }')")"
printf '%-36s %-40s\n' "  direct = the client from a shell loop" "$direct_ms ms/script"
report "run with the log, per script" "$logged_ms ms = direct + $logged_extra ms" "<= direct + 5 ms" \
  "$(verdict "$(awk -v x="$logged_extra" 'BEGIN { print (x <= 5) }')")"
report "memory per row, $mem_rows rows" "$per_row bytes (+ path UTF-16)" "< 300 bytes" \
  "$(verdict "$(awk -v b="$per_row" 'BEGIN { print (b < 300) }')")"
printf '%-36s %-40s\n' "  of which unused string capacity" "$slack bytes"
printf '%-36s %-40s\n' "  same, grid sorted by file name" "$per_row_sorted bytes (information)"
report "runner peak, $big_bytes B output" "+$big_kib KiB vs +$small_kib KiB (1 MiB)" "<= 1 MiB child + 1024 KiB" \
  "$(verdict "$(awk -v b="$big_kib" -v s="$small_kib" 'BEGIN { print (b <= s + 1024) }')")"
report "runner throughput, $big_bytes B" "$big_rate MiB/s ($big_s s)" ">= 200 MiB/s" \
  "$(verdict "$(awk -v r="$big_rate" 'BEGIN { print (r >= 200) }')")"
report "runner peak with the log" "+$big_log_kib KiB vs +$small_log_kib KiB (1 MiB)" "<= 1 MiB child + 1024 KiB" \
  "$(verdict "$(awk -v b="$big_log_kib" -v s="$small_log_kib" 'BEGIN { print (b <= s + 1024) }')")"
printf '%-36s %-40s\n' "  throughput, log size" "$big_log_rate MiB/s ($big_log_s s), log $big_log_mib MiB"
report "event loop stall, $stall_runs runs" "$stall_ms ms longest gap (1 ms timer)" "<= 10 ms" \
  "$(verdict "$(awk -v m="$stall_ms" 'BEGIN { print (m <= 10) }')")"
printf '%-36s %-40s\n' "  99th percentile of the gaps" "$stall_p99 ms"
printf '%-36s %-40s\n' "  the same timer on an idle loop" "$stall_idle ms longest gap"
printf '%-36s %-40s\n' "  longest turn of the loop" "$stall_turn ms ($stall_turn_cpu ms of CPU)"
report "ledger check, 2,000 files / 1M runs" "$ledger_ms ms" "<= 1000 ms" \
  "$(verdict "$(awk -v m="$ledger_ms" 'BEGIN { print (m <= 1000) }')")"
printf '%-36s %-40s\n' "  digests, lookup, processor time" "$ledger_digest_ms ms, $ledger_states_ms ms, $ledger_cpu_ms ms"
# ---- 6. a login's save with a large set.xml: the merge runs while the window waits on the lock
accounts=$("$bin/tolmarsh-bench-accounts" 100000)
save_ms=$(echo "$accounts" | value save_ms)
save_cpu_ms=$(echo "$accounts" | value save_cpu_ms)
report "set.xml save, 100,000 accounts" "$save_cpu_ms ms processor time" "<= 1000 ms" \
  "$(verdict "$(awk -v m="$save_cpu_ms" 'BEGIN { print (m <= 1000) }')")"
printf '%-36s %-40s\n' "  wall time of that save" "$save_ms ms (read $(echo "$accounts" | value read_ms) ms)"
echo "total time $((SECONDS - started)) s; goals missed: $misses"

# ---- 5. tolmarsh-run on eight databases at once against the same eight one after the other.
# A block of its own after the table: one more figure, then the misses counted again.
# Knobs: BENCH_PARALLEL_SCRIPTS (scripts per account, 20), BENCH_PARALLEL_REPS (3).
par_scripts="${BENCH_PARALLEL_SCRIPTS:-20}"
par_reps="${BENCH_PARALLEL_REPS:-3}"
cmake --build "$build" --target tolmarsh-run sqlplus standin-admin -j"$(nproc)" >/dev/null
par="$data/parallel"
rm -rf "$par"
mkdir -p "$par/app" "$par/home/bin" "$par/scripts"
# A private application folder (its own Logs/ and Temp/) and a private stand-in home.
cp "$build/tolmarsh-run" "$par/app/"
cp "$build/oracle-home/bin/sqlplus" "$build/oracle-home/bin/standin-admin" "$par/home/bin/"
par_accounts=()
for i in 1 2 3 4 5 6 7 8; do
  "$par/home/bin/standin-admin" create-service "PAR$i" >/dev/null
  "$par/home/bin/standin-admin" create-user "PAR$i" bench bench >/dev/null
  par_accounts+=(--account "bench@PAR$i")
done
for i in $(seq -w "$par_scripts"); do
  printf "select '%s' from dual;\n" "$i" >"$par/scripts/s$i.sql"
done
par_run() { # tolmarsh-run's options; prints the wall time in microseconds, or FAILED(status)
  local t0 t1 rc=0
  t0=$(now_us)
  ORACLE_HOME="$par/home" TOLMARSH_PASSWORD=bench "$par/app/tolmarsh-run" "$@" --sort name "$par/scripts" \
    >"$par/last.out" 2>&1 || rc=$?
  t1=$(now_us)
  if [ "$rc" != 0 ]; then echo "FAILED($rc)"; else echo $((t1 - t0)); fi
}
par_one_times=""
par_eight_times=""
par_failed=""
for round in $(seq 0 "$par_reps"); do
  one=$(par_run --parallel 1 "${par_accounts[@]}")
  eight=$(par_run --parallel 8 "${par_accounts[@]}")
  case "$one$eight" in *FAILED*)
    par_failed="$one $eight: $(grep -m1 -E '失败|错误|tolmarsh-run' "$par/last.out" || true)"
    break ;;
  esac
  # Round 0 warms the caches up and is not counted.
  if [ "$round" -gt 0 ]; then
    par_one_times+=" $one"
    par_eight_times+=" $eight"
  fi
done
if [ -n "$par_failed" ]; then
  report "parallel, 8 accounts side by side" "run failed: $par_failed" "<= 0.75x one after another" MISS
else
  par_one_ms=$(echo "$par_one_times" | median | awk '{ printf "%.0f", $1 / 1000 }')
  par_eight_ms=$(echo "$par_eight_times" | median | awk '{ printf "%.0f", $1 / 1000 }')
  par_ratio=$(awk -v a="$par_eight_ms" -v b="$par_one_ms" 'BEGIN { printf "%.2f", a / b }')
  report "parallel, 8 accounts, $par_scripts each" \
    "$par_eight_ms ms vs $par_one_ms ms = ${par_ratio}x" "<= 0.75x one after another" \
    "$(verdict "$(awk -v r="$par_ratio" 'BEGIN { print (r <= 0.75) }')")"
fi
echo "with tolmarsh-run --parallel: goals missed: $misses"

# ---- 6. the stand-in client on one INSERT of 2,000 rows against 2,000 single-row INSERTs.
# Knob: BENCH_INSERT_REPS (3). Each round runs on a fresh service; the table is made in the script.
ins_reps="${BENCH_INSERT_REPS:-3}"
ins="$data/standin-insert"
rm -rf "$ins"
mkdir -p "$ins/home/bin"
cp "$build/oracle-home/bin/sqlplus" "$build/oracle-home/bin/standin-admin" "$ins/home/bin/"
{
  echo "create table bench_rows (id number primary key, label varchar2(40), amount number(10,2));"
  echo "insert into bench_rows (id, label, amount) values"
  for i in $(seq 1 2000); do
    sep=","; [ "$i" = 2000 ] && sep=";"
    printf "(%d, 'row %d of the generated insert', %d.25)%s\n" "$i" "$i" "$i" "$sep"
  done
  echo "exit"
} >"$ins/multi.sql"
{
  echo "create table bench_rows (id number primary key, label varchar2(40), amount number(10,2));"
  for i in $(seq 1 2000); do
    printf "insert into bench_rows (id, label, amount) values (%d, 'row %d of the generated insert', %d.25);\n" \
      "$i" "$i" "$i"
  done
  echo "exit"
} >"$ins/single.sql"
ins_run() { # script; prints the client's wall time in microseconds, or FAILED
  local t0 t1 rc=0
  rm -rf "$ins/home/oradata"
  "$ins/home/bin/standin-admin" create-service INS >/dev/null
  "$ins/home/bin/standin-admin" create-user INS bench bench >/dev/null
  t0=$(now_us)
  ORACLE_HOME="$ins/home" "$ins/home/bin/sqlplus" -S bench/bench@INS @"$1" >"$ins/last.out" 2>&1 || rc=$?
  t1=$(now_us)
  if [ "$rc" != 0 ] || grep -q 'ORA-' "$ins/last.out"; then echo FAILED; else echo $((t1 - t0)); fi
}
ins_multi_times=""
ins_single_times=""
ins_failed=""
for round in $(seq 0 "$ins_reps"); do
  multi=$(ins_run "$ins/multi.sql")
  single=$(ins_run "$ins/single.sql")
  case "$multi$single" in *FAILED*)
    ins_failed="$(grep -m1 'ORA-' "$ins/last.out" || echo "exit status")"
    break ;;
  esac
  if [ "$round" -gt 0 ]; then
    ins_multi_times+=" $multi"
    ins_single_times+=" $single"
  fi
done
if [ -n "$ins_failed" ]; then
  report "stand-in, 2,000-row INSERT" "run failed: $ins_failed" "<= 3x 2,000 INSERTs" MISS
else
  ins_multi_ms=$(echo "$ins_multi_times" | median | awk '{ printf "%.0f", $1 / 1000 }')
  ins_single_ms=$(echo "$ins_single_times" | median | awk '{ printf "%.0f", $1 / 1000 }')
  ins_ratio=$(awk -v a="$ins_multi_ms" -v b="$ins_single_ms" 'BEGIN { printf "%.2f", a / b }')
  report "stand-in, 2,000-row INSERT" "$ins_multi_ms ms vs 2,000 INSERTs $ins_single_ms ms = ${ins_ratio}x" \
    "<= 3x 2,000 INSERTs" "$(verdict "$(awk -v r="$ins_ratio" 'BEGIN { print (r <= 3) }')")"
fi
echo "with the stand-in's INSERT: goals missed: $misses"
