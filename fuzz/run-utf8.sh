#!/usr/bin/env bash
# Fuzzes the layer's UTF-8 reader and writer for SECONDS (default 60); see fuzz/run.sh.
#   fuzz/run-utf8.sh [SECONDS]
exec "$(dirname "$0")/run.sh" utf8 "$@"
