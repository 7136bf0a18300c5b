#!/usr/bin/env bash
# Fails when any C++ source differs from .clang-format, so the tree stays formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find src server wire tests bench tools -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)
clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files clean"
