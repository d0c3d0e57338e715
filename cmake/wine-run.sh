#!/bin/sh
# Runs a Windows program under Wine in the project's own prefix (never ~/.wine).
# The prefix is made on first use (wineboot -i): a program started in a prefix that
# is still being created fails. WINEPREFIX may be set by the caller.
# A prefix made before 32-bit Wine was installed lacks its 32-bit half (an empty
# syswow64), and then every program fails to load kernel32.dll: such a prefix of ours
# is made again.
#
# The program's output (standard output and error together) reaches ours through a
# file of its own, streamed until the program ends. Wine hands the standard error of a
# program to every process that it starts on the program's behalf and that outlives it:
# the wineserver, services.exe and its kin, and explorer.exe, which owns the desktop
# from the first window until a second after the last. Given our output directly, they
# would keep it open, and whoever reads it (ctest, ninja) would wait for them too.
#
# Wine runs without address-space randomisation (setarch -R), which every process that
# Wine starts from it inherits. Wine's 64-bit loader is linked at 0x7d000000 and comes
# without a preloader that would reserve Windows' fixed addresses first, and the kernel
# puts a 64-bit program's heap anywhere within 1 GiB above the program. Where the heap
# covers 0x7ffe0000, the fixed address of the shared user data, the process ends before
# it has started ("wine: failed to map the shared user data: c0000018"), about one
# 64-bit start in a few thousand. Unrandomised, the heap follows the loader, 48 MiB
# below that address.
here=$(cd "$(dirname "$0")/.." && pwd)
: "${WINEPREFIX:=$here/build/wineprefix}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

wine32=/usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll
lacks_32_bit_half() {
  [ -f "$wine32" ] && [ -z "$(ls -A "$WINEPREFIX/drive_c/windows/syswow64" 2>/dev/null)" ]
}

if [ ! -f "$WINEPREFIX/.initialised" ] || lacks_32_bit_half; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ -f "$WINEPREFIX/.initialised" ] && lacks_32_bit_half; then
      wineserver -k 2>/dev/null
      rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
    fi
    if [ ! -f "$WINEPREFIX/.initialised" ]; then
      setarch "$(uname -m)" -R wineboot -i >/dev/null 2>&1 && wineserver -w &&
        touch "$WINEPREFIX/.initialised"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

output=$(mktemp)
trap 'rm -f "$output"' EXIT
trap 'kill "$program" 2>/dev/null; exit 143' TERM INT
exec 3<&0
setarch "$(uname -m)" -R wine "$@" <&3 >"$output" 2>&1 3<&- &
program=$!
exec 3<&-
tail -s 0.05 --pid="$program" -n +1 -f "$output"
wait "$program"
