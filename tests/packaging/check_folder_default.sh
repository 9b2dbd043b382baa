#!/usr/bin/env bash
# Installs Scoutly beside a file manager in a desktop of the test's own and
# asks GIO, as every GTK file manager and xdg-open on it do, which program
# opens a folder: the file manager, always. With no mimeapps.list at all (a
# plain openbox or PCManFM desktop), with one that names no program for
# folders and with one that names the file manager; with Scoutly's data
# directory first in XDG_DATA_DIRS (as /usr/local comes before /usr) and in
# the same directory as the file manager (as a package puts both in
# /usr/share/applications, where the cache lists them by name). Scoutly is
# still offered for a folder: by the file managers' context-menu actions,
# which run it with the folder, and as a program that takes a folder in
# their "Open With" list of all programs.
# Usage: check_folder_default.sh install BUILD_DIR | deb DEB_DIR
set -euo pipefail
mode=$1
from=$2
app_id=io.github.scoutly.Scoutly
status=0

fail() {
  echo "FAIL: $*"
  status=1
}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
case "$mode" in
  install)
    cmake --install "$from" --prefix "$root/usr/local" >/dev/null
    scoutly_share=$root/usr/local/share
    PATH_EXTRA=$root/usr/local/bin
    ;;
  deb)
    debs=("$from"/scoutly_*.deb)
    [ -f "${debs[0]}" ] || { echo "no package in $from"; exit 1; }
    dpkg -x "${debs[0]}" "$root"
    scoutly_share=$root/usr/share
    PATH_EXTRA=$root/usr/bin
    ;;
  *)
    echo "usage: check_folder_default.sh install BUILD_DIR | deb DEB_DIR"
    exit 2
    ;;
esac

# The file manager as PCManFM's package installs it: an entry that claims
# folders, and a program of that name on the path (GIO leaves out an entry
# whose program is not there).
mkdir -p "$root/usr/share/applications" "$root/fake-bin"
cat >"$root/usr/share/applications/pcmanfm.desktop" <<'EOF'
[Desktop Entry]
Type=Application
Name=File Manager PCManFM
Exec=pcmanfm %U
Icon=system-file-manager
Categories=GTK;System;Utility;Core;FileManager;
MimeType=inode/directory;
EOF
printf '#!/bin/sh\nexit 0\n' >"$root/fake-bin/pcmanfm"
chmod +x "$root/fake-bin/pcmanfm"
# What the desktop-file-utils trigger does after a package is installed.
for dir in "$root"/usr/local/share/applications "$root"/usr/share/applications; do
  [ -d "$dir" ] && update-desktop-database "$dir"
done

# One user of a desktop with nothing else on it.
desktop() {
  env -i PATH="$PATH_EXTRA:$root/fake-bin:/usr/bin:/bin" HOME="$root/home" \
    XDG_CONFIG_HOME="$root/home/.config" XDG_CONFIG_DIRS="$root/etc/xdg" \
    XDG_DATA_HOME="$root/home/.local/share" XDG_DATA_DIRS="$1" "${@:2}"
}

default_for_folders() {
  desktop "$1" gio mime inode/directory | sed -n 's/^Default application for .inode\/directory.: //p'
}

for dirs in "$root/usr/local/share:$root/usr/share" "$root/usr/share:$root/usr/local/share"; do
  for config in none other folders; do
    rm -rf "$root/home"
    mkdir -p "$root/home/.config"
    case $config in
      other) printf '[Default Applications]\ntext/plain=vim.desktop\n' >"$root/home/.config/mimeapps.list" ;;
      folders) printf '[Default Applications]\ninode/directory=pcmanfm.desktop\n' >"$root/home/.config/mimeapps.list" ;;
    esac
    got=$(default_for_folders "$dirs")
    [ "$got" = pcmanfm.desktop ] ||
      fail "with mimeapps.list '$config' and XDG_DATA_DIRS=${dirs//$root/}, folders open with '$got', not the file manager"
    if desktop "$dirs" gio mime inode/directory | grep -q "$app_id.desktop"; then
      fail "with mimeapps.list '$config' and XDG_DATA_DIRS=${dirs//$root/}, Scoutly is registered for folders"
    fi
  done
done

# The context-menu actions run Scoutly with the one folder they are given.
value() {
  sed -n "s/^$2=//p" "$1" | head -n 1
}
action=$scoutly_share/file-manager/actions/$app_id.desktop
if [ -f "$action" ]; then
  [ "$(value "$action" Type)" = Action ] || fail "the file manager action is not of Type=Action"
  [ "$(value "$action" MimeTypes)" = "inode/directory;" ] || fail "the file manager action is not for folders"
  [ "$(value "$action" Exec)" = "scoutly %f" ] || fail "the file manager action runs '$(value "$action" Exec)'"
else
  fail "no file manager action for folders in share/file-manager/actions"
fi
menu=$scoutly_share/kio/servicemenus/$app_id.desktop
if [ -f "$menu" ]; then
  [ "$(value "$menu" MimeType)" = "inode/directory;" ] || fail "the service menu is not for folders"
  [ "$(value "$menu" Exec)" = "scoutly %f" ] || fail "the service menu runs '$(value "$menu" Exec)'"
else
  fail "no service menu for folders in share/kio/servicemenus"
fi

# The desktop entry is a program that takes one folder as a path, shown
# among all programs.
desktop "$root/usr/local/share:$root/usr/share" /usr/bin/python3 - "$app_id.desktop" <<'EOF' || status=1
import sys
from gi.repository import Gio
app = Gio.DesktopAppInfo.new(sys.argv[1])
if app is None:
    print("FAIL: GIO does not find the desktop entry")
    sys.exit(1)
faults = []
if not app.should_show():
    faults.append("the desktop entry is not shown among the programs")
if not app.supports_files() or app.supports_uris():
    faults.append("the desktop entry does not take a file as a path")
for fault in faults:
    print("FAIL:", fault)
sys.exit(1 if faults else 0)
EOF

[ $status -eq 0 ] && echo "the file manager opens folders; Scoutly is offered for them"
exit $status
