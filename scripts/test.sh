#!/usr/bin/env bash
# Installs what is missing, builds the POSIX build, the sanitizer builds
# (AddressSanitizer with UBSan, and ThreadSanitizer) and Tovrila.exe, and
# runs every test: natively, under Wine for Tovrila.exe,
# the packages (the ZIP, the .deb and the .tar.gz are made on the way, and
# again from a copy of the sources elsewhere), the README's commands, a
# bounded run of each fuzz target and a small benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build make g++ libgtest-dev clang libclang-rt-14-dev
          locales g++-mingw-w64-x86-64-posix wine64 python3 hyperfine strace
          time dpkg-dev file lintian groff man-db ntfs-3g)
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

# The NTFS test mounts an image with ntfs-3g, which needs FUSE and root.
if ! { : <>/dev/fuse; } 2>/dev/null; then
  echo "No FUSE here (/dev/fuse): the NTFS image test (NtfsTest) is skipped" >&2
fi

# Configures a preset with warnings as errors and any further settings,
# builds it and runs its tests, as many at once as there are processors to
# run them on (nproc counts those this script may use).
check() {
  local preset=$1
  shift
  cmake --preset "$preset" -DTOVRILA_WERROR=ON -DTOVRILA_TESTS=ON "$@"
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$(nproc)"
}

check windows
check native -DTOVRILA_WINDOWS_EXE="$PWD/build/windows/Tovrila.exe"
check sanitize
check tsan
check fuzz -DTOVRILA_TESTS=OFF -DTOVRILA_FUZZ_SECONDS="${TOVRILA_FUZZ_SECONDS:-60}"

bench/run.py --small
