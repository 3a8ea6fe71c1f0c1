#!/usr/bin/env bash
# Fails when the docs and the list of Debian packages in tools/setup.sh differ:
# docs/design.md's library table has one row for each package of the list and
# names no other, and an `apt-get install` line in the docs names only packages
# of the list (the docs point to the list rather than copy it).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh
want=$(printf '%s\n' "${packages[@]}" "${optional_packages[@]}" | sort -u)
# The table's first column: package names, separated by commas.
have=$(sed -n '/^## Libraries/,/^#/s/^| \([^|]*[^ |]\) *|.*/\1/p' docs/design.md |
  grep -vx -e 'Debian package' -e '-*' | tr ',' '\n' | sed 's/^ *//; s/ *$//' | sort -u)
status=0
if [ "$want" != "$have" ]; then
  echo "docs/design.md's library table does not match the packages of tools/setup.sh:" >&2
  comm -23 <(echo "$want") <(echo "$have") | sed 's/.*/  no row for &/' >&2
  comm -13 <(echo "$want") <(echo "$have") | sed 's/.*/  a row for &, which tools\/setup.sh does not install/' >&2
  status=1
fi
# The names after `apt-get install`, leaving out options and package files.
named=$(grep -ho 'apt-get install[^`]*' README.md docs/*.md | sed 's/^apt-get install//' |
  tr ' ' '\n' | { grep -v -e '^$' -e '^-' -e '/' -e '\\' || true; } | sort -u)
unknown=$(comm -23 <(echo "$named") <(echo "$want") | sed '/^$/d')
if [ -n "$unknown" ]; then
  echo "The docs tell apt-get to install packages that tools/setup.sh does not list:" >&2
  echo "$unknown" | sed 's/^/  /' >&2
  status=1
fi
exit $status
