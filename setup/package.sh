#!/usr/bin/env bash
# Builds the Debian package build/tolmarsh_<version>_amd64.deb: installs what is missing, builds the
# two programs and the files the package holds (icons, man pages) into build/, runs CPack, and checks
# the desktop entry and the AppStream metadata of the package as it will be installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./setup/ensure-deps.sh
./setup/build.sh tolmarsh tolmarsh-run tolmarsh-package-files

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)"
deb="build/tolmarsh_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
(cd build && cpack -G DEB)
[ -f "$deb" ] || {
  echo "CPack did not write $deb" >&2
  exit 1
}

staged="$(mktemp -d)"
trap 'rm -rf "$staged"' EXIT
dpkg -x "$deb" "$staged"
desktop-file-validate "$staged/usr/share/applications/tolmarsh.desktop"
# Offline: no check of web addresses. Warnings and errors fail, pedantic notes do not. The tree
# check also finds the desktop entry the metadata names.
appstreamcli validate --no-net "$staged"/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net "$staged"
echo "Package: $deb"
echo "Install it with: apt install ./$deb"
