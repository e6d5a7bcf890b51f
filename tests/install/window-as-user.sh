#!/usr/bin/env bash
# The window in a folder owned by root, started by an ordinary user with a home of its own, as after
# a system-wide install: it reaches its main window with no message, keeps its files in the user's
# XDG folders, and shows its icon under the class the desktop file names.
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

windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null; }
kind() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/.*_NET_WM_WINDOW_TYPE_\([A-Z_]*\).*/\1/p'; }

# The main window, once the start-up is over: it alone is shown, and no message box came up.
main=
for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended at start"
    others=0
    main=
    for w in $(windows); do
        k=$(kind "$w")
        case "$k" in
        DIALOG) fail "a message came up: $(xprop -id "$w" WM_NAME)" ;;
        NORMAL) main=$w ;;
        *) others=$((others + 1)) ;;
        esac
    done
    [ -n "$main" ] && [ "$others" = 0 ] && break
    sleep 0.1
done
[ -n "$main" ] || fail "no main window"
[ "$others" = 0 ] || fail "the splash did not close"
sleep 1
for w in $(windows); do [ "$(kind "$w")" = DIALOG ] && fail "a message came up: $(xprop -id "$w" WM_NAME)"; done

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
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end when closed"
wait "$pid"
rc=$?
pid=
[ "$rc" = 0 ] || fail "exit status $rc"
[ -f "$root/home/.config/Vantorel/settings.txt" ] || fail "settings.txt not in ~/.config/Vantorel"
echo "main window reached with no message; files in ~/.config/Vantorel and ~/.local/share/Vantorel"
