#!/usr/bin/env bash
# Runs one end-to-end test script in a new empty folder, removed afterwards.
set -euo pipefail
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
bash "$1"
