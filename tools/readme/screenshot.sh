#!/usr/bin/env bash
# Takes the README's screenshot of the real window under a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-docs/screenshot.png}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
xvfb-run -a -s "-screen 0 1200x800x24" bash -c "
  XDG_DATA_HOME=$data build/ovelune & app=\$!
  sleep \${OVELUNE_SCREENSHOT_DELAY:-6}
  import -window root '$out'
  kill \$app"
echo "$out"
