#!/usr/bin/env bash
# The real window while volumes come and go. Run in a private mount
# namespace (in_mount_namespace.sh), where /media is a tmpfs of its own: a
# virtual X display with a window manager, a session bus with the
# accessibility bus on it, and Scoutly started with the default drive table.
# check_volumes_window.py then mounts and unmounts volumes under /media and
# reads the drive list as a screen reader does (AT-SPI) and as the window
# shows it. Where SCOUTLY_DESKTOP_SHOTS names a directory, the screenshots
# are left there. Exits 77 (a skip) where a tool is missing.
# Usage: check_volumes_window.sh SCOUTLY CHECK_SCRIPT
set -uo pipefail
scoutly=$1
check=$2

source "$(dirname "$0")/desktop_session.sh"
need_desktop_tools
if ! mount -t tmpfs scoutly-test /media 2>/dev/null; then
  echo "no tmpfs can be mounted on /media here"
  exit 77
fi

work=$(mktemp -d)
shots=${SCOUTLY_DESKTOP_SHOTS:-$work/shots}
mkdir -p "$shots" "$work/runtime"
chmod 700 "$work/runtime"

# Everything below runs in a session bus of its own, which ends with it.
session() {
  set -uo pipefail
  start_display "$work" || return 1
  # The default drive table: C: is /, and the volumes follow.
  (cd "$work" && env -u SCOUTLY_DRIVES QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$scoutly" >"$work/scoutly.log" 2>&1) &
  pids+=($!)
  "$python" "$check" --shots "$shots"
  local status=$?
  if [ $status -ne 0 ]; then
    echo "--- scoutly's output"
    cat "$work/scoutly.log"
  fi
  return $status
}
export -f session
export work scoutly check shots python
XDG_RUNTIME_DIR="$work/runtime" dbus-run-session -- bash -c session
status=$?
[ -n "${SCOUTLY_DESKTOP_SHOTS:-}" ] || rm -rf "$work"
exit $status
