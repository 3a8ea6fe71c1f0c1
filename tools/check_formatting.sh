#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ file is not as .clang-format lays it out.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
status=0
report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1) || status=$?
[ "$status" -eq 0 ] && exit 0
mapfile -t off < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$report" | sort -u)
if [ ${#off[@]} -eq 0 ]; then
  echo "clang-format failed:" >&2
  echo "$report" >&2
else
  echo "Not laid out as .clang-format says (fix with clang-format -i FILE...):" >&2
  printf '  %s\n' "${off[@]}" >&2
fi
exit 1
