#!/usr/bin/env bash
# Runs Debian's package checker on the package: any error or warning fails,
# the informational tags are shown. Exits 77 (a skip) where lintian is not
# installed; scripts/setup installs it.
# Usage: check_lintian.sh DEB_DIR
set -euo pipefail
if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed (apt install lintian)"
  exit 77
fi
debs=("$1"/scoutly_*.deb)
[ -f "${debs[0]}" ] || { echo "no package in $1"; exit 1; }
# lintian warns about running as root, which a test under CI does.
lintian --fail-on error,warning --display-info --no-tag-display-limit "${debs[@]}" 2> >(grep -v '^running with root privileges is not recommended!$' >&2)
