#!/usr/bin/env bash
# Runs the program with each command line a user may give it and checks what
# it prints and how it ends: --help and --version answer without a display,
# an option it does not take or a second argument is refused with exit
# status 2, one line naming it and the usage on standard error, a folder it
# cannot start in with exit status 2 and one line alone that says why, and
# Qt's own options are still Qt's.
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
  # The drive letters it remembers go to a configuration directory of the
  # test's own.
  local -a environment=(env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/runtime"
    XDG_CONFIG_HOME="$work/config" "${drives[@]}")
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

drives=()

expect_answer() {
  local what=$1 want=$2
  [ "$rc" -eq 0 ] || fail "$what: exit status $rc, expected 0; stderr: $err"
  [ -z "$err" ] || fail "$what: wrote to stderr: $err"
  case "$want" in
    usage)
      [ "$(head -n 1 <<<"$out")" = "Usage: $scoutly [options] [FOLDER]" ] || fail "$what: no usage line: $out"
      grep -q -- 'FOLDER *The folder to start in' <<<"$out" || fail "$what: the help does not name FOLDER: $out"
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
  [ "$(sed -n 2p <<<"$err")" = "Usage: $scoutly [options] [FOLDER]" ] || fail "$what: no usage after the error: $err"
}

# A folder that cannot be used: exit status 2 and exactly one line, with or
# without a display.
expect_folder_refusal() {
  local what=$1 error=$2
  [ "$rc" -eq 2 ] || fail "$what: exit status $rc, expected 2"
  [ -z "$out" ] || fail "$what: wrote to stdout: $out"
  [ "$err" = "$program: $error" ] || fail "$what: stderr is not the one line '$program: $error': $err"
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
run offscreen -frobnicate
expect_refusal "an unknown option with one dash" "Unknown option 'frobnicate'."

# The folder to start in.
mkdir -p "$work/tree/docs" "$work/elsewhere"
touch "$work/tree/letter.txt"
for where in display offscreen; do
  run "$where" 'C:\LETTER.TXT'
  expect_folder_refusal "a DOS path ($where)" "No such folder: 'C:\\LETTER.TXT'."
  run "$where" "$work/tree/missing"
  expect_folder_refusal "a folder that does not exist ($where)" "No such folder: '$work/tree/missing'."
  run "$where" "$work/tree/letter.txt"
  expect_folder_refusal "a file ($where)" "'$work/tree/letter.txt' is not a folder."
  drives=("SCOUTLY_DRIVES=c=$work/tree")
  run "$where" "$work/elsewhere"
  expect_folder_refusal "a folder on no drive ($where)" \
    "The folder '$work/elsewhere' is on none of the drives of SCOUTLY_DRIVES."
  drives=()
  run "$where" "$work/tree/docs" "$work/elsewhere"
  expect_refusal "two folders ($where)" "Unexpected argument '$work/elsewhere'."
done
# A folder the user may not read and enter; root may enter any.
if [ "$(id -u)" -ne 0 ]; then
  mkdir -m 000 "$work/tree/closed"
  run display "$work/tree/closed"
  expect_folder_refusal "a folder the user may not enter" "Cannot open the folder '$work/tree/closed': Permission denied."
  chmod 700 "$work/tree/closed"
fi

# Qt takes its own options first: -platform chooses the platform, and what
# follows is the program's.
run display -platform offscreen --version
expect_answer "-platform offscreen --version" "$name $version"
run display -platform offscreen --frobnicate
expect_refusal "-platform offscreen --frobnicate" "Unknown option 'frobnicate'."

exit $status
