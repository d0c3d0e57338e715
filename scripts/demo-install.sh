#!/usr/bin/env bash
# Makes the demo installation of Stelvane 4.0 in a Wine prefix, for the service pack
# to update:
#   C:\Program Files\Stelvane\Stelvane.exe   the old version, 4.0
#   C:\Program Files\Stelvane\Stelvane.chm   its help file
# Running it again changes nothing, or puts the old version back after an update.
#
#   scripts/demo-install.sh [PREFIX [OLD_STELVANE_EXE]]
#
# PREFIX defaults to $WINEPREFIX, else build/demo-prefix (made when missing);
# OLD_STELVANE_EXE to build/windows/payload/Stelvane-4.0.exe of the Windows build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-${WINEPREFIX:-$root/build/demo-prefix}}
old=${2:-$root/build/windows/payload/Stelvane-4.0.exe}

if [ ! -f "$old" ]; then
  echo "demo-install: $old is missing (cmake --build --preset windows makes it)" >&2
  exit 1
fi
if [ ! -d "$prefix/drive_c" ]; then
  WINEPREFIX=$prefix "$root/cmake/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
fi
if [ ! -d "$prefix/drive_c" ]; then
  echo "demo-install: $prefix is not a Wine prefix" >&2
  exit 1
fi

folder="$prefix/drive_c/Program Files/Stelvane"
mkdir -p "$folder"

# Writes stdin to TARGET under a temporary name and renames it, so that a file is
# never left half-written; an unchanged file is left alone.
install_file() {  # install_file TARGET < CONTENTS
  cat >"$1.part"
  if cmp -s "$1.part" "$1"; then rm -f "$1.part"; else mv -f "$1.part" "$1"; fi
}
install_file "$folder/Stelvane.exe" <"$old"
printf 'Stelvane 4.0 Help\r\n' | install_file "$folder/Stelvane.chm"

echo "Demo installation: C:\\Program Files\\Stelvane\\Stelvane.exe (Stelvane 4.0) in $prefix"
