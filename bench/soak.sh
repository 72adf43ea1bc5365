#!/bin/sh
# A soak of the default show in a real window: build/show with the Sound Blaster
# (choice 1), its scroller and its three cycling ranges, under Xvfb for MINUTES while
# a busy loop runs on every core. Reports the audio callbacks' figures (longest, late),
# the frames dropped, the gaps that a sound card would have played, and the CPU of the
# show (user + system over elapsed, % of one core) and of the X server.
#
# The sound card: this machine has none, so SDL's disk driver writes into a FIFO that a
# small reader here empties at exactly 48 kHz, one 512-frame period at a time, as a
# card would; the full pipe holds SDL's thread back, so the callbacks come at the
# card's pace (SDL's own delay alone would run 6 % fast), and a period that the reader
# finds missing is a gap that would be heard. The reader runs at real-time priority
# where it may, as a card's DMA would not wait for the busy cores.
# With SOUND=pulse the sound goes instead through a private PulseAudio (pulse_server.sh)
# with a null sink, whose monitor is recorded at 20 ms (as a desktop's low-latency
# client keeps a sink); a gap is a stretch of 5 ms or more of exact silence between
# the first and the last sound (the default show has none of its own: a render of 60 s
# shows none), which is what the server plays when our stream runs dry.
# SERVER=pipewire (with SOUND=pulse) takes a private PipeWire's pulse server instead
# (pipewire_server.sh).
# MUSICSHOW_AUDIO_STATS=1 gives the callbacks' and the frames' figures.
# Usage: [SOUND=pulse [SERVER=pulseaudio|pipewire]] sh bench/soak.sh MINUTES [build dir]
set -e
case ${1:-} in
'' | *[!0-9.]*)
    echo "usage: sh bench/soak.sh MINUTES [build dir]" >&2
    exit 2
    ;;
esac
seconds=$(awk -v m="$1" 'BEGIN { printf "%d", m * 60 }')
build=${2:-$(dirname "$0")/../build}
if [ ! -d "$build" ]; then
    echo "soak.sh: no build folder $build" >&2
    exit 2
fi
build=$(cd "$build" && pwd)
for f in show demo.stm; do
    if [ ! -f "$build/$f" ]; then
        echo "soak.sh: no $build/$f (build the default show first: sh scripts/show.sh)" >&2
        exit 2
    fi
done
work=$(mktemp -d)
here=$(cd "$(dirname "$0")" && pwd)
case ${SERVER:-pulseaudio} in
pulseaudio) . "$here/pulse_server.sh" ;;
pipewire) . "$here/pipewire_server.sh" ;;
*)
    echo "soak.sh: SERVER is pulseaudio or pipewire, not '$SERVER'" >&2
    rm -rf "$work"
    exit 2
    ;;
esac
xvfb=
sink=
burners=
feeder=
runner=
waiter=
cleanup() {
    # The show first (the child of /usr/bin/time), while its X server is still there.
    [ -n "$runner" ] && for p in $(pgrep -P "$runner"); do kill "$p" 2>/dev/null || true; done
    for p in $waiter $feeder $burners $sink $xvfb; do kill "$p" 2>/dev/null || true; done
    pulse_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

cat >"$work/sink.c" <<'C'
/* The sound card: takes 1024 bytes (512 frames of 16-bit mono at 48 kHz) from the
   FIFO every period, from the first data on; a period that is not all there is
   silence heard, if sound came after it. Short periods in the last few before the
   writer closed are the device closing after the show (its last buffers come when
   it is closed), apart from the rest. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>
static long long ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}
int main(int argc, char** argv) {
    enum { kPeriod = 1024, kEnd = 8, kListed = 8 };
    const long long period_ns = 512LL * 1000000000LL / 48000;
    if (argc < 2) return 2;
    int fd = open(argv[1], O_RDONLY | O_NONBLOCK);
    if (fd < 0) return 2;
    fcntl(fd, F_SETPIPE_SZ, 4096); /* one page: the writer is at most a few periods ahead */
    char buf[kPeriod];
    ssize_t got;
    while ((got = read(fd, buf, kPeriod)) <= 0) usleep(1000);
    long long start = ns(), periods = 1, pending = 0;
    long long gap_at[1 << 16], gap_bytes[1 << 16], gaps = 0;
    for (;; ++periods) {
        long long at = start + periods * period_ns;
        struct timespec t = {at / 1000000000LL, at % 1000000000LL};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL);
        ssize_t have = 0;
        do {
            got = read(fd, buf + have, (size_t)(kPeriod - have));
            if (got > 0) have += got;
        } while (got > 0 && have < kPeriod);
        if (got == 0 && have == 0) break; /* the writer has closed: the show has ended */
        if (have > 0) pending = 0;        /* the sound went on: the gaps were heard */
        if (have < kPeriod && gaps < (1 << 16)) {
            gap_at[gaps] = periods;
            gap_bytes[gaps++] = kPeriod - have;
            ++pending;
        }
        if (got == 0) break;
    }
    gaps -= pending; /* silence after the last sound is no gap */
    long long during = 0, at_end = 0;
    double silent_ms = 0;
    for (long long i = 0; i < gaps; ++i) {
        if (gap_at[i] >= periods - kEnd) {
            ++at_end;
            continue;
        }
        ++during;
        silent_ms += gap_bytes[i] / 96.0;
    }
    printf("card: %lld periods of 512 frames; %lld short during the show (%.1f ms of silence "
           "heard)", periods, during, silent_ms);
    for (long long i = 0, n = 0; i < gaps && n < kListed; ++i)
        if (gap_at[i] < periods - kEnd) printf("%s%.1f s", n++ ? ", " : " at ", gap_at[i] * period_ns / 1e9);
    printf("; %lld in the last %d, as the device closed\n", at_end, (int)kEnd);
    return 0;
}
C
cc -O2 -o "$work/sink" "$work/sink.c"

# The X server.
. "$here/xvfb.sh"
xvfb_start "$work" 1280x1024x24

if [ "${SOUND:-}" = pulse ]; then
    # The server, and its sink's monitor recorded from before the show.
    pulse_start "$work"
    parec --latency-msec=20 -d null.monitor --format=s16le --rate=48000 --channels=1 \
        --raw >"$work/monitor.raw" &
    sink=$!
    cat >"$work/gaps.c" <<'C'
/* Stretches of 5 ms or more of exact silence between the first and the last sound of
   a 48 kHz mono recording: the gaps that the server played. */
#include <stdio.h>
int main(int argc, char** argv) {
    FILE* f = argc > 1 ? fopen(argv[1], "rb") : NULL;
    if (!f) return 2;
    long long i = 0, run = 0, first = -1, last = -1, gaps = 0, silent = 0, listed = 0;
    short x;
    printf("server: ");
    while (fread(&x, 2, 1, f) == 1) {
        if (x != 0) {
            if (first < 0) first = i;
            else if (run >= 240) {
                ++gaps;
                silent += run;
                if (listed++ < 8) printf("%sgap at %.2f s", listed > 1 ? ", " : "", (i - run) / 48000.0);
            }
            run = 0;
            last = i;
        } else {
            ++run;
        }
        ++i;
    }
    printf("%s%.1f s of sound on the monitor; %lld gaps of 5 ms or more (%.1f ms of silence)\n",
           listed ? "; " : "", first < 0 ? 0.0 : (last - first) / 48000.0, gaps, silent / 48.0);
    return 0;
}
C
    cc -O2 -o "$work/gaps" "$work/gaps.c"
    # A null sink that nobody listened to plays out the 2 s it rendered ahead before
    # the recording's latency holds.
    sleep 2.5
    # The default way to the server: the host's own libpulse stream.
    unset SDL_AUDIODRIVER
    export MUSICSHOW_AUDIO_STATS=1
else
    # The card, at real-time priority where it may.
    mkfifo "$work/card"
    if chrt -f 50 true 2>/dev/null; then rt="chrt -f 50"; else rt=""; fi
    $rt "$work/sink" "$work/card" >"$work/card.txt" &
    sink=$!
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/card" MUSICSHOW_AUDIO_STATS=1
fi

# Every core busy.
cores=$(nproc)
for _ in $(seq "$cores"); do
    sh -c 'while :; do :; done' &
    burners="$burners $!"
done

ticks=$(getconf CLK_TCK)
server_ticks() { awk '{ print $14 + $15 }' "/proc/$xvfb/stat"; }
server_start=$(server_ticks)
echo "soak: $1 minutes of build/show with the Sound Blaster${SOUND:+ through $SOUND${SERVER:+ ($SERVER)}}, $cores cores busy" >&2
# The menu's key, then standard input stays open until the key in the window.
mkfifo "$work/keys"
(printf 1 && exec sleep $((seconds + 30))) >"$work/keys" &
feeder=$!
(cd "$build" && exec /usr/bin/time -f '%e %U %S' ./show <"$work/keys" >/dev/null 2>"$work/stderr") &
runner=$!
# In the background, so that a signal ends the soak at once.
sleep "$seconds" &
waiter=$!
wait "$waiter"
waiter=
window=$(xdotool search --onlyvisible --name '^show$' | head -1)
if [ -n "$window" ]; then
    timeout 10 xdotool windowfocus --sync "$window" key space || true
fi
for _ in $(seq 200); do kill -0 "$runner" 2>/dev/null || break; sleep 0.1; done
kill "$feeder" 2>/dev/null || true
feeder=
server_end=$(server_ticks)
for p in $burners; do kill "$p" 2>/dev/null || true; done
burners=
if [ "${SOUND:-}" = pulse ]; then
    kill "$sink" 2>/dev/null || true
    wait "$sink" 2>/dev/null || true
    sink=
else
    for _ in $(seq 50); do kill -0 "$sink" 2>/dev/null || break; sleep 0.1; done
fi

grep -E 'audio:|frames:|no sound' "$work/stderr" || true
if [ "${SOUND:-}" = pulse ]; then
    "$work/gaps" "$work/monitor.raw"
else
    cat "$work/card.txt"
fi
tail -1 "$work/stderr" | awk -v s="$((server_end - server_start))" -v hz="$ticks" '{
    printf "musicshow: %.1f s elapsed, %.2f s user, %.2f s system -> %.2f %% of one core\n",
        $1, $2, $3, ($2 + $3) * 100 / $1
    printf "X server:  %.2f s -> %.2f %% of one core\n", s / hz, s / hz * 100 / $1 }'
