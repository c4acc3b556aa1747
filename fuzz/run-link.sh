#!/usr/bin/env bash
# Fuzzes the class page's share-link reader under node for SECONDS (default 60); a finding is
# kept in build-fuzz/fuzz/page_link/findings/.
#   fuzz/run-link.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
exec node fuzz/page_link/fuzz_link.mjs "${1:-60}" build-fuzz/fuzz/page_link/findings
