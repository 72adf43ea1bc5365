#!/bin/sh
# CPU that musicshow uses while its presentation loop waits for a key: a run of
# SECONDS (default 20) under Xvfb, measured by /usr/bin/time, ended by a key in the
# window. Usage: bench/idle_cpu.sh [build dir] [seconds]
set -e
build=$(cd "${1:-build}" && pwd)
seconds=${2:-20}
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/xvfb.sh"
xvfb_start "$work" 800x600x24
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw"
# The starter show, packed onto this build's musicshow.
"$build/showtool" demo "$work/kit" >/dev/null
"$build/showtool" compose "$work/kit/song.txt" -o "$work/kit/demo.stm" >/dev/null
"$build/showtool" pack --picture "$work/kit/picture.gif" --text-file "$work/kit/text.txt" \
    --song demo.stm --cycle 109-143 --player "$build/musicshow" -o "$work/kit/show" >/dev/null
show=$work/kit/show
(cd "$work/kit" && (printf 3; sleep $((seconds + 5))) |
    /usr/bin/time -f '%e s elapsed, %U s user, %S s system' "$show" >/dev/null 2>"$work/stderr") &
sleep "$seconds"
window=$(xdotool search --onlyvisible --name '^show$' | head -1)
timeout 10 xdotool windowfocus --sync "$window" key space
for _ in $(seq 100); do pgrep -f "$show" >/dev/null || break; sleep 0.1; done
tail -1 "$work/stderr" | awk '{ printf "%s  ->  %.2f %% of one core\n", $0, ($4 + $7) * 100 / $1 }'
