#!/usr/bin/env bash
# Runs Debian's package checker on the package: any error or warning fails,
# and so does any hardening tag (informational ones included) for a package
# of a hardened build; the other informational tags are shown. Exits 77 (a
# skip) where lintian is not installed; scripts/setup installs it.
# Usage: check_lintian.sh DEB_DIR hardened|sanitized
set -euo pipefail
if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed (apt install lintian)"
  exit 77
fi
debs=("$1"/scoutly_*.deb)
[ -f "${debs[0]}" ] || { echo "no package in $1"; exit 1; }
build=${2:?usage: check_lintian.sh DEB_DIR hardened|sanitized}
# lintian warns about running as root, which a test under CI does.
status=0
report=$(lintian --fail-on error,warning --display-info --no-tag-display-limit "${debs[@]}" \
  2> >(grep -v '^running with root privileges is not recommended!$' >&2)) || status=$?
[ -z "$report" ] || echo "$report"
if [ "$build" = hardened ] && grep -q '^[EWI]: [^ ]*: hardening-' <<<"$report"; then
  echo "FAIL: the package of a hardened build has hardening tags"
  status=1
fi
exit $status
