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

# The programs refuse a folder with blanks or brackets; mktemp's own names have neither.
WORK="$(mktemp -d "${TMPDIR:-/tmp}/tolmarsh-package.XXXXXX")"
case "$WORK" in
  *[[:space:]\(\)（）]*)
    rmdir "$WORK"
    WORK="$(mktemp -d /tmp/tolmarsh-package.XXXXXX)"
    ;;
esac
trap 'rm -rf "$WORK"' EXIT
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
for needed in fonts-noto-cjk qt6-translations-l10n libc6 libqt6core6 libqt6gui6 libqt6widgets6 libxml2; do
  grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed"
done
! grep -q sqlite <<<"$depends" || fail "Depends names SQLite, which only the stand-in client uses"

step "files"
dpkg-deb -x "$deb" "$ROOT"
expected=(
  opt/tolmarsh/tolmarsh
  opt/tolmarsh/tolmarsh-run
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
  for variable in ORACLE_HOME PATH NLS_LANG; do
    grep -qx "       $variable.*" <<<"$page" || fail "$program(1) does not describe $variable"
  done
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

# Checks of the installed programs at work (their version, a batch on the stand-in run by a user
# who cannot write /opt/tolmarsh, and where that run's files went) go here.

echo "PASS: package_contents ($deb)"
