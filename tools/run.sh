#!/usr/bin/env bash
# Opens the application; without a display, says so and shows how to run it under a virtual one.
set -euo pipefail
bin=${1:-build/ovelune}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
Aucun affichage graphique (ni DISPLAY ni WAYLAND_DISPLAY) : la fenêtre ne peut pas s'ouvrir ici.
Pour la lancer sur un affichage virtuel :
  xvfb-run -a -s "-screen 0 1280x900x24" $bin
Pour piloter l'hôte sans fenêtre :
  $bin --console
MSG
  exit 1
fi
exec "$bin"
