#!/usr/bin/env bash
# expect_exit.sh [--one-line] STATUS PATTERN COMMAND [ARGS...]
# Runs COMMAND and passes when it exits with STATUS and a line of its output
# matches the extended regular expression PATTERN. With --one-line, stdout
# must be empty and stderr exactly that one line (a refusal). Says what
# differed otherwise. COMMAND is stopped after EXPECT_EXIT_TIMEOUT seconds
# (600 unless set).
set -uo pipefail
one_line=0
if [ "$1" = "--one-line" ]; then one_line=1; shift; fi
want_status=$1 pattern=$2
shift 2
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
timeout "${EXPECT_EXIT_TIMEOUT:-600}" "$@" >"$out" 2>"$err"
status=$?
fail() { echo "FAILED: $1"; echo "--- stdout:"; cat "$out"; echo "--- stderr:"; cat "$err"; exit 1; }
[ "$status" -eq "$want_status" ] || fail "exit status $status, expected $want_status"
if [ "$one_line" = 1 ]; then
  [ ! -s "$out" ] || fail "something on stdout"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "stderr is not one line"
  grep -Eq -- "$pattern" "$err" || fail "stderr does not match: $pattern"
else
  cat "$out" "$err" | grep -Eq -- "$pattern" || fail "no line matches: $pattern"
fi
cat "$out" "$err"
