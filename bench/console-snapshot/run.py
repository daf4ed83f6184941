#!/usr/bin/env python3
"""maj_snapshot_wifi through `ovelune --console` against a bare program that reads the same line
and parses it and its snapshot with nlohmann, nothing else. A 3 MB snapshot (5 tables of 1 000
records); two versions alternate so that every line is parsed and applied in full.
Usage: python3 bench/console-snapshot/run.py [lines per pair, default 5]. OVELUNE_REF_BIN adds
another build (an earlier commit, say) measured beside it."""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LINES = int(sys.argv[1]) if len(sys.argv) > 1 else 5
PAIRS = int(os.environ.get("BENCH_PAIRS", "7"))


def snapshot(version):
    tables = {}
    for m in ("consultations", "examens", "vaccins", "valise", "budget"):
        tables[m] = [
            {
                "id": f"{m}-{i}",
                "version_enregistrement": version,
                "op_uuid": f"op-{m}-{i}-{version}",
                "cree_le": "2026-01-02T10:00:00.000Z",
                "modifie_le": "2026-03-04T11:22:33.444Z",
                "est_exemple": False,
                "est_formation": False,
                "date": "12/03/2026",
                "motif": "Consultation prénatale du troisième trimestre, tension et poids",
                "notes": "Tout va bien ; prochain rendez-vous dans quatre semaines. « Repos » conseillé.",
                "montant": 15000 + i,
                "statut": "fait",
                "lieu": "Centre de santé du quartier, salle 2",
            }
            for i in range(1000)
        ]
    return {
        "app_nom": "MAVEKO Ovelune Pro",
        "structure": {"nomOrganisme": "Banc"},
        "comptes": [{"id": "c1", "identifiant": "banc", "role": "gestionnaire", "actif": True}],
        "invitations": [],
        "tables": tables,
        "tombstones": [],
    }


def line(version):
    text = json.dumps(snapshot(version), ensure_ascii=False)
    return (json.dumps({"commande": "maj_snapshot_wifi", "arguments": {"snapshotJson": text}}, ensure_ascii=False) + "\n").encode()


class Process:
    def __init__(self, command, label, work):
        self.label = label
        env = dict(os.environ, LOCALAPPDATA=work, DISPLAY="", WAYLAND_DISPLAY="")
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)

    def time_line(self, data):
        start = time.perf_counter()
        self.proc.stdin.write(data)
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        elapsed = (time.perf_counter() - start) * 1000
        if b'"ok":true' not in answer.replace(b" ", b""):
            raise RuntimeError(f"{self.label}: {answer[:200]!r}")
        return elapsed

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def main():
    binary = os.environ.get("OVELUNE_BIN", os.path.join(ROOT, "build/ovelune"))
    ref = os.environ.get("OVELUNE_REF_BIN")
    lines = [line(1), line(2)]
    with tempfile.TemporaryDirectory(prefix="banc-console-") as work:
        bare = os.path.join(work, "bare_parse")
        subprocess.run(["c++", "-O2", "-std=c++20", "-o", bare, os.path.join(HERE, "bare_parse.cpp")], check=True)
        targets = [Process([binary, "--console"], "ovelune", work)]
        if ref:
            targets.append(Process([ref, "--console"], "référence", work))
        reference = Process([bare], "nlohmann nu", work)
        times = {p.label: [] for p in targets + [reference]}
        try:
            for p in targets + [reference]:  # warm-up
                p.time_line(lines[0])
            n = 0
            for _ in range(PAIRS):
                for p in targets + [reference]:
                    for _ in range(LINES):
                        n += 1
                        times[p.label].append(p.time_line(lines[n % 2]))
        finally:
            for p in targets + [reference]:
                p.close()
    size = len(lines[0]) / 1e6
    print(f"maj_snapshot_wifi par la console, ligne de {size:.1f} Mo, {PAIRS} paires de {LINES} lignes alternées")
    print(f"  {'nlohmann nu (ligne + snapshot)':<34} médiane {statistics.median(times[reference.label]):8.1f} ms")
    for p in targets:
        ours = times[p.label]
        ratios = []
        for i in range(PAIRS):
            a = statistics.median(ours[i * LINES:(i + 1) * LINES])
            b = statistics.median(times[reference.label][i * LINES:(i + 1) * LINES])
            ratios.append(a / b)
        print(
            f"  {p.label:<34} médiane {statistics.median(ours):8.1f} ms   ratio / nu min/méd/max "
            f"{min(ratios):.2f} / {statistics.median(ratios):.2f} / {max(ratios):.2f}   (objectif ≤ 1,5)"
        )


if __name__ == "__main__":
    main()
