#!/bin/sh
# Live sound through a real sound server, in one run: a private PulseAudio with a null
# sink (pulse_server.sh), then on the same song, one after another, `showtool play`
# (48 kHz mono; by its own libpulse stream, and by SDL's driver), xmp (-d pulseaudio, 48 kHz mono) and openmpt123 (--batch, 48 kHz
# mono), each SECONDS (default 30) alone: its own CPU (/usr/bin/time) and the daemon's
# over the same run (/proc), as % of one core. Then the default show (build/show,
# choice 1) under Xvfb for SECONDS: its CPU, the daemon's and the X server's, and each
# of its threads' wakes a second (context switches, from /proc, over the middle of the
# run). Then each one's start delay, the median of three: from the start (for the
# show, from the menu's key) to the first sound that the sink plays (first_sound.c,
# which listens on the sink's monitor; the songs' own lead-in is under a millisecond).
# With CHECK=1 (CI) the runs are short and the script fails where the median start
# delay of showtool play or of the show passes 150 ms, or a sound did not come.
# SERVER=pipewire plays through a private PipeWire's pulse server (pipewire_server.sh)
# instead, the daemon's share then being pipewire's, wireplumber's and pipewire-pulse's.
# Usage: [CHECK=1] [SERVER=pulseaudio|pipewire] sh bench/pulse.sh [build dir] [seconds]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
seconds=${2:-30}
[ "${CHECK:-}" = 1 ] && seconds=${2:-5}
song=${SONG:-$here/../../shared/corpus/songs/axel_f.stm}
for f in showtool show demo.stm; do
    if [ ! -f "$build/$f" ]; then
        echo "pulse.sh: no $build/$f (build the default show first: sh scripts/show.sh)" >&2
        exit 2
    fi
done
if [ ! -f "$song" ]; then
    # A fresh clone without the corpus: the show's own song.
    song=$build/demo.stm
fi
work=$(mktemp -d)
xvfb=
case ${SERVER:-pulseaudio} in
pulseaudio) . "$here/pulse_server.sh" ;;
pipewire) . "$here/pipewire_server.sh" ;;
*)
    echo "pulse.sh: SERVER is pulseaudio or pipewire, not '$SERVER'" >&2
    rm -rf "$work"
    exit 2
    ;;
esac
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    pulse_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
pulse_start "$work"
cc -O2 -o "$work/first_sound" "$here/first_sound.c" $(pkg-config --cflags --libs libpulse)
# The default way: our own stream through libpulse ("ours"); "ours, SDL" names SDL's
# pulseaudio driver instead.
unset SDL_AUDIODRIVER
ticks=$(getconf CLK_TCK)

# The players by name, for SECONDS of SONG.
player() {
    case $1 in
    ours) echo "$build/showtool play $song --seconds $2" ;;
    ours-sdl) echo "env SDL_AUDIODRIVER=pulseaudio $build/showtool play $song --seconds $2" ;;
    xmp) echo "xmp -d pulseaudio --nocmd --norc -q -f 48000 -m -t $2 $song" ;;
    openmpt123) echo "openmpt123 --quiet --batch --samplerate 48000 --channels 1 --end-time $2 $song" ;;
    esac
}
have() {
    [ "$1" = ours ] || [ "$1" = ours-sdl ] || command -v "$1" >/dev/null 2>&1
}

# The median of the numbers on standard input.
median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg); $(date -u +%F)"
echo "song: $(basename "$song"), ${seconds} s each; $(pactl info | sed -n 's/^Server Name: //p') $(pactl info | sed -n 's/^Server Version: //p'), null sink"
echo
echo "| player | its CPU | the daemon meanwhile | together | start delay (median of 3) |"
echo "|---|---|---|---|---|"
for p in ours ours-sdl xmp openmpt123; do
    if ! have $p; then
        echo "| $p | not installed | | | |"
        continue
    fi
    before=$(pulse_ticks)
    # shellcheck disable=SC2046
    /usr/bin/time -o "$work/time" -f '%e %U %S' $(player $p "$seconds") </dev/null >/dev/null 2>&1
    after=$(pulse_ticks)
    delays=$(for _ in 1 2 3; do
        # shellcheck disable=SC2046
        "$work/first_sound" -- $(player $p 2) </dev/null 2>/dev/null | awk '/^first sound:/ { print $3 }'
    done)
    delay=$(echo "$delays" | median)
    [ $p = ours ] && play_delays=$delays
    awk -v d=$((after - before)) -v hz="$ticks" -v name=$p -v delay="$delay" -v all="$(echo $delays)" '{
        own = ($2 + $3) * 100 / $1; daemon = d / hz * 100 / $1
        printf "| %s | %.2f %% | %.2f %% | %.2f %% | %s ms (%s) |\n", name, own, daemon, own + daemon, delay, all }' "$work/time"
done

# The show under Xvfb.
. "$here/xvfb.sh"
xvfb_start "$work" 1280x1024x24
server_ticks() { awk '{ print $14 + $15 }' "/proc/$xvfb/stat"; }
# Context switches of each thread of process $1: "tid name count" lines.
switches() {
    for t in /proc/"$1"/task/*; do
        [ -r "$t/status" ] || continue
        echo "${t##*/} $(tr ' ' _ <"$t/comm") $(awk '/ctxt_switches/ { n += $2 } END { print n }' "$t/status")"
    done
}
mkfifo "$work/keys"
(printf 1 && sleep "$seconds" && printf ' ' && exec sleep 10) >"$work/keys" &
feeder=$!
x_before=$(server_ticks)
p_before=$(pulse_ticks)
(cd "$build" && exec /usr/bin/time -o "$work/show.time" -f '%e %U %S' ./show <"$work/keys" \
    >/dev/null 2>"$work/show.err") &
runner=$!
sleep 1
show=$(pgrep -P "$runner" | head -1)
sleep 1
switches "$show" >"$work/sw1" 2>/dev/null || true
mid=$((seconds - 3))
[ $mid -lt 1 ] && mid=1
sleep "$mid"
switches "$show" >"$work/sw2" 2>/dev/null || true
wait "$runner" || true
kill "$feeder" 2>/dev/null || true
x_after=$(server_ticks)
p_after=$(pulse_ticks)
show_delays=$(for _ in 1 2 3; do
    (cd "$build" && "$work/first_sound" --key 1 --key-after 1.5 --stop 1 -- ./show 2>/dev/null) |
        awk '/^first sound:/ { print $3 }'
done)
echo
awk -v p=$((p_after - p_before)) -v x=$((x_after - x_before)) -v hz="$ticks" \
    -v delay="$(echo "$show_delays" | median)" -v all="$(echo $show_delays)" '{
    printf "the show, choice 1, under Xvfb: musicshow %.2f %%, the daemon %.2f %%, the X server %.2f %% of one core; from the key to the first sound %s ms (%s)\n",
        ($2 + $3) * 100 / $1, p / hz * 100 / $1, x / hz * 100 / $1, delay, all }' "$work/show.time"
echo
echo "| the show's thread | wakes a second |"
echo "|---|---|"
awk -v s="$mid" 'NR == FNR { before[$1] = $3; next }
    ($1 in before) { printf "| %s | %.0f |\n", $2, ($3 - before[$1]) / s }' "$work/sw1" "$work/sw2"
grep 'audio:' "$work/show.err" || true

if [ "${CHECK:-}" = 1 ]; then
    # The medians: a start about a second late comes now and then where the first
    # callback runs while the guest is still starting its song (docs/benchmarks.md,
    # an open question); a regression of every start shows in the median.
    fail=0
    for d in "$(echo "$play_delays" | median)" "$(echo "$show_delays" | median)"; do
        awk -v d="$d" 'BEGIN { exit !(d + 0 > 150) }' && fail=1
    done
    [ "$(echo "$show_delays" | wc -w)" -eq 3 ] || fail=1
    [ "$(echo "$play_delays" | wc -w)" -eq 3 ] || fail=1
    if [ $fail = 1 ]; then
        echo "pulse.sh: a median start delay of ours passed 150 ms, or a sound did not come" >&2
        exit 1
    fi
    echo "pulse.sh: the median starts of ours within 150 ms"
fi
