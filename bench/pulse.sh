#!/bin/sh
# Live sound through a real sound server: a private PulseAudio with a null sink
# (pulse_server.sh), then on the same song `showtool play` (48 kHz mono; by its own
# libpulse stream, and by SDL's driver), xmp (-d pulseaudio, 48 kHz mono), openmpt123
# (--batch, 48 kHz mono), two bare libpulse clients (pacat, writing silence) with the
# show's stream buffer and with play's, and the default show (build/show, choice 1)
# under Xvfb, one after another. Each runs alone; after it has settled (2 s), its CPU,
# the daemon's (and for the show the X server's) are taken over the same SECONDS
# (default 30) from /proc/PID/task/*/schedstat (run time in ns, summed over the
# threads), as % of one core, with the context switches (voluntary and involuntary)
# of the daemon's threads and of the player's, a second. Then each one's start delay:
# from the start (for the show, from the menu's key) to the first sound that the sink
# plays (first_sound.c, which listens on the sink's monitor; the songs' own lead-in is
# under a millisecond), in runs of 2 s of the song, and how long each such run was
# heard (a player that ends before the server has played what it holds is cut short).
# ROUNDS=N (default 1) runs the whole list N times, interleaved (ours, ..., the show,
# ours, ...), so that the machine's load falls on all alike; each cell is then the
# median of the N and their range. Three start delays a player in all (at least one a
# round). PLAYERS="ours xmp ..." takes a part of the list (names as in the table).
# With CHECK=1 (CI) the runs are short and the script fails where the median start
# delay of showtool play or of the show passes 150 ms, or a sound did not come, or
# where showtool play's 2 s were heard for less than 1.95 s or more than 2.05 s.
# SERVER=pipewire plays through a private PipeWire's pulse server (pipewire_server.sh)
# instead, the daemon's share then being pipewire's, wireplumber's and pipewire-pulse's.
# Usage: [CHECK=1] [ROUNDS=N] [PLAYERS=...] [SERVER=pulseaudio|pipewire]
#        sh bench/pulse.sh [build dir] [seconds]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
seconds=${2:-30}
[ "${CHECK:-}" = 1 ] && seconds=${2:-5}
rounds=${ROUNDS:-1}
players=${PLAYERS:-ours ours-sdl xmp openmpt123 pacat-show pacat-play show}
settle=2
song=${SONG:-$here/../../shared/corpus/songs/axel_f.stm}
case $rounds in
'' | *[!0-9]* | 0)
    echo "pulse.sh: ROUNDS wants a whole number above 0, not '$rounds'" >&2
    exit 2
    ;;
esac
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
pulseaudio)
    # shellcheck source=bench/pulse_server.sh
    . "$here/pulse_server.sh"
    ;;
pipewire)
    # shellcheck source=bench/pipewire_server.sh
    . "$here/pipewire_server.sh"
    ;;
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
# shellcheck disable=SC2046
cc -O2 -o "$work/first_sound" "$here/first_sound.c" $(pkg-config --cflags --libs libpulse)
# The default way: our own stream through libpulse ("ours"); "ours-sdl" names SDL's
# pulseaudio driver instead.
unset SDL_AUDIODRIVER
case " $players " in
*" show "*)
    # shellcheck source=bench/xvfb.sh
    . "$here/xvfb.sh"
    xvfb_start "$work" 1280x1024x24
    ;;
esac

# The stream buffers of the reference clients, in bytes of 16-bit mono: the show's
# (tlength 2048 frames, minreq 512, as sdl_pulse_output.cpp asks for 512-frame
# buffers) and play's (six of its 4096-frame buffers, one a request).
pacat_show="--latency=4096 --process-time=1024"
pacat_play="--latency=49152 --process-time=8192"

# The players by name, each for $2 seconds of SONG.
player() {
    case $1 in
    ours) echo "$build/showtool play $song --seconds $2" ;;
    ours-sdl) echo "env SDL_AUDIODRIVER=pulseaudio $build/showtool play $song --seconds $2" ;;
    xmp) echo "xmp -d pulseaudio --nocmd --norc -q -f 48000 -m -t $2 $song" ;;
    openmpt123) echo "openmpt123 --quiet --batch --samplerate 48000 --channels 1 --end-time $2 $song" ;;
    pacat-show) echo "pacat --raw --format=s16le --rate=48000 --channels=1 $pacat_show /dev/zero" ;;
    pacat-play) echo "pacat --raw --format=s16le --rate=48000 --channels=1 $pacat_play /dev/zero" ;;
    esac
}
describe() {
    case $1 in
    ours) echo "\`showtool play\`, libpulse stream" ;;
    ours-sdl) echo "\`showtool play\` through SDL's pulseaudio driver" ;;
    xmp) echo "xmp (-d pulseaudio)" ;;
    openmpt123) echo "openmpt123 (--batch)" ;;
    pacat-show) echo "pacat, the show's buffer (2048 / 512 frames)" ;;
    pacat-play) echo "pacat, play's buffer (24576 / 4096 frames)" ;;
    show) echo "the show, choice 1, under Xvfb" ;;
    *) echo "$1" ;;
    esac
}
have() {
    case $1 in
    ours | ours-sdl | show) return 0 ;;
    pacat-*) command -v pacat >/dev/null 2>&1 ;;
    *) command -v "$1" >/dev/null 2>&1 ;;
    esac
}

# Run time of every thread of the processes $@ so far, in ns (0 for those gone).
run_ns() {
    for p in "$@"; do cat /proc/"$p"/task/*/schedstat 2>/dev/null; done |
        awk '{ n += $1 } END { printf "%.0f\n", n }'
}
# Context switches of every thread of the processes $@ so far.
wakes() {
    for p in "$@"; do cat /proc/"$p"/task/*/status 2>/dev/null; done |
        awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'
}
# Context switches of each thread of process $1: "tid name count" lines.
switches() {
    for t in /proc/"$1"/task/*; do
        [ -r "$t/status" ] || continue
        echo "${t##*/} $(tr ' ' _ <"$t/comm") $(awk '/ctxt_switches/ { n += $2 } END { print n }' "$t/status")"
    done
}
now_ns() { date +%s%N; }
# "own daemon x daemon-wakes own-wakes ns" so far for process $1 (x: the X server).
sample() {
    x=0
    [ -n "$xvfb" ] && x=$(run_ns "$xvfb")
    # shellcheck disable=SC2086
    echo "$(run_ns "$1") $(run_ns $pulse_pids) $x $(wakes $pulse_pids) $(wakes "$1") $(now_ns)"
}
# One result line from two samples: "name own% daemon% x% daemon-wakes/s own-wakes/s".
result() {
    echo "$2" "$3" | awk -v name="$1" '{
        s = ($12 - $6) / 1e9
        printf "%s %.3f %.3f %.3f %.0f %.0f\n", name, ($7 - $1) / s / 1e7, ($8 - $2) / s / 1e7,
            ($9 - $3) / s / 1e7, ($10 - $4) / s, ($11 - $5) / s }'
}

# The first sound of player $1, $2 times: one delay in ms a line into
# $work/delays.$1, and for a player how long its 2 s were heard into $work/heard.$1.
delays() {
    for _ in $(seq "$2"); do
        if [ "$1" = show ]; then
            (cd "$build" && "$work/first_sound" --key 1 --key-after 1.5 --stop 1 -- ./show 2>/dev/null) |
                awk '/^first sound:/ { print $3 }' >>"$work/delays.$1"
        else
            # shellcheck disable=SC2046
            "$work/first_sound" -- $(player "$1" 2) </dev/null 2>/dev/null >"$work/sound" || true
            awk '/^first sound:/ { print $3 }' "$work/sound" >>"$work/delays.$1"
            awk '/^heard for:/ { print $3 }' "$work/sound" >>"$work/heard.$1"
        fi
    done
}

# Measures player $1 once: its result line into $work/results, its start delays
# into $work/delays.$1.
measure() {
    length=$((settle + seconds + 2))
    if [ "$1" = show ]; then
        rm -f "$work/keys"
        mkfifo "$work/keys"
        (printf 1 && sleep "$length" && printf ' ' && exec sleep 10) >"$work/keys" &
        feeder=$!
        (cd "$build" && exec ./show <"$work/keys" >/dev/null 2>"$work/show.err") &
    else
        # The command's words as player gives them.
        # shellcheck disable=SC2046,SC2091
        $(player "$1" "$length") </dev/null >/dev/null 2>&1 &
    fi
    pid=$!
    sleep "$settle"
    [ "$1" = show ] && switches "$pid" >"$work/sw1" 2>/dev/null
    a=$(sample "$pid")
    sleep "$seconds"
    b=$(sample "$pid")
    [ "$1" = show ] && switches "$pid" >"$work/sw2" 2>/dev/null
    alive=1
    kill -0 "$pid" 2>/dev/null || alive=0
    case $1 in
    pacat-*) kill "$pid" 2>/dev/null || true ;;
    esac
    wait "$pid" 2>/dev/null || true
    if [ "$1" = show ]; then
        kill "$feeder" 2>/dev/null || true
        wait "$feeder" 2>/dev/null || true
    fi
    if [ $alive = 0 ]; then
        echo "pulse.sh: $1 ended before its $seconds s were measured" >&2
        return
    fi
    result "$1" "$a" "$b" >>"$work/results"
    case $1 in
    pacat-*) ;;
    *) delays "$1" "$per_round" ;;
    esac
}

# "median unit (least–most)" of the numbers on standard input, printed with format
# $1 and unit $2; the median alone for one number, "-" for none.
summary() {
    sort -n | awk -v f="$1" -v unit="${2:-}" '{ v[NR] = $1 } END {
        if (!NR) { print "-"; exit }
        m = sprintf(f, NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) unit
        if (NR > 1) m = m sprintf(" (" f "–" f ")", v[1], v[NR])
        print m }'
}
column() { awk -v n="$1" -v c="$2" '$1 == n { print $c }' "$work/results"; }
together() { awk -v n="$1" '$1 == n { print $2 + $3 }' "$work/results"; }

per_round=$(((3 + rounds - 1) / rounds))
: >"$work/results"
for _ in $(seq "$rounds"); do
    for p in $players; do
        have "$p" && measure "$p"
    done
done

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg); $(date -u +%F)"
echo "song: $(basename "$song"), 48 kHz mono; $(pactl info | sed -n 's/^Server Name: //p') $(pactl info | sed -n 's/^Server Version: //p'), null sink"
echo "$rounds round(s) of $seconds s each, after $settle s to settle; CPU as % of one core, median (least–most) over the rounds"
echo
echo "| player | its CPU | the daemon meanwhile | together | the daemon's wakes a second | its wakes a second | start delay (ms) | 2 s heard for (ms) |"
echo "|---|---|---|---|---|---|---|---|"
for p in $players; do
    if ! have "$p"; then
        echo "| $(describe "$p") | not installed | | | | | | |"
        continue
    fi
    d=-
    [ -f "$work/delays.$p" ] && d="$(summary %.1f <"$work/delays.$p") of $(wc -l <"$work/delays.$p")"
    h=-
    [ -s "$work/heard.$p" ] && h=$(summary %.0f <"$work/heard.$p")
    echo "| $(describe "$p") | $(column "$p" 2 | summary %.2f ' %') | $(column "$p" 3 | summary %.2f ' %') |" \
        "$(together "$p" | summary %.2f ' %') | $(column "$p" 5 | summary %.0f) |" \
        "$(column "$p" 6 | summary %.0f) | $d | $h |"
done

# Ours against xmp round by round, each with the daemon.
awk '$1 == "ours" { ours[++n] = $2 + $3 } $1 == "xmp" { xmp[++m] = $2 + $3 }
    END {
        if (m < n) n = m
        for (k = 1; k <= n; ++k) {
            below += ours[k] <= xmp[k]
            pairs = pairs sprintf("%s%.2f / %.2f", k > 1 ? ", " : "", ours[k], xmp[k])
        }
        if (n) printf "\nshowtool play with the daemon at or below xmp with the daemon in %d of %d rounds (%% of one core, ours / xmp: %s)\n", below, n, pairs
    }' "$work/results"

case " $players " in
*" show "*)
    echo
    echo "the show meanwhile: the X server $(column show 4 | summary %.2f ' %') of one core"
    echo
    echo "| the show's thread (last round) | wakes a second |"
    echo "|---|---|"
    awk -v s="$seconds" 'NR == FNR { before[$1] = $3; next }
        ($1 in before) { printf "| %s | %.0f |\n", $2, ($3 - before[$1]) / s }' "$work/sw1" "$work/sw2"
    grep 'audio:' "$work/show.err" || true
    ;;
esac

if [ "${CHECK:-}" = 1 ]; then
    # The medians: a start about a second late comes now and then where the first
    # callback runs while the guest is still starting its song (docs/benchmarks.md,
    # an open question); a regression of every start shows in the median.
    fail=0
    for p in ours show; do
        case " $players " in *" $p "*) ;; *) continue ;; esac
        d=$(summary %.1f 2>/dev/null <"$work/delays.$p" | cut -d' ' -f1)
        n=$(wc -l 2>/dev/null <"$work/delays.$p" || echo 0)
        awk -v d="${d:-999999}" 'BEGIN { exit !(d + 0 > 150) }' && fail=1
        [ "$n" -ge 3 ] || fail=1
    done
    case " $players " in
    *" ours "*)
        # Every run heard whole: the end waits for what the server holds.
        if [ "$(wc -l 2>/dev/null <"$work/heard.ours" || echo 0)" -lt 3 ] ||
            awk '$1 < 1950 || $1 > 2050 { bad = 1 } END { exit !bad }' "$work/heard.ours"; then
            echo "pulse.sh: showtool play's 2 s were not heard for 2 s:" \
                "$(tr '\n' ' ' <"$work/heard.ours" 2>/dev/null)" >&2
            fail=1
        fi
        ;;
    esac
    if [ $fail = 1 ]; then
        echo "pulse.sh: a median start delay of ours passed 150 ms, a sound did not come, or a run was cut" >&2
        exit 1
    fi
    echo "pulse.sh: the median starts of ours within 150 ms, each run heard whole"
fi
