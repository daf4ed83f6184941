#!/usr/bin/env bash
# The Windows suites under Wine, after `make windows`: the host's GoogleTest suites cross-built, the
# console and LAN tests of the Linux binary run against the Windows one, and the Windows-only checks
# (executable, standard streams, missing WebView2 runtime, installer).
# Usage: tools/windows-tests.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build-windows}" && pwd)"

# A prefix of the build's own, made once; one wineserver kept for the whole run, so that each test
# does not pay Wine's start, with its output away from ctest's pipes.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Préfixe Wine : $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  # Its server lingers a few seconds: wait for it, so that the persistent one below is the only one.
  wineserver -w >/dev/null 2>&1 || true
fi
# wineserver puts itself in the background once it listens: started in the foreground, no test can race
# it and start a second server of its own for the same prefix.
wineserver -p >/dev/null 2>&1 </dev/null || true
# The prefix's services start with the first Windows program and inherit its output: started here, away from
# ctest's pipes, or ctest waits on them after the test has ended.
wineboot >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

export OVELUNE_WINDOWS=1 OVELUNE_WINDOWS_BUILD_DIR="$build" OVELUNE_BIN="$PWD/tools/wine-ovelune.sh"
node --test --test-concurrency=1 tests/e2e/console.test.mjs tests/e2e/lan.test.mjs tests/e2e/lan-hostile.test.mjs \
  tests/windows/
