#!/bin/sh
# CPU of 'showtool play' over SECONDS (default 60) of a song's sound, measured by
# /usr/bin/time and given per second of sound. The sound goes to SDL's disk driver
# (into /dev/null: this machine has no sound card), which takes a 512-frame buffer
# every 10 ms, 6.7 % faster than real time; MUSICSHOW_AUDIO_STATS=1 adds the audio
# callbacks' figures. Usage: bench/play_cpu.sh [build dir] [seconds] [song]
set -e
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
song=${3:-$(dirname "$0")/../../shared/corpus/songs/axel_f.stm}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null MUSICSHOW_AUDIO_STATS=1 \
    /usr/bin/time -o "$work/time" -f '%e %U %S' \
    "$build/showtool" play "$song" --seconds "$seconds" </dev/null 2>"$work/stderr"
grep 'audio:' "$work/stderr" || true
awk -v s="$seconds" '{
    printf "%.1f s elapsed, %.2f s user, %.2f s system: %.3f %% of one core per second of sound\n",
        $1, $2, $3, ($2 + $3) * 100 / s
}' "$work/time"
