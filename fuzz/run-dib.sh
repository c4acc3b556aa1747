#!/usr/bin/env bash
# Fuzzes the layer's DIB output for SECONDS (default 60); see fuzz/run.sh.
#   fuzz/run-dib.sh [SECONDS]
exec "$(dirname "$0")/run.sh" dib "$@"
