#!/usr/bin/env bash
# Runs clang-tidy's checks (.clang-tidy) over the project's own sources and headers, as a
# build folder compiles them; fails on any finding.
#   tools/clang_tidy.sh [BUILD_DIR]     (default build/, configured by ./dev test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
if [ ! -f "$build/compile_commands.json" ]; then
  echo "clang_tidy.sh: no $build/compile_commands.json (configure the build first: ./dev test)" >&2
  exit 2
fi
command -v run-clang-tidy >/dev/null || {
  echo "clang_tidy.sh: run-clang-tidy is missing (apt-get install clang-tidy)" >&2
  exit 2
}
# Our folders only: not the build's generated files, not Debian's headers.
ours="^$root/(app|bench|chart|fuzz|picture|platform|python|sim|sweep|tests|tools)/"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$(date +%s)
status=0
run-clang-tidy -quiet -p "$build" -j"$(nproc)" -header-filter="$ours" "$ours" >"$log" 2>&1 ||
  status=$?
# The findings alone: not each file's command line, nor the count of warnings in Debian's
# headers that the filter left out.
sed -E 's/\x1b\[[0-9;]*m//g' "$log" | grep -vE '^(clang-tidy(-[0-9]+)? .*|[0-9]+ warnings? generated\.)$' || true
files=$(grep -cE '^clang-tidy(-[0-9]+)? ' "$log" || true)
echo "clang_tidy.sh: $files files in $(($(date +%s) - start)) s: $([ $status -eq 0 ] && echo clean || echo 'findings above')"
exit $status
