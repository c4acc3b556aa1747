#!/usr/bin/env bash
# Fuzzes reading a package back (its descriptor and its means' .npy header) for SECONDS
# (default 60); see fuzz/run.sh.
#   fuzz/run-package.sh [SECONDS]
exec "$(dirname "$0")/run.sh" package "$@"
