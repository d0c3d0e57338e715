#!/usr/bin/env bash
# Installs what the build and the tests need, with apt-get, when it is missing: among it
# MinGW-w64 for 32-bit and 64-bit Windows and Wine with its 32-bit half (wine32 of the
# i386 architecture), which the shipped 32-bit ServicePack.exe needs.
set -euo pipefail
packages=(cmake ninja-build g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64 wine32:i386 xvfb x11-utils x11-apps osslsigncode openssl
  clang-14 lld-14 libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev liblz4-dev zlib1g-dev
  libexpat1-dev python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The MinGW compilers of Debian are built to call GNU ld; with -fuse-ld=lld they call
# <their ld>.lld when it exists. LLD drops the unused functions of the static run-time
# library (GNU ld keeps every one whose unwind table the .eh_frame section refers to).
for triplet in i686-w64-mingw32 x86_64-w64-mingw32; do
  if [ "$(readlink "/usr/bin/$triplet-ld.lld")" != /usr/bin/ld.lld-14 ]; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo ln -sf /usr/bin/ld.lld-14 "/usr/bin/$triplet-ld.lld"
  fi
done
