#!/usr/bin/env bash
# Runs a command with a display: the current one if any, else a private Xvfb server.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && [ -z "${OVELUNE_FORCE_XVFB:-}" ]; then exec "$@"; fi
exec xvfb-run -a -s "-screen 0 1400x1000x24 -nolisten tcp" "$@"
