#!/usr/bin/env python3
"""LAN server figures against references run in the same run, interleaved.

Small requests: GET /api/wifi/info and the script against nginx-light serving the same bytes with
a connection per request (requests/s, p99, CPU per request). Durable mutations: one client's median
against a bare write-fsync-rename-fsync of the same state file, 16 clients' upserts/s, and the
host's CPU per upsert and memory over rounds, the queue pulled (and confirmed, where the build
keeps changes until confirmed) between rounds; then the same rounds with 1 000 changes pending.
OVELUNE_REF_BIN names another build measured beside it (an earlier commit, say).
"""
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DURATION = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0
PAIRS = int(os.environ.get("BENCH_PAIRS", "5"))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "5"))
UPSERTS = int(os.environ.get("BENCH_UPSERTS", "10000"))
# 1: every round writes new records (the tables grow), else the same ten thousand again.
NEW_IDS = os.environ.get("BENCH_NEW_IDS") == "1"
ONLY = os.environ.get("BENCH_ONLY", "small,mutate").split(",")
# Changes left pending (accepted, not yet taken by the principal device) in the second set of rounds.
PENDING = int(os.environ.get("BENCH_PENDING", "1000"))
CLK_TCK = os.sysconf("SC_CLK_TCK")

SNAPSHOT = {
    "structure": {"nomOrganisme": "Banc"},
    "comptes": [
        {"id": "c1", "identifiant": "banc", "role": "gestionnaire", "actif": True, "sel_hex": "00", "pin_hash_hex": "pin"}
    ],
    "tables": {"consultations": []},
}


def free_port():
    import socket

    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except FileNotFoundError:
            pass
    return total / CLK_TCK


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class Host:
    """The host driven through its console, LAN server started on loopback."""

    def __init__(self, binary, label, work):
        self.label = label
        self.appdata = tempfile.mkdtemp(dir=work, prefix="appdata-")
        env = dict(os.environ, LOCALAPPDATA=self.appdata, DISPLAY="", WAYLAND_DISPLAY="")
        self.proc = subprocess.Popen(
            [binary, "--console"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env
        )
        status = json.loads(self.call("demarrer_serveur_wifi", {"port": free_port(), "snapshotJson": json.dumps(SNAPSHOT)}))
        self.base = f"http://127.0.0.1:{status['port']}"
        login = self.http("POST", "/api/wifi/login", {"identifiant": "banc", "pin_hash_hex": "pin"})
        self.token = login["token"]
        page = urllib.request.urlopen(self.base + "/").read().decode()
        self.script = re.search(r"/assets/index-[^\"]*\.js", page).group(0)
        self.pids = [self.proc.pid]

    def call(self, commande, arguments=None):
        line = json.dumps({"commande": commande, "arguments": arguments or {}}) + "\n"
        self.proc.stdin.write(line.encode())
        self.proc.stdin.flush()
        answer = json.loads(self.proc.stdout.readline())
        if not answer["ok"]:
            raise RuntimeError(answer["erreur"])
        return answer["resultat"]

    def http(self, method, path, body=None, token=None):
        data = json.dumps(body).encode() if body is not None else None
        headers = {"authorization": "Bearer " + token} if token else {}
        request = urllib.request.Request(self.base + path, data=data, method=method, headers=headers)
        with urllib.request.urlopen(request) as reply:
            return json.loads(reply.read())

    def revision(self):
        return json.loads(self.call("etat_serveur_wifi"))["revision"]

    def drain(self):
        """Pulls the queue, and confirms it where the build keeps changes until they are confirmed."""
        mutations = json.loads(self.call("tirer_mutations_wifi"))["mutations"]
        if "mutations_en_attente" not in json.loads(self.call("etat_serveur_wifi")):
            return
        ops = [m["op_uuid"] for m in mutations]
        for i in range(0, len(ops), 10000):
            self.call("confirmer_mutations_wifi", {"opUuids": ops[i : i + 10000]})

    def queue_pending(self, count, prefix):
        """`count` accepted changes that the principal device has not taken yet."""
        for n in range(count):
            op = (prefix + "-" + str(n))[::-1].ljust(36, "0")
            self.http("POST", "/api/wifi/mutate", {"type": "upsert", "table": "consultations", "op_uuid": op,
                                                  "record": {"id": f"p{n}", "motif": "en attente"}}, self.token)

    def state_file(self):
        for folder, _, files in os.walk(self.appdata):
            if "wifi_state.json" in files:
                return os.path.join(folder, "wifi_state.json")
        return None

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


class Nginx:
    def __init__(self, host, work):
        self.port = free_port()
        root = os.path.join(work, "www")
        os.makedirs(os.path.join(root, "api/wifi"), exist_ok=True)
        os.makedirs(os.path.join(root, "assets"), exist_ok=True)
        urllib.request.urlretrieve(host.base + "/api/wifi/info", os.path.join(root, "api/wifi/info"))
        urllib.request.urlretrieve(host.base + host.script, root + host.script)
        self.script = host.script
        conf_dir = os.path.join(work, "nginx")
        os.makedirs(conf_dir, exist_ok=True)
        os.chmod(work, 0o755)  # nginx's worker runs as an unprivileged user
        conf = os.path.join(conf_dir, "nginx.conf")
        with open(conf, "w") as f:
            f.write(
                f"""worker_processes 1;
daemon off;
pid {conf_dir}/nginx.pid;
error_log {conf_dir}/error.log;
events {{ worker_connections 1024; }}
http {{
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path {conf_dir};
  server {{
    listen 127.0.0.1:{self.port};
    root {root};
    location = /api/wifi/info {{ default_type "application/json; charset=utf-8"; add_header Cache-Control no-store; }}
    location /assets/ {{ default_type "application/javascript; charset=utf-8"; types {{}} add_header Cache-Control no-store; }}
  }}
}}
"""
            )
        self.proc = subprocess.Popen(["/usr/sbin/nginx", "-c", conf, "-p", conf_dir], stderr=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{self.port}"
        for _ in range(100):
            try:
                urllib.request.urlopen(self.base + "/api/wifi/info").read()
                break
            except OSError:
                time.sleep(0.05)
        children = subprocess.run(["pgrep", "-P", str(self.proc.pid)], capture_output=True, text=True).stdout.split()
        self.pids = [self.proc.pid] + [int(p) for p in children]

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


UNITS = {"us": 1e-3, "ms": 1.0, "s": 1e3}


def wrk(url, connections, duration, script=None, env=None, threads=1):
    """requests/s, p50 and p99 in ms, total requests."""
    command = ["wrk", f"-t{threads}", f"-c{connections}", f"-d{max(1, round(duration))}s", "--latency"]
    if script:
        command += ["-s", script]
    out = subprocess.run(command + [url], capture_output=True, text=True, env=dict(os.environ, **(env or {}))).stdout
    if "Non-2xx" in out:
        print("  réponses non 2xx : " + re.search(r"Non-2xx.*", out).group(0), file=sys.stderr)
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    total = int(re.search(r"(\d+) requests in", out).group(1))

    def pct(p):
        m = re.search(rf"^\s+{p}%\s+([\d.]+)(us|ms|s)", out, re.M)
        return float(m.group(1)) * UNITS[m.group(2)]

    return rate, pct(50), pct(99), total


def spread(values):
    return f"{min(values):.2f} / {statistics.median(values):.2f} / {max(values):.2f}"


def row(name, ours, reference, unit, note=""):
    ratios = [a / b for a, b in zip(ours, reference)]
    print(f"  {name:<34} {statistics.median(ours):>10.3f} {statistics.median(reference):>10.3f} {unit:<6} ratio min/méd/max {spread(ratios)} {note}")


def in_turn(sides, pair):
    """The sides of a pair in the order they run: the second run of a pair meets the first's closed
    connections still waiting out their time, so each side goes first in every other pair."""
    return sides if pair % 2 == 0 else sides[::-1]


def tcp_segments_sent():
    """TCP segments sent by the whole machine: on loopback, both ends of every connection."""
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Tcp:")]
    return int(rows[1][rows[0].index("OutSegs")])


def small_requests(targets, nginx):
    print(f"\nPetites requêtes, 16 connexions sur 2 fils wrk, une connexion par requête, {PAIRS} paires de {DURATION:.0f} s, alternées (ordre inversé une paire sur deux)")
    for label, path in (("GET /api/wifi/info", "/api/wifi/info"), ("GET script 512 Ko", None)):
        results = {t.label: {"rate": [], "p99": [], "cpu": [], "segments": []} for t in targets + [nginx]}
        for i in range(PAIRS):
            for t in in_turn(targets + [nginx], i):
                url = t.base + (path or t.script)
                before, segments_before = cpu_seconds(t.pids), tcp_segments_sent()
                # wrk's own default of two threads: with one, wrk alone fills a core and measures
                # itself (both servers then tie within noise); with two, generator and server share
                # the cores, and what the server costs shows in the rate.
                rate, _, p99, total = wrk(url, 16, DURATION, threads=2)
                cpu_us = (cpu_seconds(t.pids) - before) / total * 1e6
                results[t.label]["segments"].append((tcp_segments_sent() - segments_before) / total)
                results[t.label]["rate"].append(rate)
                results[t.label]["p99"].append(p99)
                results[t.label]["cpu"].append(cpu_us)
        print(f"  {label}  (colonnes : hôte, nginx ; ratio hôte/nginx)")
        for t in targets:
            r, n = results[t.label], results[nginx.label]
            row(f"{t.label} req/s", r["rate"], n["rate"], "r/s", "(≥ 1 : plus rapide)")
            row(f"{t.label} p99", r["p99"], n["p99"], "ms", "(≤ 1 : mieux)")
            row(f"{t.label} CPU par requête", r["cpu"], n["cpu"], "µs", "(≤ 1 : mieux)")
            row(f"{t.label} segments TCP par requête", r["segments"], n["segments"], "", "(les deux sens)")


UPSERT_LUA = r"""
local n = 0
local token = os.getenv("BENCH_TOKEN")
local prefix = os.getenv("BENCH_PREFIX")
local ids = os.getenv("BENCH_IDS")
request = function()
  n = n + 1
  -- 36 characters that differ from their first ones on, as the devices' random UUIDs: the state
  -- file keeps its size once a thousand are in, and the check for an operation already applied
  -- compares them as it would compare UUIDs.
  local op = string.reverse(prefix .. "-" .. n)
  op = op .. string.rep("0", 36 - #op)
  local body = string.format('{"type":"upsert","table":"consultations","op_uuid":"%s","record":{"id":"%s%d","motif":"banc"}}', op, ids, n % 10000)
  return wrk.format("POST", "/api/wifi/mutate", {["authorization"] = "Bearer " .. token, ["content-type"] = "application/json"}, body)
end
"""


def upsert_run(t, lua, connections, seconds, prefix, ids="r"):
    env = {"BENCH_TOKEN": t.token, "BENCH_PREFIX": prefix, "BENCH_IDS": ids}
    return wrk(t.base + "/api/wifi/mutate", connections, seconds, lua, env)


def mutations(targets, work):
    lua = os.path.join(work, "upsert.lua")
    with open(lua, "w") as f:
        f.write(UPSERT_LUA)
    bare = os.path.join(work, "durable_replace")
    subprocess.run(["cc", "-O2", "-o", bare, os.path.join(HERE, "durable_replace.c")], check=True)
    # The labels stay out of the operation identifiers: an accent would send them through the JSON
    # writer's slow path, one at a time, and make the targets' files differ in size.
    tag = {t.label: f"h{i}" for i, t in enumerate(targets)}
    # A state file of the size the host writes in use: a thousand operation identifiers.
    for t in targets:
        upsert_run(t, lua, 4, 1, f"{tag[t.label]}-prep")
        t.drain()

    print(f"\nMutations durables : un client, médiane par requête ; référence : remplacement durable nu du même fichier ({PAIRS} paires alternées)")
    one = {t.label: [] for t in targets}
    bare_ms = {t.label: [] for t in targets}
    for i in range(PAIRS):
        for t in in_turn(targets, i):
            _, p50, _, _ = upsert_run(t, lua, 1, DURATION, f"{tag[t.label]}-one{i}")
            t.drain()
            one[t.label].append(p50)
            path = t.state_file()
            out = subprocess.run([bare, path, "300"], capture_output=True, text=True, check=True).stdout
            bare_ms[t.label].append(float(out))
    for t in targets:
        size = os.path.getsize(t.state_file())
        row(f"{t.label} un client (fichier {size} o)", one[t.label], bare_ms[t.label], "ms", "(objectif ≤ 1,2)")
    if len(targets) > 1:
        row(f"{targets[0].label} / {targets[1].label} un client", one[targets[0].label], one[targets[1].label], "ms", "(≤ 1 : mieux)")

    for pending in (0, PENDING):
        sixteen_clients(targets, lua, tag, pending)


def sixteen_clients(targets, lua, tag, pending):
    what = f", {pending} modifications en attente" if pending else ""
    print(f"\nMutations durables : 16 clients, {ROUNDS} tours de {UPSERTS} upserts{what}, file tirée entre les tours (tours alternés entre les cibles)")
    rates = {t.label: [] for t in targets}
    cpu = {t.label: [] for t in targets}
    rss = {t.label: [] for t in targets}
    for r in range(ROUNDS):
        for t in in_turn(targets, r):
            if pending:
                t.queue_pending(pending, f"{tag[t.label]}-w{pending}-{r}")
            rev0, cpu0, start = t.revision(), cpu_seconds(t.pids), time.monotonic()
            # wrk runs for a fixed time: run it until the round's count is reached.
            done = 0
            while done < UPSERTS:
                prefix = f"{tag[t.label]}-p{pending}-r{r}-{done}"
                upsert_run(t, lua, 16, 1, prefix, prefix + "-" if NEW_IDS else "r")
                done = t.revision() - rev0
            elapsed = time.monotonic() - start
            cpu[t.label].append((cpu_seconds(t.pids) - cpu0) / done * 1e6)
            rates[t.label].append(done / elapsed)
            t.drain()
            rss[t.label].append(rss_mb(t.proc.pid))
    for t in targets:
        print(f"  {t.label:<10} upserts/s par tour : " + " ".join(f"{x:.0f}" for x in rates[t.label]) + f"  (médiane {statistics.median(rates[t.label]):.0f})")
        print(f"  {t.label:<10} CPU par upsert (µs) : " + " ".join(f"{x:.0f}" for x in cpu[t.label]))
        print(f"  {t.label:<10} mémoire après tirage (Mo) : " + " ".join(f"{x:.1f}" for x in rss[t.label]))
    if len(targets) > 1:
        row(f"{targets[0].label} / {targets[1].label} upserts/s", rates[targets[0].label], rates[targets[1].label], "u/s", "(≥ 1 : plus rapide)")


def main():
    binary = os.environ.get("OVELUNE_BIN", os.path.join(ROOT, "build/ovelune"))
    ref = os.environ.get("OVELUNE_REF_BIN")
    with tempfile.TemporaryDirectory(prefix="banc-lan-") as work:
        targets = [Host(binary, "ovelune", work)]
        if ref:
            targets.append(Host(ref, "référence", work))
        nginx = None
        try:
            if "small" in ONLY:
                nginx = Nginx(targets[0], work)
                nginx.label = "nginx"
                small_requests(targets, nginx)
            if "mutate" in ONLY:
                mutations(targets, work)
        finally:
            if nginx:
                nginx.close()
            for t in targets:
                t.close()


if __name__ == "__main__":
    main()
