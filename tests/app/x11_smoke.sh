#!/usr/bin/env bash
# The real viewer on a real X server (Xvfb, xcb platform), driven by keys through xdotool:
# the window appears with its title; Ctrl+Q asks for confirmation; Return takes the default,
# Cancel, and the window stays; Ctrl+Q again and OK, reached with Tab, end the program with
# exit code 0, and the settings store now holds "/Volumes".
#
#   x11_smoke.sh <path of the vexamo binary>
set -euo pipefail
viewer=$1

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "x11 smoke test: $tool is missing (./dev test installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
xvfb_pid=
viewer_pid=
cleanup() {
    [ -z "$viewer_pid" ] || kill "$viewer_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "x11 smoke test: $*" >&2
    exit 1
}

# Retries a command for up to thirty seconds: a loaded machine starts programs slowly.
eventually() {
    local tries=300
    until "$@"; do
        ((--tries)) || return 1
        sleep 0.1
    done
}

# Xvfb chooses a free display itself and writes its number to the descriptor it is given.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
eventually test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb HOME="$work/home" XDG_CONFIG_HOME="$work/config"
unset WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
settings="$XDG_CONFIG_HOME/Helvorn/Vexamo.conf"

"$viewer" 2>"$work/viewer.log" &
viewer_pid=$!

visible_windows() { xdotool search --onlyvisible --pid "$viewer_pid" 2>/dev/null || true; }
window_count_is() { [ "$(visible_windows | wc -l)" -eq "$1" ]; }
# The viewer's visible window other than the main window: the confirmation.
confirmation() { visible_windows | grep -vx "$main_window" | head -n1; }

main_window=$(eventually xdotool search --onlyvisible --name '^Vexamo V\.0\.6\.2$' | head -n1) ||
    fail "no window titled \"Vexamo V.0.6.2\" appeared: $(cat "$work/viewer.log")"
[ -n "$main_window" ] || fail "no main window"

ask_to_quit() {
    xdotool windowfocus --sync "$main_window"
    xdotool key ctrl+q
    eventually window_count_is 2 || fail "Ctrl+Q brought no confirmation"
    box=$(confirmation)
    xdotool windowfocus --sync "$box"
}

# Return takes the default button, Cancel.
ask_to_quit
xdotool key Return
eventually window_count_is 1 || fail "the confirmation did not close on Return"
sleep 0.3
visible_windows | grep -qx "$main_window" || fail "the window went away after Cancel"
[ ! -e "$settings" ] || fail "Cancel wrote the settings"

# Tab moves the focus from Cancel to OK, Return presses it.
ask_to_quit
xdotool key Tab
xdotool key Return

# Ended: gone, or a zombie waiting to be reaped.
viewer_ended() { [ ! -e "/proc/$viewer_pid" ] || [ "$(awk '{print $3}' "/proc/$viewer_pid/stat")" = Z ]; }
eventually viewer_ended || fail "the program did not end after OK"
status=0
wait "$viewer_pid" || status=$?
viewer_pid=
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"
grep -q '^lastDirectory=/Volumes$' "$settings" || fail "the settings do not hold /Volumes: $(cat "$settings" 2>&1)"
echo "x11 smoke test passed"
