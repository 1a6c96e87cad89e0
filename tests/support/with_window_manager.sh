#!/usr/bin/env bash
# Runs a command on a private X server with a window manager, as a user's desktop runs the program:
# Xvfb on a free display (1280 x 1000, the height a laptop screen gives), openbox managing its windows
# (activation, focus by click, decorations), Qt on its xcb platform. Unlike the offscreen platform,
# a window shown here is active only when the window manager makes it so.
#   with_window_manager.sh COMMAND [ARGS...]    exit code: the command's, or 125 when the desktop failed to start
set -u
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 125; }
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1000x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
display=$(tr -dc '0-9' <"$work/display")
if [ -z "$display" ]; then
  echo "$0: the X server did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 125
fi
export DISPLAY=":$display"

# openbox with its shipped configuration; it announces itself on the root window once it manages it.
HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm_pid" 2>/dev/null || break
  sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "$0: the window manager did not start" >&2
  cat "$work/openbox.log" >&2
  exit 125
fi

export QT_QPA_PLATFORM=xcb
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
"$@"
