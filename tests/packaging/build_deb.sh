#!/usr/bin/env bash
# Builds the Debian package from the current build tree into OUTPUT_DIR,
# which is emptied first so that no older package is left beside it.
# Usage: build_deb.sh CPACK_CONFIG OUTPUT_DIR
set -euo pipefail
config=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$config" -B "$out"
