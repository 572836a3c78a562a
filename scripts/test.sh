#!/usr/bin/env bash
# Installs what is missing, builds the POSIX build, the sanitizer build and
# Tovrila.exe, and runs every test: natively, under Wine for Tovrila.exe,
# a bounded run of each fuzz target and a small benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ libgtest-dev clang libclang-rt-14-dev locales
          g++-mingw-w64-x86-64-posix wine64 hyperfine strace time)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
    grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  if ((EUID != 0)); then
    echo "Please install: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

werror=-DTOVRILA_WERROR=ON

cmake --preset windows "$werror"
cmake --build --preset windows
ctest --preset windows

cmake --preset native "$werror" \
  -DTOVRILA_WINDOWS_EXE="$PWD/build/windows/Tovrila.exe"
cmake --build --preset native
ctest --preset native

cmake --preset sanitize "$werror"
cmake --build --preset sanitize
ctest --preset sanitize

cmake --preset fuzz "$werror" \
  -DTOVRILA_FUZZ_SECONDS="${TOVRILA_FUZZ_SECONDS:-60}"
cmake --build --preset fuzz
ctest --preset fuzz

bench/run.py --small
