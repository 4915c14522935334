#!/usr/bin/env bash
# The built viewer on a real X server (Xvfb), driven with real input events:
# Quick draw, Show, the group assistant's Get list and Display, the 3D view, a
# measurement drag and a pan, Escape, and a followed file's redraws, each
# checked on the screen's own pixels.
# Usage: real_x_server_test.sh TESSARO TESSARO-PLACES SCREENSHOT-FOLDER
set -uo pipefail
tessaro=$1 places=$2 shots=$3
here=$(cd "$(dirname "$0")" && pwd)
mesh="$here/e2e.msh"
source "$here/../../tools/xsession.sh"
for tool in Xvfb xdotool xprop import convert; do
    command -v "$tool" >/dev/null || { echo "E2E FAILED: $tool is not installed"; exit 1; }
done
rm -rf "$shots" && mkdir -p "$shots"
export QT_QPA_PLATFORM=xcb # a real X server, whatever the other tests use
# A home and a temporary folder of its own, and no runtime folder, to see that
# the viewer writes nothing: neither it nor the toolkit on its behalf.
home=$(mktemp -d)
scratch=$(mktemp -d)
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
trap 'xs_stop; rm -rf "$home" "$scratch"' EXIT
# Only ever run in the background: its subshell becomes the viewer, so $! is the viewer's.
viewer() { exec env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS TMPDIR="$scratch" "$tessaro" "$@"; }

fail() {
    echo "E2E FAILED: $*"
    echo "Screenshots kept in $shots"
    exit 1
}

# Waits until a pixel of a window shows the colour, taking a screenshot each try.
expect_pixel() { # window shot-name x y r,g,b what
    local got=""
    for _ in $(seq 40); do
        xs_shot "$1" "$shots/$2.png" && got=$(xs_pixel "$shots/$2.png" "$3" "$4")
        [ "$got" = "$5" ] && return 0
        sleep 0.15
    done
    fail "$6: pixel ($3, $4) of $2.png is $got, expected $5"
}

background=128,128,255 black=0,0,0 red=255,0,0 green=0,255,0 yellow=255,255,0

xs_places "$places" || fail "no control places"
xs_start_xvfb || fail "Xvfb did not start"
viewer "$mesh" >"$shots/tessaro.log" 2>&1 &
XS_APP_PID=$!
main=$(xs_window '^Tessaro - ') || fail "no main window titled \"Tessaro - ...\" appeared"
title=$(xdotool getwindowname "$main")
[ "$title" = "Tessaro - $mesh" ] || fail "main window title is \"$title\", expected \"Tessaro - $mesh\""
xdotool windowsize "$main" "$XS_MAIN_WIDTH" "$XS_MAIN_HEIGHT"

# The upper edge lies 300 twips above the panel centre: row 153 of the window, and
# column 100 is clear of the axis lines; the lower edge is on row 213.
expect_pixel "$main" start 100 153 $background "before drawing the XY panel is empty"
xs_click "$main" $XS_QUICK
expect_pixel "$main" quick-draw 100 153 $black "Quick draw drew no black edge where the upper edge projects"
expect_pixel "$main" quick-draw 100 213 $black "Quick draw drew no black edge where the lower edge projects"
xs_click "$main" $XS_SHOW
expect_pixel "$main" show 250 153 $red "Show drew no red point at the upper edge's end"

xs_click "$main" $XS_GROUP
groups=$(xs_window '^Groups list$') || fail "no \"Groups list\" window appeared"
xdotool windowmove --sync "$groups" 640 0 # a bare X server puts it over the main window
transient=$(xprop -id "$groups" WM_TRANSIENT_FOR)
[[ $transient == *"not found"* ]] || fail "\"Groups list\" is marked as another window's dialog: $transient"
xs_click "$groups" $XS_GETLIST
sleep 0.5
# Escape does not close it; the list stays for the Display below.
xdotool windowfocus --sync "$groups" key Escape
sleep 0.5
xdotool search --onlyvisible --name '^Groups list$' >/dev/null || fail "Escape closed \"Groups list\""
xs_click "$groups" $XS_LIST_FIRST
xdotool windowfocus --sync "$groups" key Down
xs_click "$groups" $XS_DISPLAY
expect_pixel "$main" display 100 213 $green "Display of group 1 did not turn the lower edge green"
expect_pixel "$main" display 100 153 $black "Display of group 1 changed the upper edge"

xs_click "$main" $XS_3D
view=$(xs_window '^3D View - Tessaro$') || fail "no \"3D View - Tessaro\" window appeared"
xdotool windowmove --sync "$view" 640 400
expect_pixel "$view" view3d 148 141 $black "the 3D view drew no black edge where the upper edge projects"

xs_click "$main" $XS_MEASURE
xdotool mousemove --window "$main" 60 60 mousedown 1 mousemove --window "$main" 90 80 mousemove --window "$main" 120 100
expect_pixel "$main" measuring 90 80 $yellow "no yellow measuring line during the drag"
xdotool mouseup 1
expect_pixel "$main" measured 90 80 $background "the measuring line stayed after the release"

xs_click "$main" $XS_UP
expect_pixel "$main" pan 100 153 $background "a pan did not clear the panels"

# The file dialog opens and is cancelled: the current file stays, and nothing is stored.
xs_click "$main" $XS_LOAD
dialog=$(xs_window '^Open$') || fail "Load file showed no file dialog"
xdotool windowfocus --sync "$dialog" key Escape
sleep 0.5
title=$(xdotool getwindowname "$main")
[ "$title" = "Tessaro - $mesh" ] || fail "after a cancelled Load file the title is \"$title\""
kill "$XS_APP_PID" && wait "$XS_APP_PID" 2>/dev/null
XS_APP_PID=""

# The whole argument text is the path, even where it looks like a toolkit
# option, and a "[*]" in it shows as it is.
expect_title() { # shown-path arguments...
    local shown=$1 window title
    shift
    viewer "$@" >>"$shots/tessaro.log" 2>&1 &
    XS_APP_PID=$!
    window=$(xs_window '^Tessaro') || fail "no main window for the arguments $*"
    title=$(xdotool getwindowname "$window")
    [ "$title" = "Tessaro - $shown" ] || fail "the arguments $* gave the title \"$title\""
    kill "$XS_APP_PID" && wait "$XS_APP_PID" 2>/dev/null
    XS_APP_PID=""
}
expect_title "-style x.msh" -style x.msh
expect_title "-reverse" -reverse
expect_title "/tmp/a[*]b.msh" "/tmp/a[*]b.msh"

# With no file, a press on the pitch slider's groove raises one box, and the
# slider does not go on stepping once the box is closed.
viewer >>"$shots/tessaro.log" 2>&1 &
XS_APP_PID=$!
main=$(xs_window '^Tessaro$') || fail "no main window titled \"Tessaro\" appeared"
xdotool windowsize "$main" "$XS_MAIN_WIDTH" "$XS_MAIN_HEIGHT"
sleep 0.3
xs_click "$main" $XS_3D
view=$(xs_window '^3D View - Tessaro$') || fail "no \"3D View - Tessaro\" window appeared"
boxes() { xdotool search --onlyvisible --name '^Tessaro$' 2>/dev/null | grep -cvx "$main"; }
xs_click "$view" $XS_PITCH_GROOVE
for _ in $(seq 50); do [ "$(boxes)" -ge 1 ] && break; sleep 0.1; done
[ "$(boxes)" -eq 1 ] || fail "a press on the pitch groove with no file showed $(boxes) boxes, expected 1"
sleep 1 # longer than a slider waits before it repeats
[ "$(boxes)" -eq 1 ] || fail "a second box came while the first was up"
box=$(xdotool search --onlyvisible --name '^Tessaro$' | grep -vx "$main" | head -n 1)
xdotool windowfocus --sync "$box" key Return
sleep 1.5
[ "$(boxes)" -eq 0 ] || fail "the pitch slider went on stepping after the box closed and raised it again"
kill "$XS_APP_PID" && wait "$XS_APP_PID" 2>/dev/null
XS_APP_PID=""

# A fault's box: what was drawn before the fault is on the screen while the box is up.
faulty=$(mktemp -d)
trap 'xs_stop; rm -rf "$home" "$scratch" "$faulty"' EXIT
{ cat "$mesh"; printf 'GEOM 3 1\n0 0 0\nbroken\n'; } >"$faulty/faulty.msh"
viewer "$faulty/faulty.msh" >>"$shots/tessaro.log" 2>&1 &
XS_APP_PID=$!
main=$(xs_window '^Tessaro - ') || fail "no main window for the faulty file"
xdotool windowsize "$main" "$XS_MAIN_WIDTH" "$XS_MAIN_HEIGHT"
sleep 0.3
xs_click "$main" $XS_QUICK
for _ in $(seq 50); do [ "$(boxes)" -ge 1 ] && break; sleep 0.1; done
[ "$(boxes)" -eq 1 ] || fail "Quick draw of a faulty file showed $(boxes) boxes, expected 1"
expect_pixel "$main" fault-box-up 100 153 $black "the drawing before the fault is not on the screen while its box is up"
box=$(xdotool search --onlyvisible --name '^Tessaro$' | grep -vx "$main" | head -n 1)
xdotool windowfocus --sync "$box" key Return
kill "$XS_APP_PID" && wait "$XS_APP_PID" 2>/dev/null
XS_APP_PID=""

# Escape stops a read that would take minutes: the drawing so far stays, no
# box comes, and the next click is handled at once.
cat "$mesh" >"$faulty/endless.msh"
truncate -s 1T "$faulty/endless.msh" || fail "cannot make a sparse file of 1 TB"
viewer "$faulty/endless.msh" >>"$shots/tessaro.log" 2>&1 &
XS_APP_PID=$!
main=$(xs_window '^Tessaro - ') || fail "no main window for the endless file"
xdotool windowsize "$main" "$XS_MAIN_WIDTH" "$XS_MAIN_HEIGHT"
sleep 0.3
xs_click "$main" $XS_QUICK
sleep 1.5
xdotool windowfocus --sync "$main" keydown Escape
sleep 0.2
xdotool keyup Escape
expect_pixel "$main" stopped 100 153 $black "after Escape the drawing so far is not on the screen"
[ "$(boxes)" -eq 0 ] || fail "Escape raised a box"
xs_click "$main" $XS_CLEAR
expect_pixel "$main" cleared-after-stop 100 153 $background "the click after Escape was not handled"
# Input made during a read that Escape stops goes with it: a click on Clear
# and Alt+S (Show) queued meanwhile are not run afterwards, so the drawing
# stays, no new read starts, and the next click is handled at once.
xs_click "$main" $XS_QUICK
sleep 1.5
xs_click "$main" $XS_CLEAR
xdotool windowfocus --sync "$main" key alt+s
sleep 0.2
xdotool keydown Escape
sleep 0.2
xdotool keyup Escape
sleep 0.5
expect_pixel "$main" queued-then-stopped 100 153 $black "a click queued during the stopped read cleared the drawing"
xs_click "$main" $XS_CLEAR
expect_pixel "$main" cleared-after-queued 100 153 $background "a queued Show went on reading after Escape"
# Quick taps, far shorter than a block's read may take: each one stops it.
xdotool windowfocus --sync "$main"
for tap in $(seq 20); do
    xs_click "$main" $XS_QUICK
    expect_pixel "$main" tap-$tap-drawing 100 153 $black "Quick draw before tap $tap drew nothing"
    xdotool keydown Escape sleep 0.012 keyup Escape
    xs_click "$main" $XS_CLEAR
    expect_pixel "$main" tap-$tap-stopped 100 153 $background "a 12 ms tap of Escape (tap $tap of 20) did not stop Quick draw"
done
kill "$XS_APP_PID" && wait "$XS_APP_PID" 2>/dev/null
XS_APP_PID=""

# tessaro --watch: a generator rewrites the file three times, in its three
# usual ways; each time the new edge shows and the old one is gone.
edge_at() { printf 'GEOM 2 1\n-1500 %s 0\n1500 %s 0\n0 1 0\n' "$1" "$1"; }
followed="$faulty/followed.msh"
edge_at 300 >"$followed"
viewer --watch "$followed" >>"$shots/tessaro.log" 2>&1 &
XS_APP_PID=$!
main=$(xs_window '^Tessaro - ') || fail "no main window for --watch"
xdotool windowsize "$main" "$XS_MAIN_WIDTH" "$XS_MAIN_HEIGHT"
sleep 0.3
xs_click "$main" $XS_QUICK
expect_pixel "$main" follow-0 100 153 $black "Quick draw of the followed file drew nothing"
edge_at 600 >"$followed" # in place
expect_pixel "$main" follow-1 100 133 $black "the first rewrite was not drawn"
expect_pixel "$main" follow-1-old 100 153 $background "the first rewrite's redraw kept the old edge"
edge_at 900 >"$faulty/.next" && mv "$faulty/.next" "$followed" # renamed over
expect_pixel "$main" follow-2 100 113 $black "the rename over the file was not drawn"
rm "$followed" && sleep 0.5 && edge_at -600 >"$followed" # deleted and made again
expect_pixel "$main" follow-3 100 213 $black "the file made again was not drawn"
expect_pixel "$main" follow-3-old 100 113 $background "the last redraw kept the edge before it"
[ "$(boxes)" -eq 0 ] || fail "following the file raised a box"
kill "$XS_APP_PID" && wait "$XS_APP_PID" 2>/dev/null
XS_APP_PID=""

# With a session bus of its own, a drawing command, then the end.
dbus-run-session -- env -u XDG_RUNTIME_DIR TMPDIR="$scratch" "$tessaro" "$mesh" >>"$shots/tessaro.log" 2>&1 &
bus=$!
main=$(xs_window '^Tessaro - ') || fail "no main window with a session bus"
xdotool windowsize "$main" "$XS_MAIN_WIDTH" "$XS_MAIN_HEIGHT"
xs_click "$main" $XS_QUICK
expect_pixel "$main" with-bus 100 153 $black "Quick draw with a session bus drew nothing"
kill "$(xdotool getwindowpid "$main")"
wait "$bus" 2>/dev/null

written=$(find "$home" "$scratch" -mindepth 1)
[ -z "$written" ] || fail "the viewer wrote files: $written"
echo "E2E passed: screenshots in $shots"
