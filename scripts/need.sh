# Sourced by the scripts. `need TOOL=PACKAGE...` ends the calling script with
# one message that names every missing tool and the Debian package that has
# it, instead of a bare "command not found" (or a silent wait) later.
need() {
  local pair tools=() debs=()
  for pair in "$@"; do
    if ! command -v "${pair%%=*}" >/dev/null 2>&1; then
      tools+=("${pair%%=*}")
      debs+=("${pair#*=}")
    fi
  done
  if [ ${#tools[@]} -gt 0 ]; then
    mapfile -t debs < <(printf '%s\n' "${debs[@]}" | sort -u)
    echo "scripts/${0##*/}: ${tools[*]} not found; install it with: apt-get install ${debs[*]}" \
      "(scripts/setup installs everything the scripts need)" >&2
    exit 1
  fi
}
