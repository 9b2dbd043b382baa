#!/usr/bin/env bash
# Unpacks the Debian package and checks what it installs and what it needs:
# the stripped executable, the desktop entry, the file managers' actions
# for folders and the metadata as they are in data/, the icon at every size
# under the application id, the manual page, the copyright file and the
# changelog, all under /usr, and Depends naming the Qt 6 and GIO runtime
# packages.
# Usage: check_deb.sh DEB_DIR VERSION REVISION DATA_DIR APP_ID CHECK_ICON_PIXELS ICON_SIZE...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
version=$2
revision=$3
data=$4
app_id=$5
check_icon_pixels=$6
shift 6
status=0

fail() {
  echo "$*"
  status=1
}

arch=$(dpkg --print-architecture)
deb="$dir/scoutly_${version}-${revision}_${arch}.deb"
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
kind=$(file -b "$exe" 2>/dev/null || true)
case "$kind" in
  ELF*", stripped") ;;
  *) fail "usr/bin/scoutly is missing or not a stripped program: $kind" ;;
esac
for file in applications/$app_id.desktop metainfo/$app_id.metainfo.xml; do
  cmp -s "$data/${file#*/}" "$root/usr/share/$file" ||
    fail "usr/share/$file is missing or differs from data/${file#*/}"
done
for file in file-manager/actions kio/servicemenus; do
  cmp -s "$data/${file%/*}/$app_id.desktop" "$root/usr/share/$file/$app_id.desktop" ||
    fail "usr/share/$file/$app_id.desktop is missing or differs from data/${file%/*}/$app_id.desktop"
done
bash "$here/check_icon_sizes.sh" "$root/usr/share/icons/hicolor" "$app_id" "$@" || status=1
"$check_icon_pixels" "$root/usr/share/icons/hicolor" "$app_id" || status=1

# The manual page and the changelog are compressed, and the changelog's
# newest entry is this package's version.
for file in man/man1/scoutly.1.gz doc/scoutly/changelog.Debian.gz; do
  gzip -t "$root/usr/share/$file" 2>/dev/null || fail "usr/share/$file is missing or not compressed"
done
entry=$(zcat "$root/usr/share/doc/scoutly/changelog.Debian.gz" 2>/dev/null | head -n 1 || true)
case "$entry" in
  "scoutly ($version-$revision) "*) ;;
  *) fail "the changelog's newest entry is '$entry', expected scoutly ($version-$revision)" ;;
esac
head -n 1 "$root/usr/share/doc/scoutly/copyright" 2>/dev/null |
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "usr/share/doc/scoutly/copyright is missing or not in the machine-readable format"

info=$(dpkg-deb -I "$deb")
field() {
  sed -n "s/^ $1: //p" <<<"$info"
}
[ "$(field Package)" = scoutly ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version-$revision" ] || fail "Version is '$(field Version)', expected $version-$revision"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins libglib2.0-0 libc6; do
  grep -Eq "(^|, )${needed//./\\.}( |,|$)" <<<"$depends" || fail "Depends does not name $needed: $depends"
done

[ $status -eq 0 ] && echo "Depends: $depends"
exit $status
