#!/usr/bin/env bash
# Load run of the LAN server on loopback, beside nginx-light (keepalive_timeout 0) serving the same bytes.
# Usage: bench/lan/run.sh [seconds per run, default 5]. Needs build/ovelune (make build).
set -euo pipefail
cd "$(dirname "$0")/../.."
DURATION=${1:-5}
BIN=${OVELUNE_BIN:-build/ovelune}
[ -x "$BIN" ] || { echo "Construisez d'abord l'hôte : make build" >&2; exit 1; }

need=()
command -v wrk >/dev/null || need+=(wrk)
[ -x /usr/sbin/nginx ] || need+=(nginx-light)
if ((${#need[@]})); then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
host_pid=""; nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
PORT=$(free_port)
NGINX_PORT=$(free_port)

# The host, driven through its console on a FIFO that stays open for the whole run.
mkfifo "$work/in"
LOCALAPPDATA="$work/appdata" "$BIN" --console <"$work/in" >"$work/out" 2>/dev/null &
host_pid=$!
exec 3>"$work/in"
snapshot='{"structure":{"nomOrganisme":"Banc"},"comptes":[{"id":"c1","identifiant":"banc","role":"gestionnaire","actif":true,"sel_hex":"00","pin_hash_hex":"pin"}],"tables":{"consultations":[]}}'
python3 -c 'import json,sys; print(json.dumps({"commande":"demarrer_serveur_wifi","arguments":{"port":int(sys.argv[1]),"snapshotJson":sys.argv[2]}}))' "$PORT" "$snapshot" >&3
for _ in $(seq 100); do grep -q resultat "$work/out" 2>/dev/null && break; sleep 0.05; done
PORT=$(python3 -c 'import json,sys; print(json.loads(json.loads(open(sys.argv[1]).readline())["resultat"])["port"])' "$work/out")
base="http://127.0.0.1:$PORT"

script_path=$(curl -s "$base/" | grep -o '/assets/index-[^"]*\.js' | head -1)
token=$(curl -s -X POST -d '{"identifiant":"banc","pin_hash_hex":"pin"}' "$base/api/wifi/login" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')

# nginx serves the very same bytes with the same types.
mkdir -p "$work/www/api/wifi" "$work/www/assets" "$work/nginx"
chmod 755 "$work"  # nginx's workers run as an unprivileged user
curl -s "$base/api/wifi/info" >"$work/www/api/wifi/info"
curl -s "$base$script_path" >"$work/www$script_path"
mutate_reply='{"ok":true,"record":{"id":"r","version_enregistrement":1},"revision":2}'
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $work/www;
    location = /api/wifi/info { default_type "application/json; charset=utf-8"; add_header Cache-Control no-store; }
    location /assets/ { default_type "application/javascript; charset=utf-8"; types {} add_header Cache-Control no-store; }
    location = /api/wifi/mutate { default_type "application/json; charset=utf-8"; return 200 '$mutate_reply'; }
  }
}
CONF
/usr/sbin/nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
sleep 0.3

cat >"$work/upsert.lua" <<'LUA'
local n, done = 0, 0
local token = os.getenv("BENCH_TOKEN")
request = function()
  n = n + 1
  local body = string.format('{"type":"upsert","table":"consultations","op_uuid":"op-%d-%d","record":{"id":"r%d","motif":"banc"}}', os.time(), n, n)
  return wrk.format("POST", "/api/wifi/mutate", {["authorization"] = "Bearer " .. token, ["content-type"] = "application/json"}, body)
end
response = function(status)
  done = done + 1
  if status ~= 200 then io.stderr:write("statut " .. status .. "\n") end
  if done == 10000 then
    local f = io.open(os.getenv("BENCH_DONE"), "w"); f:write("fini"); f:close()
  end
end
LUA

rate() {  # url [lua script] [duration]
  local out
  out=$(BENCH_TOKEN=$token wrk -t1 -c16 -d"${3:-$DURATION}s" ${2:+-s "$2"} "$1" 2>&1)
  if echo "$out" | grep -q 'Non-2xx'; then echo "$out" | grep 'Non-2xx' >&2; fi
  echo "$out" | awk '/Requests\/sec/ {print $2}'
}

# Time to complete 10 000 upserts (wrk itself always runs for its whole duration).
upserts() {  # url
  local marker="$work/done.$RANDOM" start end
  start=$(date +%s.%N)
  BENCH_TOKEN=$token BENCH_DONE=$marker wrk -t1 -c16 -d120s -s "$work/upsert.lua" "$1" >/dev/null 2>&1 &
  local wrk_pid=$!
  while [ ! -e "$marker" ] && kill -0 "$wrk_pid" 2>/dev/null; do sleep 0.02; done
  end=$(date +%s.%N)
  kill "$wrk_pid" 2>/dev/null || true
  wait "$wrk_pid" 2>/dev/null || true
  [ -e "$marker" ] || { echo 0; return; }
  python3 -c "print(10000/($end-$start))"
}

printf '%-28s %12s %12s %8s\n' "Mesure" "ovelune r/s" "nginx r/s" "ratio"
row() {
  local ours=$1 theirs=$2
  # Time to complete 10 000 upserts (wrk itself always runs for its whole duration).
upserts() {  # url
  local marker="$work/done.$RANDOM" start end
  start=$(date +%s.%N)
  BENCH_TOKEN=$token BENCH_DONE=$marker wrk -t1 -c16 -d120s -s "$work/upsert.lua" "$1" >/dev/null 2>&1 &
  local wrk_pid=$!
  while [ ! -e "$marker" ] && kill -0 "$wrk_pid" 2>/dev/null; do sleep 0.02; done
  end=$(date +%s.%N)
  kill "$wrk_pid" 2>/dev/null || true
  wait "$wrk_pid" 2>/dev/null || true
  [ -e "$marker" ] || { echo 0; return; }
  python3 -c "print(10000/($end-$start))"
}

printf '%-28s %12.0f %12.0f %8.2f\n' "$3" "$ours" "$theirs" "$(python3 -c "print($ours/$theirs)")"
}
row "$(rate "$base/api/wifi/info")" "$(rate "http://127.0.0.1:$NGINX_PORT/api/wifi/info")" "GET /api/wifi/info"
row "$(rate "$base$script_path")" "$(rate "http://127.0.0.1:$NGINX_PORT$script_path")" "GET $(basename "$script_path")"
row "$(upserts "$base/api/wifi/mutate")" "$(upserts "http://127.0.0.1:$NGINX_PORT/api/wifi/mutate")" "10 000 upserts"
size=$(stat -c %s "$work/www$script_path")
echo "Script : $size octets. Chaque upsert écrit le fichier d'état (fsync) ; nginx renvoie une réponse fixe."
