#!/usr/bin/env bash
# Installs the Debian packages and npm dependencies that the build and the tests need,
# skipping whatever is already present so that a second run costs a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev
  googletest libgtest-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils procps webkit2gtk-driver bubblewrap xdg-dbus-proxy
  chromium poppler-utils zbar-tools librsvg2-bin imagemagick python3-icalendar libreoffice-calc-nogui
  dbus-daemon xdotool
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev zlib1g-dev binutils-mingw-w64-x86-64 wine wine64 wixl msitools file
  dpkg-dev lintian desktop-file-utils appstream
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # A package may be absent while its command comes from elsewhere (node from NodeSource, say).
    case "$p" in
      nodejs) command -v node >/dev/null && continue ;;
      npm) command -v npm >/dev/null && continue ;;
    esac
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installation des paquets manquants : ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Windows build restores the WebView2 SDK from NuGet with the .NET SDK's client.
command -v dotnet >/dev/null || echo "Attention : dotnet (SDK .NET) est introuvable ; make windows en a besoin." >&2

# npm ci only when the lock file changed since the last install.
stamp=client/node_modules/.install-stamp
if [ ! -f "$stamp" ] || [ client/package-lock.json -nt "$stamp" ]; then
  (cd client && npm ci --no-audit --no-fund)
  touch "$stamp"
fi
if [ -f tests/e2e/package-lock.json ]; then
  stamp=tests/e2e/node_modules/.install-stamp
  if [ ! -f "$stamp" ] || [ tests/e2e/package-lock.json -nt "$stamp" ]; then
    (cd tests/e2e && npm ci --no-audit --no-fund)
    touch "$stamp"
  fi
fi
