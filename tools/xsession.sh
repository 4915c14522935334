# Helpers for driving the viewer on a virtual X screen with real input events.
# Sourced by the end-to-end test and by the run command when there is no display.
# Needs Xvfb, xdotool and ImageMagick's import and convert.

# Starts Xvfb on a free display and points DISPLAY at it; stopped on exit.
xs_start_xvfb() {
    local number_file
    number_file=$(mktemp)
    # -noreset: by default the server resets when its last client leaves, and
    # a viewer started in that moment finds no display.
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$number_file" 2>/dev/null &
    XS_XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$number_file" ] && break
        sleep 0.1
    done
    [ -s "$number_file" ] || { echo "Xvfb did not start"; return 1; }
    export DISPLAY=":$(cat "$number_file")"
    rm -f "$number_file"
}

xs_stop() {
    [ -n "${XS_APP_PID:-}" ] && kill "$XS_APP_PID" 2>/dev/null
    [ -n "${XS_XVFB_PID:-}" ] && kill "$XS_XVFB_PID" 2>/dev/null
    wait 2>/dev/null || true
}

# The id of the first visible window whose title matches, waiting up to 15 s.
xs_window() {
    local id
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

xs_click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
xs_shot() { import -window "$1" "$2"; }
# "r,g,b" of one pixel of a picture.
xs_pixel() { convert "$1" -crop "1x1+$2+$3" -format '%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]' info:; }

# Where the controls are (XS_MAIN_WIDTH, XS_QUICK, ...), as the program
# `tessaro_places` of the build computes them from the real windows' layout.
xs_places() { # path-of-tessaro_places
    local places
    places=$("$1" 2>/dev/null) || { echo "$1 did not say where the controls are"; return 1; }
    eval "$places"
}
