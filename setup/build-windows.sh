#!/usr/bin/env bash
# Builds the Windows toolchain from Debian's own packages and cross-builds the stand-in client.
#   1. installs the MinGW-w64 compilers (posix threads), CMake, Ninja, Wine and Xvfb when missing;
#   2. fetches qt6-base (the host Qt's version), libxml2 and sqlite3 with `apt-get source`;
#   3. cross-builds them once into a cache outside the checkout, one folder per library keyed by
#      its version, its configure line and the compiler version; later runs reuse it;
#   4. builds build-win/Tolmarsh.exe, tolmarsh-run.exe and the stand-in client
#      build-win/oracle-home/bin/sqlplus.exe with standin-admin.exe;
#   5. puts beside the executables what they load (the DLLs of Qt, libxml2 and the MinGW runtime,
#      the platform and style plugins, qt.conf, the skins and Qt's Chinese translation) and packs
#      them into build-win/tolmarsh-<version>-win64.zip.
# The cache is ${TOLMARSH_WIN_CACHE:-$HOME/.cache/tolmarsh-win}; cmake/mingw-w64.cmake finds the
# libraries of the last successful run through its current.cmake. The heavy builds run with
# `nice` so that other builds on the machine go first. Safe to run again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${TOLMARSH_WIN_CACHE:-$HOME/.cache/tolmarsh-win}"
triplet=x86_64-w64-mingw32
toolchain="$root/cmake/mingw-w64.cmake"
jobs="$(nproc)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

log() { echo "build-windows: $*"; }

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# --- packages ------------------------------------------------------------------------------
# The host Qt, whose tools and CMake packages the Qt cross-build uses, and the rest of the Linux build.
"$root/setup/ensure-deps.sh"

packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  cmake ninja-build pkg-config perl tcl dpkg-dev xz-utils
  wine wine64 libwine fonts-wine locales
  xvfb xauth zip qt6-translations-l10n
)
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- sources -------------------------------------------------------------------------------
# A deb-src list of our own beside the system's lists, which stay as they are.
srclist=/etc/apt/sources.list.d/tolmarsh-src.sources
read -r -d '' srclist_text <<'EOF' || true
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
if [ ! -f "$srclist" ] || [ "$(cat "$srclist")" != "$srclist_text" ]; then
  log "adding $srclist"
  printf '%s\n' "$srclist_text" | $SUDO tee "$srclist" >/dev/null
  $SUDO apt-get update -qq
fi

# The same versions as the host's development packages: Qt's host tools must match the target Qt,
# and the Windows libraries then behave as the Linux ones the tests run against.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
qt_version="$(source_version qt6-base-dev)"
xml_version="$(source_version libxml2-dev)"
sqlite_version="$(source_version libsqlite3-dev)"

# Unpacks the source package into $cache/src/<name>_<version>/ once; prints the source folder.
fetch_source() {
  local name="$1" version="$2"
  local dir="$cache/src/${name}_${version}"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    # The lists may have been cleaned since our source list went in.
    if ! apt-cache showsrc "$name" 2>/dev/null | grep -qx "Version: $version"; then
      $SUDO apt-get update -qq
    fi
    log "fetching the source of $name $version" >&2
    (cd "$dir" && apt-get source -qq --only-source "$name=$version" >&2)
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

compiler_id="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix) $("$triplet-g++-posix" -dumpfullversion)"

# A short key over everything that shapes a library's build.
key_of() { printf '%s\n' "$@" "$compiler_id" | sha256sum | cut -c1-16; }

# Seconds a step took, for the log and the README.
timed() {
  local what="$1"
  shift
  local start=$SECONDS
  "$@"
  log "$what took $((SECONDS - start)) s"
}

# --- SQLite --------------------------------------------------------------------------------
# A static library: the stand-in executables and Qt's SQLite driver each carry it, so no
# SQLite DLL has to travel with them. Debian's compile-time options, so it behaves as the host's.
sqlite_cflags="-O2 -fno-strict-aliasing -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
 -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1
 -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB
 -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_LOAD_EXTENSION
 -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1
 -DSQLITE_ENABLE_FTS3_TOKENIZER=1 -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25
 -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB
 -DSQLITE_MAX_VARIABLE_NUMBER=250000"
sqlite_cflags="$(echo $sqlite_cflags)"
sqlite_configure=(--host="$triplet" --build=x86_64-linux-gnu --disable-shared --enable-static
  --disable-tcl --disable-readline --enable-threadsafe --enable-load-extension --enable-fts4
  --enable-fts5 "CC=$triplet-gcc-posix" "CFLAGS=$sqlite_cflags" config_TARGET_EXEEXT=.exe)
# Its configure takes the cross compiler for the helper programs it runs while building, and
# Debian's cross patch wants to be told.
sqlite_make="BEXE= CROSS_BUILDING=yes"
sqlite_prefix="$cache/sqlite3-$(key_of "sqlite3 $sqlite_version" "${sqlite_configure[@]}")"

build_sqlite() {
  local src build
  src="$(fetch_source sqlite3 "$sqlite_version")"
  build="$cache/build/sqlite3"
  rm -rf "$build" "$sqlite_prefix"
  mkdir -p "$build"
  (cd "$build" &&
    nice -n 10 "$src/configure" --prefix="$sqlite_prefix" "${sqlite_configure[@]}" >configure.log &&
    nice -n 10 make -j"$jobs" $sqlite_make >make.log &&
    nice -n 10 make $sqlite_make install >install.log)
  rm -rf "$build"
  touch "$sqlite_prefix/.built"
}
if [ ! -f "$sqlite_prefix/.built" ]; then
  log "cross-building SQLite $sqlite_version into $sqlite_prefix"
  timed "SQLite" build_sqlite
fi

# --- libxml2 -------------------------------------------------------------------------------
# A DLL beside the program. Debian has no iconv for Windows, so it is built without: the program
# brings the encoding handlers it needs.
xml_configure=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF
  -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF
  -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_THREADS=ON)
xml_prefix="$cache/libxml2-$(key_of "libxml2 $xml_version" "${xml_configure[@]}")"

build_libxml2() {
  local src build
  src="$(fetch_source libxml2 "$xml_version")"
  build="$cache/build/libxml2"
  rm -rf "$build" "$xml_prefix"
  nice -n 10 cmake -S "$src" -B "$build" "${xml_configure[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTOLMARSH_WIN_PREFIXES="" \
    -DCMAKE_INSTALL_PREFIX="$xml_prefix" >"$cache/build/libxml2.log"
  nice -n 10 cmake --build "$build" -j"$jobs" >>"$cache/build/libxml2.log"
  cmake --install "$build" >>"$cache/build/libxml2.log"
  rm -rf "$build" "$cache/build/libxml2.log"
  touch "$xml_prefix/.built"
}
if [ ! -f "$xml_prefix/.built" ]; then
  log "cross-building libxml2 $xml_version into $xml_prefix"
  timed "libxml2" build_libxml2
fi

# --- Qt ------------------------------------------------------------------------------------
# Shared qtbase with Debian's Qt as the host tools. Debian's source leaves out the bundled
# SQLite (the driver uses ours), the tablet headers (tablet events off, and Direct2D, whose
# plugin includes them) and the accessibility bridge headers Windows does not need; the other
# bundled libraries are there. Qt's DirectWrite font database is built only with Direct2D, so
# it goes too: the default GDI font database is used either way.
qt_configure=(-release -shared -opensource -confirm-license -nomake examples -nomake tests
  -qt-host-path /usr
  -no-opengl -no-dbus -no-icu -no-feature-network -no-feature-tabletevent
  -no-feature-direct2d -no-feature-directwrite3 -no-feature-vulkan -no-feature-xml
  -no-feature-concurrent -no-feature-printsupport -no-zstd
  -sql-sqlite -system-sqlite -no-sql-odbc -no-sql-psql -no-sql-mysql -no-sql-ibase -no-sql-oci
  -no-sql-db2
  -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype -qt-doubleconversion
  -- -G Ninja -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
qt_prefix="$cache/qt6-base-$(key_of "qt6-base $qt_version" "sqlite ${sqlite_prefix##*/}" "${qt_configure[@]}")"

# A build cut short (a closed terminal, a stopped session) goes on where it stopped next time,
# when its key is still the same.
build_qt() {
  local src build
  src="$(fetch_source qt6-base "$qt_version")"
  build="$cache/build/qt6-base"
  if [ "$(cat "$build/.key" 2>/dev/null)" != "${qt_prefix##*/}" ]; then
    rm -rf "$build"
  fi
  rm -rf "$qt_prefix"
  mkdir -p "$build"
  echo "${qt_prefix##*/}" >"$build/.key"
  # Of the cache, only SQLite (the driver links it) is on the toolchain's paths.
  (cd "$build" &&
    { [ -f build.ninja ] || nice -n 10 "$src/configure" -prefix "$qt_prefix" "${qt_configure[@]}" \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTOLMARSH_WIN_PREFIXES="$sqlite_prefix" \
      >configure.log 2>&1; } &&
    nice -n 10 cmake --build . --parallel "$jobs" >>build.log 2>&1 &&
    cmake --install . >install.log 2>&1) || {
    log "Qt failed; the logs are in $build"
    return 1
  }
  rm -rf "$build"
  touch "$qt_prefix/.built"
}
if [ ! -f "$qt_prefix/.built" ]; then
  log "cross-building Qt $qt_version into $qt_prefix (about 15 minutes on two idle cores, much longer beside other builds)"
  timed "Qt" build_qt
fi

# The prefixes the toolchain file uses when none are given.
current="$cache/current.cmake"
current_text="set(TOLMARSH_WIN_PREFIXES \"$qt_prefix\" \"$xml_prefix\" \"$sqlite_prefix\")"
if [ ! -f "$current" ] || [ "$(cat "$current")" != "$current_text" ]; then
  printf '%s\n' "$current_text" >"$current"
fi

# --- the project ---------------------------------------------------------------------------
if [ ! -f "$root/build-win/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$root/build-win" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}"
fi
cmake --build "$root/build-win" -j"$jobs" --target tolmarsh tolmarsh-run sqlplus standin-admin

# --- beside the executables ----------------------------------------------------------------
# Debian has no deployment tool for Windows programs: the DLLs come from what each executable
# and plugin imports, followed through the DLLs they import in turn. Names found in none of these
# folders are the system's own (KERNEL32.dll, ADVAPI32.dll, ...).
out="$root/build-win"
dll_dirs=("$qt_prefix/bin" "$xml_prefix/bin" "$sqlite_prefix/bin")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  dll_dirs+=("$(dirname "$("$triplet-g++-posix" -print-file-name="$dll")")")
done
# The plugins a window program on Windows needs: the platform, and the native style.
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll)

find_dll() {
  local name="$1" dir file
  for dir in "${dll_dirs[@]}"; do
    file="$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)"
    if [ -n "$file" ]; then
      echo "$file"
      return 0
    fi
  done
  return 1
}

# Copies into $2 every DLL that $1 needs, and what those need.
copy_dlls() {
  local binary="$1" into="$2" name file
  while read -r name; do
    if [ -f "$into/$name" ] || ! file="$(find_dll "$name")"; then
      continue
    fi
    cp -p "$file" "$into/$name"
    copy_dlls "$into/$name" "$into"
  done < <("$triplet-objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r')
}

deploy() {
  local into="$1" plugin
  for plugin in "${plugins[@]}"; do
    mkdir -p "$into/$(dirname "$plugin")"
    cp -p "$qt_prefix/plugins/$plugin" "$into/$plugin"
  done
  for binary in "$into/Tolmarsh.exe" "$into/tolmarsh-run.exe" "${plugins[@]/#/$into/}"; do
    copy_dlls "$binary" "$into"
  done
  rm -rf "$into/skins" "$into/translations"
  cp -r "$root/skins" "$into/skins"
  mkdir -p "$into/translations"
  cp -p /usr/share/qt6/translations/qtbase_zh_CN.qm "$into/translations/"
  # Without it Qt looks for its translations and plugins in the folder Qt was built into.
  printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$into/qt.conf"
}
deploy "$out"
for dll in "$out"/*.dll; do
  log "beside the executables: $(basename "$dll")"
done

# --- the zip -------------------------------------------------------------------------------
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")"
name="tolmarsh-$version-win64"
stage="$out/package/$name"
rm -rf "$out/package"
mkdir -p "$stage"
cp -p "$out/Tolmarsh.exe" "$out/tolmarsh-run.exe" "$stage/"
deploy "$stage"
# The debugging information stays in build-win; the package carries the code alone.
find "$stage" -iname '*.exe' -o -iname '*.dll' | xargs "$triplet-strip" --strip-debug
zipfile="$out/$name.zip"
rm -f "$zipfile"
(cd "$out/package" && zip -q -r -X "$zipfile" "$name")
rm -rf "$out/package"
log "done: $zipfile; $out/Tolmarsh.exe, tolmarsh-run.exe and oracle-home/bin/sqlplus.exe,"
log "      standin-admin.exe; libraries in $cache"
