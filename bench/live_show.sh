#!/bin/sh
# CPU of a show that plays its song (choice 1) under Xvfb, with the X server's share
# apart, over SECONDS (default 60) after a start-up of 3 s; then a key in the window
# ends it. The sound goes to SDL's disk driver (into /dev/null: this machine has no
# sound card); MUSICSHOW_AUDIO_STATS=1 prints the audio callbacks' figures and the time
# from the key to the end of the sound handed to the device.
# Usage: [CHOICE=1|2|3] bench/live_show.sh [build dir] [seconds] [song]
set -e
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
song=${3:-}
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
export MUSICSHOW_AUDIO_STATS=1
"$build/showtool" demo "$work/kit" >/dev/null
if [ -n "$song" ]; then cp "$song" "$work/kit/demo.stm"; fi
"$build/showtool" pack --picture "$work/kit/picture.gif" --text-file "$work/kit/text.txt" \
    --song demo.stm --cycle 109-143 --player "$build/musicshow" -o "$work/kit/show" >/dev/null
cd "$work/kit"
(printf "${CHOICE:-1}"; sleep $((seconds + 20))) | ./show >/dev/null 2>"$work/stderr" &
pid=$!
sleep 3
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
s0=$(ticks "$pid"); x0=$(ticks "$xvfb"); t0=$(date +%s.%N)
sleep "$seconds"
s1=$(ticks "$pid"); x1=$(ticks "$xvfb"); t1=$(date +%s.%N)
window=$(xdotool search --onlyvisible --name '^musicshow$' | head -1)
timeout 10 xdotool windowfocus --sync "$window" key space
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
awk -v s="$((s1 - s0))" -v x="$((x1 - x0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
    e = t1 - t0
    printf "over %.1f s: show %.2f %% of one core, X server %.2f %%\n", e, s * 100 / hz / e, x * 100 / hz / e
}'
grep 'audio' "$work/stderr" || true
