#!/usr/bin/env bash
# Checks that the icon theme under THEME_DIR has a PNG of each size.
# Usage: check_icon_sizes.sh THEME_DIR SIZE...
set -euo pipefail
theme=$1
shift
status=0
for size in "$@"; do
  png="$theme/${size}x${size}/apps/scoutly.png"
  if [ ! -f "$png" ]; then
    echo "missing: $png"
    status=1
    continue
  fi
  kind=$(file -b "$png")
  case "$kind" in
    "PNG image data, $size x $size,"*) ;;
    *)
      echo "$png is not a $size by $size PNG: $kind"
      status=1
      ;;
  esac
done
exit $status
