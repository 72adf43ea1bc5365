#!/bin/sh
# CPU of 'showtool play' over SECONDS (default 60) of a song's sound, measured by
# /usr/bin/time and given per second of sound, side by side with the reference: a
# program that only hands SDL silence through the same driver and buffer size, which
# is what any SDL player pays here. The sound goes to SDL's disk driver (into
# /dev/null: this machine has no sound card), which takes a buffer every whole
# millisecond below its length (2048 frames: every 42 ms, 1.6 % fast).
# MUSICSHOW_AUDIO_STATS=1 adds the audio callbacks' figures.
# Usage: bench/play_cpu.sh [build dir] [seconds] [song]
set -e
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
song=${3:-$(dirname "$0")/../../shared/corpus/songs/axel_f.stm}
frames=2048 # tools/play/play.cpp's kBufferFrames
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
MUSICSHOW_AUDIO_STATS=1 /usr/bin/time -o "$work/time" -f '%e %U %S' \
    "$build/showtool" play "$song" --seconds "$seconds" </dev/null 2>"$work/stderr"
grep 'audio:' "$work/stderr" || true
cat >"$work/silence.c" <<'C'
#include <SDL.h>
#include <stdlib.h>
#include <string.h>
static void fill(void* u, Uint8* s, int n) { (void)u; memset(s, 0, (size_t)n); }
int main(int argc, char** argv) {
    SDL_AudioSpec want = {0}, have;
    want.freq = 48000; want.format = AUDIO_S16SYS; want.channels = 1;
    want.samples = (Uint16)atoi(argv[2]); want.callback = fill;
    SDL_Init(SDL_INIT_AUDIO);
    SDL_AudioDeviceID d = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
    SDL_PauseAudioDevice(d, 0);
    SDL_Delay((Uint32)(atof(argv[1]) * 1000));
    SDL_CloseAudioDevice(d);
    SDL_Quit();
    return argc < 3;
}
C
cc -O2 "$work/silence.c" -o "$work/silence" $(pkg-config --cflags --libs sdl2)
/usr/bin/time -o "$work/reference" -f "%e %U %S" "$work/silence" "$seconds" "$frames" 2>/dev/null
awk -v s="$seconds" '{
    printf "showtool play: %.1f s elapsed, %.2f s user, %.2f s system: %.3f %% of one core per second of sound\n",
        $1, $2, $3, ($2 + $3) * 100 / s
}' "$work/time"
awk -v s="$seconds" '{
    printf "SDL silence:   %.1f s elapsed, %.2f s user, %.2f s system: %.3f %% of one core per second\n",
        $1, $2, $3, ($2 + $3) * 100 / s
}' "$work/reference"
