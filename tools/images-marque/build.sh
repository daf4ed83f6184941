#!/usr/bin/env bash
# Rend logo.svg, signature.svg et cachet.svg en PNG et écrit client/lib/images-marque.ts
# (URL data: en base64, embarquées par le client hors ligne). Relançable : sortie identique.
# Outils : rsvg-convert (paquet librsvg2-bin), pngquant (palette, divise la taille par ~3).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../client/lib/images-marque.ts"

for tool in rsvg-convert pngquant base64; do
  command -v "$tool" >/dev/null || { echo "Outil manquant : $tool (apt-get install librsvg2-bin pngquant)" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

png() { # nom.svg -> chemin du PNG optimisé
  rsvg-convert -f png "$here/$1.svg" -o "$tmp/$1-brut.png"
  pngquant --quality=70-100 --speed 1 --strip --force --output "$tmp/$1.png" "$tmp/$1-brut.png"
  echo "$tmp/$1.png"
}

constante() { # commentaire NOM nom-svg
  local f
  f=$(png "$3")
  printf '// %s\nexport const %s =\n  "data:image/png;base64,%s";\n' "$1" "$2" "$(base64 -w0 "$f")"
  echo "$2 : $(wc -c <"$f") octets" >&2
}

{
  printf '// Généré par tools/images-marque/build.sh à partir des SVG voisins : ne pas modifier à la main.\n\n'
  constante "Logo du fabricant MAVEKO (marque et nom, bleu #1D3F91, fond transparent, 320×96)." \
    LOGO_MAKER_PNG logo
  printf '\n'
  constante "Signature manuscrite du responsable, encre bleu foncé, fond transparent (300×110)." \
    SIGNATURE_PNG signature
  printf '\n'
  constante "Cachet rond MAVEKO, encre bleu-violet translucide, fond transparent (220×220)." \
    CACHET_PNG cachet
} >"$tmp/images-marque.ts"
mv "$tmp/images-marque.ts" "$out"
echo "Écrit : $out" >&2
