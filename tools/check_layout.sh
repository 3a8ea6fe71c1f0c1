#!/usr/bin/env bash
# Fails when the README's Layout table and the tree differ: the table has one
# row for each top-level folder and each folder that is a layer (one with a
# CMakeLists.txt), and no row for a folder that is not there.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files)
want=$( {
  printf '%s\n' "${files[@]}" | sed -n 's#^\([^/]*\)/.*#\1#p'
  printf '%s\n' "${files[@]}" | sed -n 's#^\(.*\)/CMakeLists\.txt$#\1#p'
} | sort -u)
have=$(sed -n '/^## Layout/,/^## /s#^| `\([^`]*\)/` |.*#\1#p' README.md | sort -u)
if [ "$want" != "$have" ]; then
  echo "The README's Layout table does not match the tree:" >&2
  comm -23 <(echo "$want") <(echo "$have") | sed 's#.*#  no row for &/#' >&2
  comm -13 <(echo "$want") <(echo "$have") | sed 's#.*#  a row for &/, which is no folder of the tree#' >&2
  exit 1
fi
