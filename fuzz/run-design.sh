#!/usr/bin/env bash
# Fuzzes the design reader for SECONDS (default 60); see fuzz/run.sh.
#   fuzz/run-design.sh [SECONDS]
exec "$(dirname "$0")/run.sh" design "$@"
