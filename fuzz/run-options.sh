#!/usr/bin/env bash
# Fuzzes tavrin-sim's argument parsing for SECONDS (default 60); see fuzz/run.sh.
#   fuzz/run-options.sh [SECONDS]
exec "$(dirname "$0")/run.sh" options "$@"
