#!/usr/bin/env bash
# Fuzzes the shard descriptors merge reads for SECONDS (default 60); see fuzz/run.sh.
#   fuzz/run-shard.sh [SECONDS]
exec "$(dirname "$0")/run.sh" shard "$@"
