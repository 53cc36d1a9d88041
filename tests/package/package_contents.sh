#!/usr/bin/env bash
# The Debian package that setup/package.sh builds, unpacked into a scratch root: its control fields
# and dependencies, every file it holds and nothing else, the desktop entry, the icons, the AppStream
# metadata, the man pages as `man` shows them, and the packaged tolmarsh-run against its own page.
# Exits 77 (skipped) when the package has not been built.
#
#   package_contents.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
SOURCE_DIR="$(cd "$1" && pwd)"
BUILD_DIR="$(cd "$2" && pwd)"
VERSION="$3"
ICON_SIZES=(16 22 24 32 48 64 128 256)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() {
  echo "--- $*"
}
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

deb="$BUILD_DIR/tolmarsh_${VERSION}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
  echo "SKIP: no package at $deb; build it with setup/package.sh (test.sh does)"
  exit 77
fi
for tool in dpkg-deb desktop-file-validate appstreamcli man readelf; do
  command -v "$tool" >/dev/null || fail "'$tool' is not installed (setup/ensure-deps.sh installs it)"
done
if [ "$BUILD_DIR/tolmarsh-run" -nt "$deb" ]; then
  echo "note: $deb is older than the built tolmarsh-run; setup/package.sh builds it anew"
fi

# The installed programs run a batch as a user who cannot write the install folder. Run as root,
# that is the unprivileged user nobody; any other caller is such a user already, and the install
# folder is made read-only for it. When root cannot become that user, that part is skipped.
USER_ID="$(id -u nobody 2>/dev/null || echo 65534)"
GROUP_ID="$(id -g nobody 2>/dev/null || echo 65534)"
user_problem=""
if [ "$(id -u)" = 0 ]; then
  if ! command -v setpriv >/dev/null; then
    user_problem="setpriv is not installed"
  elif ! setpriv --reuid="$USER_ID" --regid="$GROUP_ID" --clear-groups true 2>/dev/null; then
    user_problem="root cannot become uid $USER_ID here (setpriv failed; a user namespace without it?)"
  fi
fi
as_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid="$USER_ID" --regid="$GROUP_ID" --clear-groups "$@"
  else
    "$@"
  fi
}
# The user must reach the scratch folder.
reachable() {
  [ -n "$user_problem" ] || as_user test -x "$1"
}

# The programs refuse a folder with blanks or brackets; mktemp's own names have neither.
WORK="$(mktemp -d "${TMPDIR:-/tmp}/tolmarsh-package.XXXXXX")"
chmod 755 "$WORK"
case "$WORK" in
  *[[:space:]\(\)（）]*) usable=false ;;
  *) if reachable "$WORK"; then usable=true; else usable=false; fi ;;
esac
if [ "$usable" = false ]; then
  rmdir "$WORK"
  WORK="$(mktemp -d /tmp/tolmarsh-package.XXXXXX)"
  chmod 755 "$WORK"
  reachable "$WORK" || user_problem="uid $USER_ID cannot reach $WORK"
fi
# Read-only folders made below it are writable again before it goes.
trap 'chmod -R u+w "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
ROOT="$WORK/root"
APP="$ROOT/opt/tolmarsh"

step "control fields"
field() {
  dpkg-deb --field "$deb" "$1"
}
[ "$(field Package)" = tolmarsh ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$VERSION" ] || fail "Version is '$(field Version)', the project's is $VERSION"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# Package names alone, without versions or alternatives.
depends="$(field Depends | tr ',|' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | sed '/^$/d' | sort -u)"
echo "Depends: $(echo "$depends" | tr '\n' ' ')"
# The font and the translations are loaded at run time; the libraries come from the executables.
# SQLite keeps the run ledger.
for needed in fonts-noto-cjk qt6-translations-l10n libc6 libqt6core6 libqt6gui6 libqt6widgets6 libxml2 \
  libsqlite3-0; do
  grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed"
done

step "files"
dpkg-deb -x "$deb" "$ROOT"
expected=(
  opt/tolmarsh/tolmarsh
  opt/tolmarsh/tolmarsh-run
  opt/tolmarsh/tolmarsh.installed
  usr/bin/tolmarsh
  usr/bin/tolmarsh-run
  usr/share/applications/tolmarsh.desktop
  usr/share/icons/hicolor/scalable/apps/tolmarsh.svg
  usr/share/man/man1/tolmarsh-run.1.gz
  usr/share/man/man1/tolmarsh.1.gz
  usr/share/metainfo/org.tolmarsh.tolmarsh.metainfo.xml
)
for size in "${ICON_SIZES[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/tolmarsh.png")
done
while IFS= read -r skin; do
  expected+=("opt/tolmarsh/skins/$skin")
done < <(cd "$SOURCE_DIR/skins" && find . -type f -printf '%P\n')
# Exactly these: neither the stand-in client nor the demo, nothing left out.
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$ROOT" && find . ! -type d -printf '%P\n' | sort) ||
  fail "the package holds other files than expected (< expected, > packaged)"
for skin in "$SOURCE_DIR"/skins/*; do
  cmp -s "$skin" "$APP/skins/$(basename "$skin")" || fail "skins/$(basename "$skin") differs from the source"
done
for program in tolmarsh tolmarsh-run; do
  [ -f "$APP/$program" ] || fail "opt/tolmarsh/$program is not a file"
  [ -x "$APP/$program" ] || fail "opt/tolmarsh/$program is not executable"
  ! readelf -S "$APP/$program" | grep -q '\.debug_info' || fail "opt/tolmarsh/$program carries debug information"
  link="$ROOT/usr/bin/$program"
  [ -L "$link" ] || fail "usr/bin/$program is not a link"
  [ "$(readlink "$link")" = "/opt/tolmarsh/$program" ] ||
    fail "usr/bin/$program leads to $(readlink "$link"), not to /opt/tolmarsh/$program"
done
# No file writable by others, nothing owned by the builder.
[ -z "$(cd "$ROOT" && find . ! -type l -perm -o+w)" ] || fail "files writable by others"
if dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '$2 != "root/root"' | grep -q .; then
  fail "entries not owned by root: $(dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '$2 != "root/root"')"
fi

step "desktop entry and AppStream metadata"
desktop="$ROOT/usr/share/applications/tolmarsh.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
for line in 'Exec=tolmarsh' 'Icon=tolmarsh' 'Name=Tolmarsh' 'Terminal=false'; do
  grep -qx "$line" "$desktop" || fail "the desktop entry lacks the line $line"
done
for key in 'Name\[zh_CN\]' 'Comment\[zh_CN\]'; do
  grep -q "^$key=." "$desktop" || fail "the desktop entry has no $key"
done
# Offline; the tree check also finds the desktop entry that the metadata launches.
appstreamcli validate-tree --no-net "$ROOT" || fail "appstreamcli rejects the AppStream metadata"

step "icons"
grep -q '<svg' "$ROOT/usr/share/icons/hicolor/scalable/apps/tolmarsh.svg" || fail "the scalable icon is no SVG"
for size in "${ICON_SIZES[@]}"; do
  png="$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/tolmarsh.png"
  # The signature, then the width and height of the IHDR chunk.
  read -r -a bytes <<<"$(od -An -tu1 -N24 -v "$png" | tr '\n' ' ')"
  [ "${bytes[*]:0:4}" = "137 80 78 71" ] || fail "${size}x${size}/apps/tolmarsh.png is no PNG"
  width=$(((bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19]))
  height=$(((bytes[20] << 24) | (bytes[21] << 16) | (bytes[22] << 8) | bytes[23]))
  [ "${width}x${height}" = "${size}x${size}" ] ||
    fail "${size}x${size}/apps/tolmarsh.png is ${width}x${height}"
done

step "man pages"
# render PAGE: the page as `man` shows it on an 80-column terminal; any warning of the formatter
# (a line it cannot break, an unknown request) fails.
render() {
  local out err
  out="$WORK/man.out"
  err="$WORK/man.err"
  MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$1" >"$out" 2>"$err" || fail "man -l $1 failed: $(cat "$err")"
  [ ! -s "$err" ] || fail "man -l $1 warned: $(cat "$err")"
  cat "$out"
}
for program in tolmarsh tolmarsh-run; do
  page="$(render "$ROOT/usr/share/man/man1/$program.1.gz")"
  grep -qx 'NAME' <<<"$page" || fail "$program(1) has no NAME section"
  grep -q "^       $program - ." <<<"$page" || fail "$program(1) does not name $program"
  for section in SYNOPSIS DESCRIPTION FILES ENVIRONMENT; do
    grep -qx "$section" <<<"$page" || fail "$program(1) has no $section section"
  done
  for file in set.xml Temp/ Logs/ history.db; do
    grep -qx "       $file.*" <<<"$page" || fail "$program(1) does not describe $file"
  done
  for variable in TOLMARSH_DATA XDG_DATA_HOME ORACLE_HOME PATH NLS_LANG; do
    grep -qx "       $variable.*" <<<"$page" || fail "$program(1) does not describe $variable"
  done
done
for variable in 'TOLMARSH_PASSWORD_<用户名>_<服务名>' TOLMARSH_PASSWORD; do
  grep -qxF "       $variable" <<<"$(render "$ROOT/usr/share/man/man1/tolmarsh-run.1.gz")" ||
    fail "tolmarsh-run(1) does not describe $variable"
done

step "the packaged tolmarsh-run against its page"
help="$("$APP/tolmarsh-run" --help)" || fail "the packaged tolmarsh-run --help failed"
[ -n "$help" ] || fail "the packaged tolmarsh-run --help printed nothing"
# Everything --help prints, in its order, is the page from its synopsis up to FILES, and nothing
# else is there. Blanks and line breaks are the formatter's; the help's headings ("选项:") are the
# page's section headings, which are the only lines at the left margin.
help_text() {
  sed -E 's/^[^ :]+:( |$)//' <<<"$help" | tr -d ' \t\n'
}
page_lines() {
  render "$ROOT/usr/share/man/man1/tolmarsh-run.1.gz" |
    sed -n '/^SYNOPSIS$/,/^FILES$/p' | grep '^ '
}
if [ "$(help_text)" != "$(page_lines | tr -d ' \t\n')" ]; then
  echo "tolmarsh-run --help:" >&2
  printf '%s\n' "$help" >&2
  echo "tolmarsh-run(1) from SYNOPSIS to FILES:" >&2
  page_lines >&2
  fail "the man page does not say what tolmarsh-run --help says"
fi
page="$(render "$ROOT/usr/share/man/man1/tolmarsh-run.1.gz")"
while read -r option _; do
  grep -q -- "^       ${option%,}" <<<"$page" || fail "the man page does not list $option as an option"
done < <(grep -E '^ +-' <<<"$help")

step "the programs find their folder through a link"
# The links on the PATH lead into /opt/tolmarsh. A link in a folder the programs would refuse
# (a blank in its path) still runs: the folder is the one the executable really lies in.
scripts="$WORK/scripts"
mkdir -p "$scripts" "$WORK/on path"
printf 'select 1 from dual;\n' >"$scripts/a.sql"
printf 'select 2 from dual;\n' >"$scripts/b.sql"
ln -s "$APP/tolmarsh-run" "$WORK/on path/tolmarsh-run"
listed="$("$WORK/on path/tolmarsh-run" --list --sort name "$scripts")" ||
  fail "tolmarsh-run started through a link refused to run: $listed"
[ "$listed" = "$scripts/a.sql"$'\n'"$scripts/b.sql" ] || fail "tolmarsh-run through a link listed: $listed"

step "the installed tolmarsh-run names its data folder"
# Even its owner, who may write the folder, keeps nothing in an installed program's folder.
snapshot() {
  (cd "$APP" && find . -printf '%P %m %s %T@\n' | sort)
}
before="$(snapshot)"
version="$(env -u XDG_DATA_HOME -u TOLMARSH_DATA HOME="$WORK/owner-home" "$APP/tolmarsh-run" --version)" ||
  fail "the packaged tolmarsh-run --version failed"
[ "$version" = "tolmarsh-run $VERSION"$'\n'"数据文件夹: $WORK/owner-home/.local/share/tolmarsh/" ] ||
  fail "tolmarsh-run --version printed: $version"
[ ! -e "$WORK/owner-home" ] || fail "--version made the data folder"
[ "$(snapshot)" = "$before" ] || fail "--version changed the install folder"

step "a batch run by a user who cannot write /opt/tolmarsh"
if [ -n "$user_problem" ]; then
  echo "SKIP: no batch as a user who cannot write the install folder: $user_problem." \
    "Every check before this one passed."
  exit 77
fi
oracle_bin="$BUILD_DIR/oracle-home/bin"
for exe in sqlplus standin-admin; do
  [ -x "$oracle_bin/$exe" ] || fail "the stand-in client is not built: no $oracle_bin/$exe"
done
ora="$WORK/oracle-home"
prepared="$("$SOURCE_DIR/demo/prepare.sh" --build "$BUILD_DIR" --home "$ora" 2>"$WORK/prepare.err")" ||
  fail "demo/prepare.sh failed: $(cat "$WORK/prepare.err")"
nls_lang="$(sed -n 's/^export NLS_LANG=//p' <<<"$prepared")"
scripts="$WORK/demo-scripts"
cp -r "$SOURCE_DIR/demo/scripts" "$scripts"
chmod -R a+rX "$scripts"
# The accounts an administrator leaves beside the program: every user starts from them.
printf '%s' '<?xml version="1.0" encoding="GB2312"?><SetDB><SetInfo><servername>DEMO</servername><username>demo</username><userpwd>demo</userpwd></SetInfo></SetDB>' >"$APP/set.xml"
chmod 644 "$APP/set.xml"
cp "$APP/set.xml" "$WORK/set.xml.before"
user_home="$WORK/user-home"
mkdir "$user_home"
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$ROOT"
  chown -R "$USER_ID:$GROUP_ID" "$ora" "$user_home"
else
  chmod -R a-w "$APP"
fi
before="$(snapshot)"
run_user() {
  as_user env -i HOME="$user_home" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 ORACLE_HOME="$ora" NLS_LANG="$nls_lang" "$@"
}
data="$user_home/.local/share/tolmarsh"
version="$(run_user "$APP/tolmarsh-run" --version)" || fail "tolmarsh-run --version failed for the user"
[ "$(sed -n 2p <<<"$version")" = "数据文件夹: $data/" ] || fail "tolmarsh-run --version printed for the user: $version"
status=0
out="$(run_user "$APP/tolmarsh-run" --verbose --account demo@DEMO --sort name --ignore-errors "$scripts" 2>"$WORK/run.err")" ||
  status=$?
# The demo ends with its two failures.
[ "$status" = 1 ] || fail "the batch ended with status $status: $out $(cat "$WORK/run.err")"
grep -qx '  demo@DEMO  成功 8  失败 2  未执行 0  用时 .*' <<<"$out" || fail "the batch's summary: $out"
grep -qx "已保存的账户取自：$APP/set.xml（程序所在文件夹中的初始账户，只读）" <<<"$out" ||
  fail "the starting accounts beside the program were not read: $out"
grep -qx "数据文件夹：$data/（.*）" <<<"$out" || fail "the run does not name its data folder: $out"

step "where the batch's files went"
[ "$(snapshot)" = "$before" ] || {
  diff <(echo "$before") <(snapshot) >&2 || true
  fail "the batch changed the install folder"
}
cmp -s "$APP/set.xml" "$WORK/set.xml.before" || fail "the starting accounts beside the program were written"
mode() {
  stat -c %a "$1"
}
for folder in "$user_home/.local" "$user_home/.local/share" "$data" "$data/Logs" "$data/Temp"; do
  [ -d "$folder" ] || fail "${folder#"$user_home"/} was not made"
  [ "$(mode "$folder")" = 700 ] || fail "${folder#"$user_home"/} has mode $(mode "$folder"), not 700"
done
[ -z "$(ls -A "$data/Temp")" ] || fail "wrappers were left in Temp/: $(ls -A "$data/Temp")"
mapfile -t logs < <(find "$data/Logs" -type f)
[ "${#logs[@]}" = 1 ] || fail "Logs/ holds ${#logs[@]} files, not the one run log"
[ "$(mode "${logs[0]}")" = 600 ] || fail "the run log has mode $(mode "${logs[0]}"), not 600"
grep -qx "数据文件夹: $data/" "${logs[0]}" || fail "the run log's head does not name the data folder"
grep -qx "    运行日志：${logs[0]}" <<<"$out" || fail "the summary does not name the run log ${logs[0]}"
# tolmarsh-run writes no accounts; the run history, where there is one, is the user's alone.
[ ! -e "$data/set.xml" ] || fail "tolmarsh-run wrote set.xml into the data folder"
if [ -e "$data/history.db" ]; then
  [ "$(mode "$data/history.db")" = 600 ] || fail "history.db has mode $(mode "$data/history.db"), not 600"
fi
unexpected="$(find "$data" ! -name 'history.db*' ! -path "$data" ! -path "$data/Logs" ! -path "$data/Temp" ! -path "$data/Logs/*.log")"
[ -z "$unexpected" ] || fail "unexpected files in the data folder: $unexpected"
if [ "$(id -u)" = 0 ]; then
  [ -z "$(find "$user_home" ! -user "$USER_ID")" ] || fail "files not owned by the user: $(find "$user_home" ! -user "$USER_ID")"
fi

echo "PASS: package_contents ($deb)"
