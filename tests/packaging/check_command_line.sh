#!/usr/bin/env bash
# Runs the program with each command line a user may give it and checks what
# it prints and how it ends: --help and --version answer without a display,
# an option or argument it does not take is refused with exit status 2, one
# line naming it and the usage on standard error, and Qt's own options are
# still Qt's.
# Usage: check_command_line.sh SCOUTLY NAME VERSION
set -uo pipefail
scoutly=$1
name=$2
version=$3
program=$(basename "$scoutly")
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

fail() {
  echo "$*"
  status=1
}

# Runs the program with the given environment word (display or offscreen)
# and arguments; sets rc, out and err.
run() {
  local where=$1
  shift
  local -a environment=(env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/runtime")
  if [ "$where" = offscreen ]; then
    environment+=(QT_QPA_PLATFORM=offscreen)
  else
    # No display at all: the X11 platform would end the program at once.
    environment+=(QT_QPA_PLATFORM=xcb)
  fi
  "${environment[@]}" "$scoutly" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

expect_answer() {
  local what=$1 want=$2
  [ "$rc" -eq 0 ] || fail "$what: exit status $rc, expected 0; stderr: $err"
  [ -z "$err" ] || fail "$what: wrote to stderr: $err"
  case "$want" in
    usage)
      [[ $out == "Usage: $scoutly [options]"* ]] || fail "$what: no usage line: $out"
      for option in --help --version; do
        grep -q -- "$option" <<<"$out" || fail "$what: the help does not name $option: $out"
      done
      ;;
    *) [ "$out" = "$want" ] || fail "$what: printed '$out', expected '$want'" ;;
  esac
}

expect_refusal() {
  local what=$1 error=$2
  [ "$rc" -eq 2 ] || fail "$what: exit status $rc, expected 2"
  [ -z "$out" ] || fail "$what: wrote to stdout: $out"
  [ "$(head -n 1 <<<"$err")" = "$program: $error" ] || fail "$what: the first line on stderr is not '$program: $error': $err"
  [ "$(sed -n 2p <<<"$err")" = "Usage: $scoutly [options]" ] || fail "$what: no usage after the error: $err"
}

for option in --version -v; do
  run display "$option"
  expect_answer "$option without a display" "$name $version"
done
for option in --help -h; do
  run display "$option"
  expect_answer "$option without a display" usage
done

# Qt's own options are listed by --help-all, which needs the window system.
run offscreen --help-all
expect_answer "--help-all" usage
grep -q -- '--platform' <<<"$out" || fail "--help-all does not list Qt's -platform: $out"

run offscreen --frobnicate
expect_refusal "an unknown option" "Unknown option 'frobnicate'."
run display --frobnicate
expect_refusal "an unknown option without a display" "Unknown option 'frobnicate'."
run display 'C:\LETTER.TXT'
expect_refusal "an argument without a display" "Unexpected argument 'C:\\LETTER.TXT'."
run offscreen -frobnicate
expect_refusal "an unknown option with one dash" "Unknown option 'frobnicate'."
run offscreen 'C:\LETTER.TXT'
expect_refusal "an argument" "Unexpected argument 'C:\\LETTER.TXT'."

# Qt takes its own options first: -platform chooses the platform, and what
# follows is the program's.
run display -platform offscreen --version
expect_answer "-platform offscreen --version" "$name $version"
run display -platform offscreen --frobnicate
expect_refusal "-platform offscreen --frobnicate" "Unknown option 'frobnicate'."

exit $status
