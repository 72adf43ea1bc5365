#!/bin/sh
# CPU of a running show with the scroller, three cycling ranges and the Sound Blaster
# chosen (CHOICE=2 or 3 for the others), under Xvfb for SECONDS (default 60):
# musicshow's own share, measured by /usr/bin/time, and the X server's share over the
# same run, from its /proc times. The sound goes to SDL's disk driver (this machine
# has no sound card); MUSICSHOW_AUDIO_STATS=1 adds the audio callbacks' figures and
# the time from the key in the window to the end of the sound handed to the device.
# Usage: [CHOICE=1|2|3] bench/show_cpu.sh [build dir] [seconds]
set -e
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/xvfb.sh"
xvfb_start "$work" 1280x1024x24
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
export MUSICSHOW_AUDIO_STATS=1
"$build/showtool" demo "$work/kit" >/dev/null
"$build/showtool" compose "$work/kit/song.txt" -o "$work/kit/demo.stm" >/dev/null
"$build/showtool" pack --picture "$work/kit/picture.gif" --text-file "$work/kit/text.txt" \
    --song demo.stm --cycle 109-143 --cycle 237-255 --cycle 212-236 \
    --player "$build/musicshow" -o "$work/kit/show" >/dev/null
show=$work/kit/show
ticks=$(getconf CLK_TCK)
server_ticks() { awk '{ print $14 + $15 }' "/proc/$xvfb/stat"; }
start=$(server_ticks)
(cd "$work/kit" && (printf "${CHOICE:-1}"; sleep $((seconds + 5))) |
    /usr/bin/time -f '%e %U %S' "$show" >/dev/null 2>"$work/stderr") &
sleep "$seconds"
window=$(xdotool search --onlyvisible --name '^show$' | head -1)
timeout 10 xdotool windowfocus --sync "$window" key space
for _ in $(seq 100); do pgrep -f "$show" >/dev/null || break; sleep 0.1; done
end=$(server_ticks)
grep 'audio:' "$work/stderr" || true
tail -1 "$work/stderr" | awk -v s="$((end - start))" -v hz="$ticks" '{
    printf "musicshow: %.1f s elapsed, %.2f s user, %.2f s system -> %.2f %% of one core\n",
        $1, $2, $3, ($2 + $3) * 100 / $1
    printf "X server:  %.2f s -> %.2f %% of one core\n", s / hz, s / hz * 100 / $1 }'
