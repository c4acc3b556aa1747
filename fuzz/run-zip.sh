#!/usr/bin/env bash
# Fuzzes the class page's reading of handed-in package zips under node for SECONDS (default
# 60); a finding is kept in build-fuzz/fuzz/page_zip/findings/.
#   fuzz/run-zip.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
exec node fuzz/page_zip/fuzz_zip.mjs "${1:-60}" build-fuzz/fuzz/page_zip/findings
