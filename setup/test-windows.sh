#!/usr/bin/env bash
# Cross-builds the Windows tests in build-win and runs them under Wine: the operating-system
# layer, what locates and talks to the client, the process runner, the batch engine, the grid,
# the stand-in client, the windows and dialogs (shown on an Xvfb display), and the demo through
# tolmarsh-run.exe.
# Needs the library cache that setup/build-windows.sh fills (the first fill takes about
# 15 minutes on two cores); extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
cache="${TOLMARSH_WIN_CACHE:-$HOME/.cache/tolmarsh-win}"
if [ ! -f "$cache/current.cmake" ]; then
  echo "test-windows: no Windows library cache in $cache (run setup/build-windows.sh)" >&2
  exit 1
fi
# The tests run in this prefix (tests/CMakeLists.txt); it is made once.
export WINEPREFIX="$(setup/wine-prefix.sh)"

targets=(
  tst_platform_text tst_platform_xml tst_platform_files tst_platform_registry
  tst_exec_locate tst_exec_text tst_checks_encoding tst_output_scanner tst_console_process
  standin_windows_test tst_engine tst_background tst_scriptgrid tst_batchprogress tst_cli_filter
  tst_cli_options tst_batch tst_checks_batch
  tst_startup tst_mainwindow tst_reporter tst_translations tst_messageboxes tst_errmsg tst_foldermsg
  test_login_dialog tst_window_wiring tst_grid_tooltips tst_window_runlog tst_ledger_recorder
  test_account_menu tst_batch_window tst_listcommands test_logon_standin
)
# The two programs are built too, so every source links for Windows; tolmarsh-run.exe runs the
# demo against the stand-in client (cli_demo_windows).
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build-win -j"${TOLMARSH_JOBS:-2}" --target "${targets[@]}" tolmarsh tolmarsh-run
targets+=(cli_demo_windows)
pattern="^($(IFS='|'; echo "${targets[*]}"))\$"
# One display for the whole run. The Wine server keeps the display it started with, so none may
# linger from an earlier run, and none is left behind holding this one; a program that never ends
# does not hold the run up.
end_wine() { timeout 60 wineserver -w || wineserver -k || true; }
end_wine
status=0
xvfb-run -a -s '-screen 0 1280x900x24' ctest --test-dir build-win -R "$pattern" --output-on-failure "$@" || status=$?
end_wine
exit "$status"
