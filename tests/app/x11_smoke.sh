#!/usr/bin/env bash
# The real viewer on a real X server (Xvfb, xcb platform), driven by keys and the pointer
# through xdotool: the window appears with its title; Ctrl+O opens a camera file through the
# Open dialog; the pane button opens the image pane; with the pointer on the preview the window
# is photographed; the window carries the class its menu entry names and an icon; Ctrl+R opens
# the raw window beside it, titled with the file, which is photographed with the pointer on the
# picture and closed with Ctrl+W; Ctrl+Q asks for confirmation; Return takes the default, Cancel, and the
# window stays; Ctrl+Q again and OK, reached with Tab, end the program with exit code 0, the
# settings store now holds the file's folder, and the program has printed nothing on stderr.
#
# With a card picture asked for, eleven more camera files join the first, G shows their card
# view, and it is photographed once every raw badge has been counted, then closed with Ctrl+W.
# With a sensor picture asked for, a flat frame with dust and bright spots joins the first file,
# End shows it, Ctrl+R and Ctrl+Shift+S its sensor check, which is photographed.
#
#   x11_smoke.sh <vexamo binary> <vexamo_x11helper binary> [picture.png [raw-picture.png
#                [card-picture.png [sensor-picture.png]]]]
set -euo pipefail
viewer=$1
helper=$2
picture=${3:-}
raw_picture=${4:-}
card_picture=${5:-}
sensor_picture=${6:-}

for tool in Xvfb xdotool xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "x11 smoke test: $tool is missing (./dev test installs it)" >&2
        exit 1
    fi
done
# A UTF-8 locale, as a desktop session has, whatever the caller's: in the C locale (a fresh
# system without LANG) the xcb platform writes the window titles into WM_NAME typed as
# Latin-1, where xdotool finds no title with a dash.
export LC_ALL=C.UTF-8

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

# Retries a command for up to a minute (or $tries tenths of a second): a loaded machine (the
# sanitizer build, with every other suite beside it on two cores) starts programs slowly. A
# command that returns 3 gives up at once.
eventually() {
    local tries=${tries:-600}
    until "$@"; do
        [ $? -ne 3 ] || return 1
        ((--tries)) || return 1
        sleep 0.1
    done
}

# The server's state and log, for a failure's message.
xvfb_state() {
    local on="on ${DISPLAY:-no display yet}"
    if kill -0 "$xvfb_pid" 2>/dev/null; then echo "Xvfb $on is running"; else echo "Xvfb $on has ended"; fi
    cat "$work/xvfb.log"
}
# Whether the server on $DISPLAY is ours and answers: alive, and with our screen's size.
xvfb_answers() {
    kill -0 "$xvfb_pid" 2>/dev/null && [ "$(xdotool getdisplaygeometry 2>/dev/null)" = "$screen_size" ]
}
# Xvfb takes a free display itself and writes its number to the descriptor it is given: one
# whose lock file, socket and abstract socket are all free, so that no other server, seen
# from here or only through the shared network (a chroot beside another X server), answers
# the viewer in its place.
screen_size="1600 900"
unset DISPLAY # the caller's, until ours is known
# -noreset: the server would otherwise reset when the probe below, its first client, leaves,
# just as the viewer connects.
Xvfb -displayfd 3 -screen 0 "${screen_size/ /x}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
eventually test -s "$work/display" || fail "Xvfb chose no display: $(xvfb_state)"
export DISPLAY=":$(head -n1 "$work/display")"
eventually xvfb_answers || fail "the X server did not answer: $(xvfb_state)"
export QT_QPA_PLATFORM=xcb HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
unset WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$work/files"
mkdir -m 700 "$XDG_RUNTIME_DIR"
dng=$("$helper" dng "$work/files")
settings="$XDG_CONFIG_HOME/Helvorn/Vexamo.conf"

"$viewer" 2>"$work/viewer.log" &
viewer_pid=$!

visible_windows() { xdotool search --onlyvisible --pid "$viewer_pid" 2>/dev/null || true; }
window_count_is() { [ "$(visible_windows | wc -l)" -eq "$1" ]; }
# The viewer's visible window other than the main window: the confirmation.
confirmation() { visible_windows | grep -vx "$main_window" | head -n1; }

# The main window, looked for while the viewer runs: a viewer that ended is told at once.
main_window_shown() {
    kill -0 "$viewer_pid" 2>/dev/null || return 3
    xdotool search --onlyvisible --name '^Vexamo V\.0\.6\.2$' | head -n1 | grep .
}
main_window=$(eventually main_window_shown) ||
    fail "no window titled \"Vexamo V.0.6.2\" appeared: $(cat "$work/viewer.log"); $(xvfb_state)"
[ -n "$main_window" ] || fail "no main window"

window_size() { xdotool getwindowgeometry --shell "$main_window" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' '; }
window_width_is() { [[ "$(window_size)" == *"WIDTH=$1 "* ]]; }
# The form's 475 pixels lie below the menu bar.
menu_bar=$(( $(window_size | sed 's/.*HEIGHT=\([0-9]*\).*/\1/') - 475 ))
[ "$menu_bar" -gt 0 ] || fail "the window is not taller than its form: $(window_size)"
# A point of the form, in the window: the central widget's layout keeps 9 pixels at its sides.
click_form() { xdotool mousemove --window "$main_window" $(( 9 + $1 )) $(( menu_bar + 9 + $2 )) click 1; }
hover_form() { xdotool mousemove --window "$main_window" $(( 9 + $1 )) $(( menu_bar + 9 + $2 )); }

# Open a camera file through the Open dialog: its name field has the focus. On a machine under
# heavy load the first key press can come before the new window takes keys, so it is pressed
# again if no dialog has come after ten seconds.
xdotool windowfocus --sync "$main_window"
xdotool key ctrl+o
if ! tries=100 eventually window_count_is 2; then
    xdotool windowfocus --sync "$main_window"
    xdotool key ctrl+o
    eventually window_count_is 2 || fail "Ctrl+O brought no Open dialog"
fi
xdotool windowfocus --sync "$(visible_windows | grep -vx "$main_window" | head -n1)"
xdotool type --delay 5 "$dng"
xdotool key Return
eventually window_count_is 1 || fail "the Open dialog did not close"

# The desktop ties the window to example.helvorn.vexamo.desktop by its class (the entry's
# StartupWMClass) and shows the icon the window carries, set once it has been painted.
[[ "$(xprop -id "$main_window" WM_CLASS)" == *', "Vexamo"' ]] ||
    fail "the window's class is not Vexamo: $(xprop -id "$main_window" WM_CLASS)"
has_icon() { xprop -id "$main_window" -notype _NET_WM_ICON | grep -q 'Icon ('; }
eventually has_icon || fail "the window has no icon (_NET_WM_ICON)"

# The pane button sits at (290, 190, 26, 22) of the form; the preview's view at (330, 20) and
# 282 x 218 in the pane.
click_form 303 201
eventually window_width_is 650 || fail "the pane button did not open the pane: $(window_size)"
hover_form 471 129
sleep 0.5
if [ -n "$picture" ]; then
    "$helper" grab "$main_window" "$picture" || fail "could not photograph the window"
fi

# The raw window: beside the main window, the file's name in its title, the picture fitted.
xdotool windowfocus --sync "$main_window"
xdotool key ctrl+r
raw_window=$(eventually xdotool search --onlyvisible --name '^L1000417\.DNG \(Fit\) – Raw image$' | head -n1) ||
    fail "Ctrl+R brought no raw window: $(cat "$work/viewer.log")"
[ -n "$raw_window" ] || fail "no raw window"
# The pointer on the picture, a quarter of the way in; the decoding has ended by then.
eval "$(xdotool getwindowgeometry --shell "$raw_window")"
xdotool mousemove --window "$raw_window" $(( WIDTH * 2 / 5 )) $(( HEIGHT / 3 ))
sleep 1.5
if [ -n "$raw_picture" ]; then
    "$helper" grab "$raw_window" "$raw_picture" || fail "could not photograph the raw window"
fi
xdotool windowfocus --sync "$raw_window"
xdotool key ctrl+w
eventually window_count_is 1 || fail "Ctrl+W did not close the raw window"

if [ -n "$card_picture" ]; then
    "$helper" card "$work/files"
    xdotool windowfocus --sync "$main_window"
    xdotool key g
    card_window=$(eventually xdotool search --onlyvisible --name '/files \(12/12\)$' | head -n1) ||
        fail "G brought no card view: $(cat "$work/viewer.log")"
    [ -n "$card_window" ] || fail "no card view"
    xdotool windowsize --sync "$card_window" 1000 590
    xdotool windowfocus --sync "$card_window"
    xdotool key Right Right Right shift+Right
    sleep 4 # the raw badges: twelve camera-size files counted
    "$helper" grab "$card_window" "$card_picture" || fail "could not photograph the card view"
    xdotool key ctrl+w
    eventually window_count_is 1 || fail "Ctrl+W did not close the card view"
fi

if [ -n "$sensor_picture" ]; then
    "$helper" flat "$(dirname "$dng")"
    xdotool windowfocus --sync "$main_window"
    xdotool key End
    xdotool key ctrl+r
    sensor_window=$(eventually xdotool search --onlyvisible --name '^L1000999\.DNG \(Fit\) – Raw image$' | head -n1) ||
        fail "End and Ctrl+R brought no raw window of the flat frame: $(cat "$work/viewer.log")"
    [ -n "$sensor_window" ] || fail "no raw window of the flat frame"
    xdotool windowfocus --sync "$sensor_window"
    xdotool key ctrl+shift+s
    sleep 3 # the frame read and checked
    "$helper" grab "$sensor_window" "$sensor_picture" || fail "could not photograph the sensor check"
    xdotool key ctrl+w
    eventually window_count_is 1 || fail "Ctrl+W did not close the raw window"
fi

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

# Ended: gone, or a zombie waiting to be reaped (and maybe gone between the two looks).
viewer_ended() { [ ! -e "/proc/$viewer_pid" ] || [ "$(awk '{print $3}' "/proc/$viewer_pid/stat" 2>/dev/null)" = Z ]; }
eventually viewer_ended || fail "the program did not end after OK"
status=0
wait "$viewer_pid" || status=$?
viewer_pid=
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"
grep -qx "lastDirectory=$work/files" "$settings" || fail "the settings do not hold the file's folder: $(cat "$settings" 2>&1)"
[ ! -s "$work/viewer.log" ] || fail "the program printed on stderr: $(cat "$work/viewer.log")"
echo "x11 smoke test passed"
