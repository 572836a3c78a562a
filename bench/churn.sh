#!/bin/sh
# Runs the churn cases of the black-box tests (tests/blackbox/churn_test.cpp)
# many times, by hand, for the figures of DESIGN.md: root runs the program
# on a tree that a user of no account changes all the while; each case
# says how many runs it made, how many changed something outside and how
# many failure lines were written. Not part of the test command.
#
# Usage: bench/churn.sh [WINE_RUNS [POSIX_RUNS]]   (default 300 and 3000)
# Needs root, the native build in build/native and, for the Wine rows,
# the windows build (its Tovrila.exe configured as TOVRILA_WINDOWS_EXE).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/native
wine_runs=${1:-300}
posix_runs=${2:-3000}
binary=$build/tests/blackbox/tovrila_blackbox
[ -x "$binary" ] || { echo "churn.sh: build the native preset first" >&2; exit 1; }

echo "POSIX build, $posix_runs runs a case:"
TOVRILA_CHURN_ROUNDS=$posix_runs "$binary" --program="$build/tovrila" \
  --gtest_filter='*ChurnTest*' --gtest_brief=1 | grep -a -E '^churn:|FAILED|SKIPPED'

exe=$(sed -n 's/^TOVRILA_WINDOWS_EXE:FILEPATH=//p' "$build/CMakeCache.txt")
if [ -z "$exe" ] || [ ! -f "$exe" ]; then
  echo "Tovrila.exe: skipped, no TOVRILA_WINDOWS_EXE in $build"
  exit 0
fi
prefix=$build/wineprefix
user_prefix=$build/wineuser/prefix
run="$here/tests/wine/wine-run.sh --prefix $prefix"
$run --start
trap '$run --stop' EXIT
echo "Tovrila.exe under Wine, $wine_runs runs a case (in place, then on a mapped drive; the whole tree, then the parent):"
TOVRILA_CHURN_ROUNDS=$wine_runs "$binary" --program="$exe" \
  --wine=/usr/lib/wine/wine64 --wine-prefix="$prefix" \
  --wine-user-prefix="$user_prefix" \
  --gtest_filter='*ChurnTest*' --gtest_brief=1 | grep -a -E '^churn:|FAILED|SKIPPED'
