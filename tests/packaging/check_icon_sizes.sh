#!/usr/bin/env bash
# Checks that the icon theme under THEME_DIR has a PNG of each size under the
# icon's name.
# Usage: check_icon_sizes.sh THEME_DIR ICON_NAME SIZE...
set -euo pipefail
theme=$1
name=$2
shift 2
status=0
for size in "$@"; do
  png="$theme/${size}x${size}/apps/$name.png"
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
