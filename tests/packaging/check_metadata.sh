#!/usr/bin/env bash
# Checks that the desktop entry, the AppStream metadata and the build agree:
# the entry starts the installed executable and names the installed icon, the
# metadata launches this entry and provides this executable, and its newest
# release is the program's version.
# Usage: check_metadata.sh DATA_DIR VERSION EXECUTABLE
set -euo pipefail
data=$1
version=$2
executable=$3
desktop="$data/scoutly.desktop"
metainfo="$data/scoutly.metainfo.xml"
status=0

expect() {
  local what=$1 got=$2 want=$3
  if [ "$got" != "$want" ]; then
    echo "$what is '$got', expected '$want'"
    status=1
  fi
}

key() {
  sed -n "s/^$1=//p" "$desktop" | head -n 1
}

exec_line=$(key Exec)
expect "the desktop entry's Exec" "${exec_line%% *}" "$executable"
expect "the desktop entry's Icon" "$(key Icon)" scoutly
expect "the desktop entry's Name" "$(key Name)" Scoutly
expect "the desktop entry's Categories" "$(key Categories)" "Utility;FileTools;"
expect "the desktop entry's Terminal" "$(key Terminal)" false

launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
expect "the metadata's launchable" "$launchable" "$(basename "$desktop")"
expect "the metadata's binary" "$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo")" "$executable"
newest=$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$metainfo" | head -n 1)
expect "the metadata's newest release" "$newest" "$version"
exit $status
