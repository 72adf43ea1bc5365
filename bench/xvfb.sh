# Sourced by the scripts that run the show's window: a private X server.
#   xvfb_start DIR SIZE   starts Xvfb at SIZE (e.g. 1280x1024x24), its display number
#                         written into DIR; exports DISPLAY, sets xvfb to its pid
xvfb=

xvfb_start() {
    exec 3>"$1/display"
    Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$1/display")"
}
