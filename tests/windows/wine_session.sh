#!/usr/bin/env bash
# The Wine session that the Windows end-to-end tests run in:
#   wine_session.sh start DIR DRIVER.EXE   a fresh prefix in DIR, Xvfb on a free display, a persistent
#                                          wineserver; writes DIR/session.env for the tests
#   wine_session.sh stop DIR               ends every process of the session, each by its id
# Each process that the session starts is recorded in DIR/*.pid. Wine starts its own services and the
# desktop process; they belong to the prefix's wineserver, which ends them when told to (wineserver -k).
set -euo pipefail
# The system's own folders only: no tool is picked up from the caller's PATH.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
XVFB=/usr/bin/Xvfb

WINE_DIR=/usr/lib/wine
WINE=$WINE_DIR/wine64
WINESERVER=$WINE_DIR/wineserver
# Bounded waits for the outside programs (tenths of a second).
DISPLAY_WAIT_STEPS=100
SERVER_END_STEPS=100
# The Japanese font that stands in for the dialogs' "MS UI Gothic" (proportional, like it).
JAPANESE_FONT=IPAPGothic

command=$1
dir=$(realpath -m "$2")

session_environment() {
  export WINEPREFIX=$dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=:$(cat "$dir/display")
  export LANG=en_US.UTF-8
}

wait_for_end() {  # pid, steps
  local pid=$1 steps=$2
  while kill -0 "$pid" 2>/dev/null && ((steps-- > 0)); do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
}

stop_session() {
  if [ -f "$dir/wineserver.pid" ]; then
    # The wineserver ends the prefix's processes (ours and Wine's own services), then itself.
    if [ -f "$dir/display" ]; then (session_environment; "$WINESERVER" -k >/dev/null 2>&1 || true); fi
    wait_for_end "$(cat "$dir/wineserver.pid")" $SERVER_END_STEPS
    rm -f "$dir/wineserver.pid"
  fi
  if [ -f "$dir/xvfb.pid" ]; then
    kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
    wait_for_end "$(cat "$dir/xvfb.pid")" $SERVER_END_STEPS
    rm -f "$dir/xvfb.pid"
  fi
}

# A program the session needs, by its full path; missing, the run stops at once and names its package.
require() {  # path, package
  [ -x "$1" ] || { echo "wine session: $1 is missing: install the package $2" >&2; exit 1; }
}

start_session() {
  local driver=$1
  require "$WINE" wine64
  require "$WINESERVER" wine64
  require "$XVFB" xvfb
  require /usr/bin/import imagemagick
  stop_session
  rm -rf "$dir"
  mkdir -p "$dir/prefix" "$dir/screens"
  # Xvfb picks a free display itself and names it on descriptor 3 once it accepts clients.
  "$XVFB" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  local steps=$DISPLAY_WAIT_STEPS
  until [ -s "$dir/display" ] || ((steps-- == 0)); do sleep 0.1; done
  [ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
  session_environment
  # Everything Wine starts in the background inherits the descriptors of the process that started it:
  # the session's own start-up goes to log files, so that no test's pipe is held open by Wine.
  "$WINESERVER" -f -p </dev/null >"$dir/wineserver.log" 2>&1 &
  echo $! >"$dir/wineserver.pid"
  "$WINE" wineboot -i </dev/null >"$dir/wineboot.log" 2>&1
  # No window manager: Wine draws the title bars. The dialogs' Japanese font is found under its name.
  # The older Windows line for one copy of the program (the ASPI row) by its file name.
  printf '%s\r\n' 'REGEDIT4' '' \
    '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Decorated"="N"' '' \
    '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' \
    "\"MS UI Gothic\"=\"$JAPANESE_FONT\"" '' \
    '[HKEY_CURRENT_USER\Software\Wine\AppDefaults\HLX98.EXE]' '"Version"="win98"' >"$dir/session.reg"
  "$WINE" regedit /S "$(winepath_of "$dir/session.reg")" </dev/null >>"$dir/wineboot.log" 2>&1
  # The desktop process starts with the first window: start it now, with the session's descriptors.
  "$WINE" "$driver" count "" </dev/null >>"$dir/wineboot.log" 2>&1
  {
    echo "WINEPREFIX=$WINEPREFIX"
    echo "DISPLAY=$DISPLAY"
  } >"$dir/session.env"
}

winepath_of() { echo "Z:${1//\//\\}"; }

case $command in
  start) start_session "$3" ;;
  stop) stop_session ;;
  *) echo "usage: $0 start DIR DRIVER.EXE | stop DIR" >&2; exit 1 ;;
esac
