#!/bin/sh
# One Wine session for a whole test run, in the prefix of the build and its tests:
#   wine-session.sh start   one wineserver that stays until stopped, its system
#                           processes started, windows without a window manager
#   wine-session.sh stop    ends the wineserver and every program still in the prefix
#
# Left to itself, the wineserver ends some two seconds after the last Wine program, also
# while new programs are starting: those then start a second server while the first is
# still ending, and a program caught between the two loses its server ("recvmsg:
# Connection reset by peer"). Every restart also starts the system processes again.
#
# Xvfb has no window manager, and Wine waits two seconds for a window manager to confirm
# each managed window that it hides; the test prefix's windows are therefore unmanaged.
# The display's resolution is 96 pixels per inch: window_test sets another for a moment
# and puts it back, which a run that was ended by force may not have done.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
: "${WINEPREFIX:=$here/build/wineprefix}"
export WINEPREFIX WINEDEBUG=-all

case "${1:-}" in
start)
  # Makes the prefix when it is missing; ends whatever server the build left behind.
  "$here/cmake/wine-run.sh" cmd /c exit >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  # The first program starts the system processes, which keep its output: ours is none.
  settings=$(mktemp)
  printf '%s\r\n' 'REGEDIT4' '' \
    '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Managed"="N"' '' \
    '[HKEY_CURRENT_USER\Control Panel\Desktop]' '"LogPixels"=dword:00000060' '' \
    '[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts]' \
    '"LogPixels"=dword:00000060' >"$settings"
  # Like every program of the session, without address-space randomisation (wine-run.sh).
  setarch "$(uname -m)" -R wine regedit /s "Z:$(printf %s "$settings" | tr / '\\')" \
    </dev/null >/dev/null 2>&1
  rm -f "$settings"
  echo "Wine session in $WINEPREFIX"
  ;;
stop)
  wineserver -k 2>/dev/null || true
  wineserver -w
  echo "Wine session ended"
  ;;
*)
  echo "usage: wine-session.sh start|stop" >&2
  exit 2
  ;;
esac
