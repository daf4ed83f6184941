#!/usr/bin/env bash
# Rend les PNG et l'ICO du client à partir de client/public/favicon.svg.
# Relançable à volonté : chaque sortie est réécrite à l'identique.
# Outils : rsvg-convert (paquet librsvg2-bin) et convert (paquet imagemagick).
# Les fichiers produits sont versionnés ; la compilation ne lance pas ce script.
set -euo pipefail
cd "$(dirname "$0")/../../client/public"

for tool in rsvg-convert convert identify; do
  command -v "$tool" >/dev/null || { echo "Outil manquant : $tool (apt-get install librsvg2-bin imagemagick)" >&2; exit 1; }
done

src=favicon.svg
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

render() { # taille fichier
  rsvg-convert -w "$1" -h "$1" -f png "$src" -o "$tmp/out.png"
  mv "$tmp/out.png" "$2"
}

mkdir -p medias/logos
cp "$src" medias/logos/favicon.svg

render 16 favicon-16x16.png
render 32 favicon-32x32.png
render 192 icon-192.png
render 256 icon-256.png
render 512 icon-512.png
render 512 medias/logos/logo-ovelune-512.png

# favicon.ico : images de 16, 32 et 48 px.
render 48 "$tmp/48.png"
convert favicon-16x16.png favicon-32x32.png "$tmp/48.png" -strip "$tmp/favicon.ico"
mv "$tmp/favicon.ico" favicon.ico

identify favicon-16x16.png favicon-32x32.png icon-192.png icon-256.png icon-512.png \
  medias/logos/logo-ovelune-512.png favicon.ico
