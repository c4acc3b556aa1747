#!/usr/bin/env bash
# Fuzzes what merge reads (packages and shards opened whole, then pooled) for SECONDS
# (default 60); see fuzz/run.sh.
#   fuzz/run-pool.sh [SECONDS]
exec "$(dirname "$0")/run.sh" pool "$@"
