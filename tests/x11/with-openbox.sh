#!/usr/bin/env bash
# Runs a command inside a private X server with a real window manager (openbox), as the program
# meets a user's desktop: stacking, focus and "stay on top" then behave as they do there.
# usage: with-openbox.sh [--size WxH] -- COMMAND...
# The command sees DISPLAY and QT_QPA_PLATFORM=xcb; its exit status is this script's.
set -u
size=1600x1000
while [ $# -gt 0 ]; do
    case "$1" in
    --size) size=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
    esac
done
for tool in Xvfb openbox; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "with-openbox.sh: $tool is not installed" >&2
        exit 77
    fi
done
# The server picks a free display itself and names it once it accepts clients: two runs started
# at the same moment never share one.
numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 200); do [ -s "$numfile" ] && break; sleep 0.05; done
n=$(head -n 1 "$numfile")
rm -f "$numfile"
if [ -z "$n" ]; then
    echo "with-openbox.sh: Xvfb did not start" >&2
    kill "$xvfb" 2>/dev/null
    exit 1
fi
export DISPLAY=":$n" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The window manager is ready once it has claimed the screen's supporting-WM property.
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
"$@"
rc=$?
kill "$wm" "$xvfb" 2>/dev/null
wait "$wm" "$xvfb" 2>/dev/null
exit $rc
