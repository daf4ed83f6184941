#!/usr/bin/env bash
# LAN server figures on loopback, each against its reference in the same run, interleaved:
# GET /api/wifi/info and the script against nginx-light (keepalive_timeout 0) serving the same bytes;
# durable mutations against a bare write-fsync-rename-fsync of the same state file, 16 clients'
# upserts/s, and CPU per upsert and memory over rounds.
# Usage: bench/lan/run.sh [seconds per wrk run, default 3]. Needs build/ovelune (make build).
# OVELUNE_REF_BIN=<another build> is measured beside it; BENCH_ONLY=small or mutate runs one part.
set -euo pipefail
cd "$(dirname "$0")/../.."
BIN=${OVELUNE_BIN:-build/ovelune}
[ -x "$BIN" ] || { echo "Construisez d'abord l'hôte : make build" >&2; exit 1; }

need=()
command -v wrk >/dev/null || need+=(wrk)
[ -x /usr/sbin/nginx ] || need+=(nginx-light)
if ((${#need[@]})); then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
OVELUNE_BIN=$BIN exec python3 bench/lan/bench.py "${1:-3}"
