#!/usr/bin/env bash
# Runs build-windows/ovelune.exe under Wine as the Linux binary is run by the tests: the Windows
# variables the host reads (USERPROFILE, LOCALAPPDATA) are taken from this environment, with their
# paths turned into Windows ones; an unset or empty one is unset for the program too (Wine would
# otherwise put its own in their place). Standard streams pass through untouched.
# OVELUNE_WINDOWS_EXE names another executable (the installed one, say).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${OVELUNE_WINDOWS_BUILD_DIR:-$here/build-windows}"
exe="${OVELUNE_WINDOWS_EXE:-$build/ovelune.exe}"
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine reads command lines in the locale's encoding: accented paths need a UTF-8 one.
export LC_ALL=C.UTF-8

windows_path() {
  case "$1" in
    /*) printf 'Z:%s' "${1//\//\\}" ;;
    *) printf '%s' "$1" ;;
  esac
}

# Each variable is set by cmd before the program starts: one argument "set", one "NAME=value&&" (Wine
# quotes an argument only when it holds a space, so the value must hold none, nor cmd's own signs).
command=(cmd /d /c)
for name in USERPROFILE LOCALAPPDATA; do
  value="${!name:-}"
  [ -n "$value" ] && value="$(windows_path "$value")"
  case "$value" in
    *[[:space:]\"\&\|\<\>\^%]*) echo "wine-ovelune.sh : $name ne doit contenir ni espace ni & | < > ^ % \" : $value" >&2; exit 2 ;;
  esac
  command+=(set "$name=$value&&")
done
exec wine "${command[@]}" "$(windows_path "$exe")" "$@"
