#!/usr/bin/env bash
# Compiler launcher: capture-ptxas-report.sh <report folder> <nvcc command...>
# Runs the compile and keeps what ptxas -v prints about each kernel in
# <report folder>/<object name>.ptxas; everything else still reaches stderr.
# A compile to PTX (no ptxas run) leaves a copy of the PTX there instead.
set -euo pipefail
folder=$1
shift
object=unknown
previous=
for argument in "$@"; do
  [ "$previous" = "-o" ] && object=$argument
  previous=$argument
done
mkdir -p "$folder"
if [[ "$object" == *.ptx ]]; then
  "$@"
  cp -- "$object" "$folder/$(basename -- "$object")"
  exit 0
fi
report="$folder/$(basename "$object").ptxas"
status=0
"$@" 2>"$report" || status=$?
grep -vE '^ptxas info|bytes stack frame' "$report" >&2 || true
exit $status
