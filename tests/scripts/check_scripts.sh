#!/usr/bin/env bash
# Runs the scripts of a copy of scripts/ with the build tools replaced by
# stand-ins that note how they were called, and checks that scripts/run
# builds the program alone and starts it with the arguments it was given,
# and that every script builds and tests with CMAKE_BUILD_PARALLEL_LEVEL
# jobs where it is set (CTEST_PARALLEL_LEVEL for ctest where that is set),
# else one per core.
# Usage: check_scripts.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  status=1
}

# A copy of the scripts, so that nothing lands in the real build trees.
clone=$work/clone
mkdir -p "$clone"
cp -r "$source_dir/scripts" "$clone/"

# The stand-ins: each notes its name and arguments in the log, one call a
# line. cmake makes what a build of a target would leave behind for the
# script that goes on to use it; nproc says 99 cores, so that a script that
# asks it is told apart from one that takes the variable.
stubs=$work/stubs
mkdir -p "$stubs"
log=$work/calls
stub() {
  local name=$1 body=${2:-}
  cat >"$stubs/$name" <<STUB
#!/usr/bin/env bash
echo "$name \$*" >>"$log"
$body
STUB
  chmod +x "$stubs/$name"
}
stub cmake '
if [ "$1" = --build ]; then
  dir=$2
  mkdir -p "$dir/tests/fuzz"
  for program in scoutly tests/fuzz/fuzz_wildcard; do
    printf "#!/bin/sh\necho \"%s \$*\" >>\"%s\"\n" "${program##*/}" "'"$log"'" >"$dir/$program"
    chmod +x "$dir/$program"
  done
fi'
stub ctest
stub cpack 'touch scoutly_2.0-1_amd64.deb'
stub nproc 'echo 99'
stub clang++
stub g++
stub pkg-config
stub ninja
# Every package is there: the scripts go straight to their work.
stub dpkg-query 'shift 2; for p in "$@"; do echo "$p ii "; done'

# Runs a script of the copy with the stand-ins first on the path; the
# environment is what follows the script's name up to "--".
run() {
  local script=$1
  shift
  local -a environment=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    environment+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  : >"$log"
  rm -rf "$clone"/build*
  env -u CMAKE_BUILD_PARALLEL_LEVEL -u CTEST_PARALLEL_LEVEL PATH="$stubs:$PATH" "${environment[@]}" \
    "$clone/scripts/$script" "$@" >"$work/out" 2>&1 || fail "scripts/$script $*: exit status $?: $(cat "$work/out")"
}

# The lines of the log that begin with a word.
calls() {
  grep "^$1 " "$log" || true
}

# scripts/run: the program alone, then the program with the arguments.
run run DISPLAY=:42 CMAKE_BUILD_PARALLEL_LEVEL=3 -- /some/folder
builds=$(calls "cmake --build")
[ "$builds" = "cmake --build $clone/build --target scoutly --parallel 3" ] ||
  fail "scripts/run built: '$builds', expected the target scoutly alone with 3 jobs"
[ "$(calls scoutly)" = "scoutly /some/folder" ] || fail "scripts/run started: '$(calls scoutly)'"

# The job count of every build and test run, with the variable and without.
check_jobs() {
  local what=$1 want=$2
  local line
  while read -r line; do
    [ -n "$line" ] || continue
    case "$line" in
      *"--parallel $want"*) ;;
      *) fail "$what: '$line' does not run $want jobs" ;;
    esac
  done < <(calls "cmake --build"; calls ctest)
  [ -n "$(calls "cmake --build")" ] || fail "$what: built nothing"
}
for script in build test package "fuzz wildcard 0" run; do
  # shellcheck disable=SC2086
  set -- $script
  name=$1
  shift
  run "$name" DISPLAY=:42 CMAKE_BUILD_PARALLEL_LEVEL=3 -- "$@"
  check_jobs "scripts/$script with CMAKE_BUILD_PARALLEL_LEVEL=3" 3
  run "$name" DISPLAY=:42 -- "$@"
  check_jobs "scripts/$script without it" 99
done

run test CMAKE_BUILD_PARALLEL_LEVEL=3 CTEST_PARALLEL_LEVEL=5 --
tests=$(calls ctest)
# Three runs: the plain build, AddressSanitizer's and ThreadSanitizer's.
[ "$(grep -c -- '--parallel 5' <<<"$tests")" -eq 3 ] ||
  fail "scripts/test with CTEST_PARALLEL_LEVEL=5 ran ctest as: $tests"
[ "$(calls "cmake --build" | grep -c -- '--parallel 3')" -eq 3 ] ||
  fail "scripts/test with CMAKE_BUILD_PARALLEL_LEVEL=3 built as: $(calls "cmake --build")"

[ $status -eq 0 ] && echo "the scripts build only what they need, with the jobs they are given"
exit $status
