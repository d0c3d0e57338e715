#!/usr/bin/env bash
# Installs what the build and the tests need, with apt-get, when it is missing.
set -euo pipefail
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 xvfb x11-utils x11-apps
  clang-14 libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev liblz4-dev zlib1g-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
