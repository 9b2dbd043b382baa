#!/usr/bin/env bash
# Runs a test program in a private mount namespace of its own, where it may
# mount file systems that no other process sees, with a home directory of
# its own (the desktop shows the mounts below it, and the program keeps its
# drive letters in its configuration directory) and GIO's own volume
# monitor. The program is the first process of a process namespace too, so
# that when it ends, however it ends, every process it started (a FUSE
# daemon it stopped among them) ends with it, and its mounts go. As root the
# namespaces are made directly; otherwise in a user namespace. Exits 77 (a
# skip) where neither is allowed.
# Usage: in_mount_namespace.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
private=(--mount --propagation private --pid --fork --kill-child --mount-proc)
if unshare "${private[@]}" true 2>/dev/null; then
  namespace=(unshare "${private[@]}")
elif unshare --user --map-root-user "${private[@]}" true 2>/dev/null; then
  namespace=(unshare --user --map-root-user "${private[@]}")
else
  echo "no private mount namespace can be made here"
  exit 77
fi
HOME=$home XDG_CONFIG_HOME=$home/.config GIO_USE_VOLUME_MONITOR=unix SCOUTLY_PRIVATE_MOUNTS=1 "${namespace[@]}" "$@"
