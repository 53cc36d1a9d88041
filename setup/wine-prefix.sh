#!/usr/bin/env bash
# Makes (once) the Wine prefix that Windows builds run in, and prints its path:
#   export WINEPREFIX="$(setup/wine-prefix.sh)"
# A 64-bit prefix (Debian's wine64) in the Windows cache, ${TOLMARSH_WINEPREFIX} when set.
# Wine reads the system's fonts; the Chinese families Windows programs ask for by name are
# mapped onto Noto Sans CJK SC (fonts-noto-cjk).
set -euo pipefail
cache="${TOLMARSH_WIN_CACHE:-$HOME/.cache/tolmarsh-win}"
prefix="${TOLMARSH_WINEPREFIX:-$cache/wine}"
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No Mono or Gecko installer prompts: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$prefix/.tolmarsh-ready" ]; then
  mkdir -p "$prefix"
  wineboot -i >"$prefix/wineboot.log" 2>&1
  reg="$prefix/tolmarsh-fonts.reg"
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for family in "SimSun" "NSimSun" "SimHei" "Microsoft YaHei" "Microsoft YaHei UI"; do
      printf '"%s"="Noto Sans CJK SC"\r\n' "$family"
    done
  } >"$reg"
  wine regedit /S "$reg" >>"$prefix/wineboot.log" 2>&1
  wineserver -w
  touch "$prefix/.tolmarsh-ready"
fi
echo "$prefix"
