# Sourced by the scripts that start the real window: the tools they need,
# and a virtual X display with a window manager on it.

# Debian's own interpreter, which has Debian's python3-pyatspi, whatever
# python3 comes first on the path.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# Exits 77 (a skip) where a tool is missing; scripts/setup installs them.
need_desktop_tools() {
  local tool
  for tool in Xvfb openbox xdotool xprop xwininfo import dbus-run-session "$python"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$tool is not installed (scripts/setup installs it)"
      exit 77
    fi
  done
  if ! "$python" -c 'import pyatspi' 2>/dev/null; then
    echo "python3-pyatspi is not installed (scripts/setup installs it)"
    exit 77
  fi
}

# Starts Xvfb and openbox on it, logging into the directory given, and
# exports DISPLAY. They, and whatever else the caller adds to the array pids,
# are ended when the shell that called it ends. Xvfb takes a display number no
# other server has and writes it once it is ready, so that no other test's
# or user's display is ever used.
start_display() {
  local logs=$1
  pids=()  # not local: the EXIT trap runs after the function has returned
  trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null' EXIT
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$logs/display" >"$logs/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    [ -s "$logs/display" ] && break
    sleep 0.05
  done
  if [ ! -s "$logs/display" ]; then
    echo "FAIL: the virtual display did not start: $(cat "$logs/xvfb.log")"
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$logs/display")"
  openbox >"$logs/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
}
export -f start_display
