#!/usr/bin/env bash
# The window in a folder owned by root, started by an ordinary user with a home of its own, as after
# a system-wide install: it reaches its main window with no message, keeps its files in the user's
# XDG folders, and shows its icon under the class the desktop file names. Without HOME it says so in
# one message and ends.
# usage: window-as-user.sh VANTOREL DESKTOP-FILE   (run inside tests/x11/with-openbox.sh)
set -u
program=$1
desktop=$2
if [ "$(id -u)" != 0 ]; then echo "needs root to run the program as another user"; exit 77; fi
for tool in setpriv xdotool xprop; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
root=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
chmod 755 "$root"
mkdir -p "$root/bin" "$root/home"
cp "$program" "$root/bin/vantorel"
chown 65534:65534 "$root/home"
fail() { echo "FAIL: $*"; [ -f "$root/log" ] && sed 's/^/program: /' "$root/log"; exit 1; }

env -i PATH=/usr/bin:/bin HOME="$root/home" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$root/bin/vantorel" >"$root/log" 2>&1 &
pid=$!

# Every shown window of the program, the splash (which has no title) too.
windows() { xdotool search --all --onlyvisible --pid "$pid" --name '.*' 2>/dev/null; }
# A window's first (most specific) type.
kind() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/^[^=]*= _NET_WM_WINDOW_TYPE_\([A-Z_]*\).*/\1/p'; }
# Message boxes are dialogs; the splash is a splash, the main window a normal one.
message() { [ "$(kind "$1")" = DIALOG ]; }

# The start-up shows the splash over the main window and closes it when done: wait for the main
# window alone, after the splash, and fail on any message box on the way.
main=
splash_seen=0
for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended at start"
    main=
    splash=0
    for w in $(windows); do
        if message "$w"; then fail "a message came up: $(xprop -id "$w" WM_NAME)"; fi
        case "$(kind "$w")" in
        SPLASH) splash=1 splash_seen=1 ;;
        NORMAL) main=$w ;;
        esac
    done
    [ -n "$main" ] && [ "$splash_seen" = 1 ] && [ "$splash" = 0 ] && break
    sleep 0.1
done
[ -n "$main" ] || fail "no main window"
[ "$splash_seen" = 1 ] || fail "the start-up showed no splash"
[ "$splash" = 0 ] || fail "the splash did not close"
sleep 1
for w in $(windows); do message "$w" && fail "a message came up: $(xprop -id "$w" WM_NAME)"; done

icon=$(xprop -id "$main" _NET_WM_ICON | head -c 100)
case "$icon" in
"_NET_WM_ICON(CARDINAL) = "*) echo "window icon: set" ;;
*) fail "no _NET_WM_ICON on the main window: $icon" ;;
esac
class=$(xprop -id "$main" WM_CLASS | sed 's/.*, "\(.*\)"/\1/')
wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ "$class" = "$wanted" ] || fail "WM_CLASS class is '$class', the desktop file names '$wanted'"

data="$root/home/.local/share/Vantorel"
for f in management.db temp1.db; do [ -f "$data/$f" ] || fail "$data/$f missing"; done
[ "$(ls "$root/bin")" = vantorel ] || fail "files were written beside the program: $(ls "$root/bin")"

# Closed as a user closes it, it keeps its options in the config folder.
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end when closed"
wait "$pid"
rc=$?
pid=
[ "$rc" = 0 ] || fail "exit status $rc"
[ -f "$root/home/.config/Vantorel/settings.txt" ] || fail "settings.txt not in ~/.config/Vantorel"
echo "main window reached with no message; files in ~/.config/Vantorel and ~/.local/share/Vantorel"

# Without HOME there is no folder at all: one message, no main window, and the program ends on OK.
env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$root/bin/vantorel" >"$root/log" 2>&1 &
pid=$!
box=
for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended without a message"
    for w in $(windows); do
        if message "$w"; then box=$w; else fail "a window of kind $(kind "$w") came up besides the message"; fi
    done
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "no message without HOME"
[ "$(windows | wc -l)" = 1 ] || fail "more than one window without HOME"
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box"
xdotool key --clearmodifiers Return
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program went on after the message: $(windows | wc -l) windows"
wait "$pid"
rc=$?
pid=
[ "$rc" = 1 ] || fail "exit status $rc without HOME"
[ "$(ls "$root/bin")" = vantorel ] || fail "files were written beside the program: $(ls "$root/bin")"
echo "without HOME: one message, then the program ended"
