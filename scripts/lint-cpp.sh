#!/usr/bin/env bash
# C++ style and static checks: clang-format on every source, clang-tidy on the project's own files.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}

mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'devapi/*.cpp' 'devapi/*.h' 'tools/*.cpp' 'tools/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

if [ ! -f "$BUILD/compile_commands.json" ]; then
  echo "clang-tidy: $BUILD/compile_commands.json missing (run make build first)" >&2
  exit 1
fi
# The fuzz targets are compiled in their own clang project (fuzz/), not in this compile database.
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$' | grep -v '^fuzz/')
echo "clang-tidy: ${#units[@]} translation units"
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 8 clang-tidy -p "$BUILD" --quiet 2>/dev/null
