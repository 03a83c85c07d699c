#!/usr/bin/env bash
# Fails when a C or C++ file in src/, tests/, bench/ or payload/ differs from
# what clang-format makes of it with the project's .clang-format.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' \
                                       'bench/*.cpp' 'bench/*.h' 'payload/*.cpp' 'payload/*.h')
# Outside a git work tree the list is empty: that checks nothing, so it fails.
((${#files[@]} > 0)) || { echo "format: no files found (not a git work tree?)" >&2; exit 1; }
clang-format --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format describes them"
