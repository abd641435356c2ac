#!/usr/bin/env bash
# scripts/build runs as many compile jobs as CMAKE_BUILD_PARALLEL_LEVEL says,
# every core without it, and refuses a setting that is not a number. A
# stand-in cmake on the PATH records what it is asked to do; nothing builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/cmake" <<'STANDIN'
#!/usr/bin/env bash
echo "$*" >>"$CMAKE_CALLS"
STANDIN
chmod +x "$scratch/cmake"
export CMAKE_CALLS="$scratch/calls" PATH="$scratch:$PATH"
failures=0
expect_jobs() {  # setting ("" for none), jobs expected
  : >"$CMAKE_CALLS"
  if [ -n "$1" ]; then CMAKE_BUILD_PARALLEL_LEVEL="$1" "$root/scripts/build" >/dev/null 2>&1
  else env -u CMAKE_BUILD_PARALLEL_LEVEL "$root/scripts/build" >/dev/null 2>&1; fi
  if ! grep -q -- "--build .* --parallel $2\$" "$CMAKE_CALLS"; then
    echo "with CMAKE_BUILD_PARALLEL_LEVEL=\"$1\": expected --parallel $2, cmake was called with:" >&2
    cat "$CMAKE_CALLS" >&2
    failures=$((failures + 1))
  fi
}
expect_jobs 3 3
expect_jobs "" "$(nproc)"
status=0
CMAKE_BUILD_PARALLEL_LEVEL=some "$root/scripts/build" >/dev/null 2>"$scratch/err" || status=$?
if [ "$status" -ne 2 ] || ! grep -q 'CMAKE_BUILD_PARALLEL_LEVEL must be a number of jobs, not "some"' "$scratch/err"; then
  echo "a setting that is no number: exit $status, $(cat "$scratch/err")" >&2
  failures=$((failures + 1))
fi
echo "$((3 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
