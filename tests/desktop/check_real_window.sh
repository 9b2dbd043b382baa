#!/usr/bin/env bash
# Starts the real window as a user's desktop would: a virtual X display with
# a window manager (openbox), a session bus with the accessibility bus on
# it, another program's window to drop files on, and Scoutly started on a
# small tree with a folder to start in. check_real_window.py then works the
# window with the keyboard and the mouse (xdotool) and reads it as a screen
# reader does (AT-SPI). Where SCOUTLY_DESKTOP_SHOTS names a directory, the
# screenshots and the AT-SPI tree are left there.
# Exits 77 (a skip) where a tool is missing; scripts/setup installs them.
# Usage: check_real_window.sh SCOUTLY DROP_TARGET CHECK_SCRIPT DESKTOP_ENTRY SEND_TIME
set -uo pipefail
scoutly=$1
drop_target=$2
check=$3
entry=$4
send_time=$5

source "$(dirname "$0")/desktop_session.sh"
need_desktop_tools

work=$(mktemp -d)
shots=${SCOUTLY_DESKTOP_SHOTS:-$work/shots}
mkdir -p "$shots" "$work/tree/docs/old" "$work/runtime"
chmod 700 "$work/runtime"
printf 'alpha\n' >"$work/tree/docs/alpha.txt"
printf 'the second file\n' >"$work/tree/docs/beta.txt"
printf 'not a text file name\n' >"$work/tree/docs/notes.doc"
printf 'outside the start folder\n' >"$work/tree/top.txt"

# Everything below runs in a session bus of its own, which ends with it.
session() {
  set -uo pipefail
  start_display "$work" || return 1

  # Both on the X display, whatever platform the tests around them use.
  QT_QPA_PLATFORM=xcb "$drop_target" >"$work/dropped" 2>"$work/drop_target.log" &
  pids+=($!)
  # Qt speaks to the accessibility bus when it is asked to, as it is when a
  # screen reader runs.
  SCOUTLY_DRIVES="c=$work/tree" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$scoutly" "$work/tree/docs" >"$work/scoutly.log" 2>&1 &
  pids+=($!)

  "$python" "$check" --tree "$work/tree" --dropped "$work/dropped" --shots "$shots" --entry "$entry" \
    --drop-target "$drop_target" --send-time "$send_time"
  local status=$?
  if [ $status -ne 0 ]; then
    echo "--- scoutly's output"
    cat "$work/scoutly.log"
    echo "--- the drop target's output"
    cat "$work/drop_target.log" "$work/dropped"
  fi
  return $status
}
export -f session
export work scoutly drop_target check entry shots python send_time
# The bus and the accessibility bus it starts keep their sockets in a runtime
# directory of their own, apart from any other session's.
XDG_RUNTIME_DIR="$work/runtime" dbus-run-session -- bash -c session
status=$?
[ -n "${SCOUTLY_DESKTOP_SHOTS:-}" ] || rm -rf "$work"
exit $status
