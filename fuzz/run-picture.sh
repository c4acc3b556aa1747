#!/usr/bin/env bash
# Fuzzes the DibImage loader for SECONDS (default 60); see fuzz/run.sh.
#   fuzz/run-picture.sh [SECONDS]
exec "$(dirname "$0")/run.sh" picture "$@"
