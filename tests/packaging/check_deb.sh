#!/usr/bin/env bash
# Unpacks the Debian package and checks what it installs and what it needs:
# the executable, the desktop entry, the metadata and every icon size under
# /usr, and Depends naming the Qt 6 and GIO runtime packages.
# Usage: check_deb.sh DEB_DIR VERSION DATA_DIR ICON_SIZE...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
version=$2
data=$3
shift 3
status=0

fail() {
  echo "$*"
  status=1
}

arch=$(dpkg --print-architecture)
deb="$dir/scoutly_${version}-1_${arch}.deb"
if [ ! -f "$deb" ]; then
  echo "no package $deb; the directory holds:"
  ls -l "$dir"
  exit 1
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

top=$(cd "$root" && find . -mindepth 1 -maxdepth 1 | sort | tr '\n' ' ')
[ "$top" = "./usr " ] || fail "the package installs outside /usr: $top"

exe="$root/usr/bin/scoutly"
if [ -x "$exe" ] && file -b "$exe" | grep -q '^ELF'; then
  :
else
  fail "usr/bin/scoutly is missing or not an executable program"
fi
cmp -s "$data/scoutly.desktop" "$root/usr/share/applications/scoutly.desktop" ||
  fail "usr/share/applications/scoutly.desktop is missing or differs from data/scoutly.desktop"
cmp -s "$data/scoutly.metainfo.xml" "$root/usr/share/metainfo/scoutly.metainfo.xml" ||
  fail "usr/share/metainfo/scoutly.metainfo.xml is missing or differs from data/scoutly.metainfo.xml"
bash "$here/check_icon_sizes.sh" "$root/usr/share/icons/hicolor" "$@" || status=1

info=$(dpkg-deb -I "$deb")
field() {
  sed -n "s/^ $1: //p" <<<"$info"
}
[ "$(field Package)" = scoutly ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version-1" ] || fail "Version is '$(field Version)', expected $version-1"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins libglib2.0-0 libc6; do
  grep -Eq "(^|, )${needed//./\\.}( |,|$)" <<<"$depends" || fail "Depends does not name $needed: $depends"
done

[ $status -eq 0 ] && echo "Depends: $depends"
exit $status
