#!/bin/sh
# The renders', the picture decoder's and the page's figures, each beside its goal:
# callgrind instructions (which do not move with the machine's load), the web
# module's size, and with WEB_CPU=1 the page's CPU in headless chromium. REF=DIR adds
# the same figures of another build (one with the bench programs: bench_picture,
# bench_sound_bench) beside them.
#   whole --wav render: instructions a 48 kHz frame of `render --song S --output O
#     --wav W` (the speaker stage on), whole song minus one second, over the frames
#     between; the 48 kHz model alone: the same minus the render without --wav
#   DSP render: instructions a sample of sample_interrupt_run, four busy channels
#     (bench_sound_bench), and of `render --song S --dsp D`, whole song minus one
#     second, over the samples between
#   GIF decode: one decode_lzw over giflib's 200 lines (DGifGetLine) of the same
#     picture (bench_picture), instructions per call
#   show render: `render SHOW --choice 3` for 30 s minus 10 s, over the display frames
#     between (a frame PNG at 1 s in each, so that something is written)
# Usage: bench/goals.sh [build dir]   (songs: axel_f, fracture, 22drops)
set -e
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=$here/../shared/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
songs="$corpus/songs/axel_f.stm $corpus/songs/fracture.stm $corpus/songs-converted/22drops.stm"
builds=$build
[ -n "$REF" ] && builds="$build $(cd "$REF" && pwd)"

# Instructions of a command under callgrind.
instructions() {
    out=$work/cg.$$.$(date +%s%N)
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
    awk '/^summary:/ { print $2 }' "$out"
    rm -f "$out"
}
# Per call of function $2 (a prefix of its name) in callgrind's run of $1 ...
per_call() {
    want=$1
    shift
    out=$work/cg.$$.$(date +%s%N)
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
    awk -v want="$want" -f "$here/bench/callgrind_calls.awk" "$out" | cut -d' ' -f1
    rm -f "$out"
}
length() {
    "$1/showtool" info "$2" | awk '/^length:/ { split($2, t, ":"); print t[1] * 60 + t[2] }'
}
samples() {
    echo $(( ($(stat -c %s "$1") - 44) / $2 ))
}
per() {
    awk -v a="$1" -v b="$2" -v n="$3" -v m="$4" 'BEGIN { printf "%.1f", (a - b) / (n - m) }'
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; $(date -u +%F)"
echo "builds: $builds"
echo
echo "| row | goal | $(echo "$builds" | sed 's/ / | /g') |"
echo "|---|---|$(for b in $builds; do printf -- '---|'; done)"

# The whole render and the model, by output.
for output in sb speaker both; do
    goal=20
    [ $output = speaker ] && goal=30
    [ $output = both ] && goal=45
    files="--dsp $work/d.wav"
    [ $output = speaker ] && files="--speaker-counts $work/c.raw"
    [ $output = both ] && files="--dsp $work/d.wav --speaker-counts $work/c.raw"
    for song in $songs; do
        line="| whole --wav render, $output, $(basename "$song" .stm): instructions a 48 kHz frame (the model alone) | <= $goal"
        for b in $builds; do
            secs=$(length "$b" "$song")
            r="$b/showtool render --song $song --output $output --speaker-filter on --seconds"
            a=$(instructions $r "$secs" --wav "$work/w.wav") n=$(samples "$work/w.wav" 2)
            c=$(instructions $r 1 --wav "$work/w.wav") m=$(samples "$work/w.wav" 2)
            e=$(instructions $r "$secs" $files) g=$(instructions $r 1 $files)
            line="$line | $(per "$a" "$c" "$n" "$m") ($(awk -v a="$a" -v c="$c" -v e="$e" -v g="$g" -v n="$n" -v m="$m" 'BEGIN { printf "%.1f", ((a - c) - (e - g)) / (n - m) }'))"
        done
        echo "$line |"
    done
done

# The DSP render: four busy channels, and per song.
line="| DSP render, four busy channels: instructions a sample | <= 32"
for b in $builds; do
    i=$(per_call engine::sample_interrupt_run "$b/bench_sound_bench" \
        --benchmark_filter='BM_SampleInterruptRunOfATick/1$' --benchmark_min_time=0.01)
    line="$line | $(awk -v i="$i" 'BEGIN { printf "%.1f", i / 261 }')"
done
echo "$line |"
for song in $songs; do
    line="| DSP render, $(basename "$song" .stm): instructions a sample | (the floor: 32.7-41.1)"
    for b in $builds; do
        secs=$(length "$b" "$song")
        a=$(instructions "$b/showtool" render --song "$song" --seconds "$secs" --dsp "$work/d.wav")
        n=$(samples "$work/d.wav" 1)
        c=$(instructions "$b/showtool" render --song "$song" --seconds 1 --dsp "$work/d.wav")
        m=$(samples "$work/d.wav" 1)
        line="$line | $(per "$a" "$c" "$n" "$m")"
    done
    echo "$line |"
done

# The GIF decoder against giflib.
for i in 0 1; do
    line="| GIF decode against giflib, picture $i"
    for b in $builds; do
        name=$("$b/bench_picture" --benchmark_filter="BM_decode_lzw/$i\$" \
            --benchmark_min_time=0.001 2>/dev/null | awk -v k="BM_decode_lzw/$i" '$1 == k { print $NF }')
        d=$(per_call presentation::decode_lzw "$b/bench_picture" \
            --benchmark_filter="BM_decode_lzw/$i\$" --benchmark_min_time=0.01)
        g=$(per_call DGifGetLine "$b/bench_picture" \
            --benchmark_filter="BM_giflib_lines/$i\$" --benchmark_min_time=0.01)
        figure="$figure | $(awk -v d="$d" -v g="$g" 'BEGIN { printf "%.3f", d / (200 * g) }')"
    done
    echo "$line ($name) | <= 0.35$figure |"
    figure=
done

# The show render, per display frame.
kit=$work/kit
mkdir -p "$kit"
line="| show render (render SHOW): instructions a display frame | <= 6000"
for b in $builds; do
    rm -rf "$kit"/*
    (cd "$kit" && "$b/showtool" demo kit >/dev/null && "$b/showtool" compose kit/song.txt -o kit/demo.stm >/dev/null &&
        cd kit && "$b/showtool" pack --picture picture.gif --text-file text.txt --song demo.stm \
            --cycle 109-143 --cycle 237-255 --cycle 212-236 --player "$b/musicshow" -o show >/dev/null)
    s() { (cd "$kit/kit" && instructions "$b/showtool" render show --seconds "$1" --choice 3 --frames "$work/f$1" --frame-at 1); }
    a=$(s 30) c=$(s 10)
    line="$line | $(awk -v a="$a" -v c="$c" 'BEGIN { printf "%.0f", (a - c) / (20 * 70.086) }')"
done
echo "$line |"

# The web module.
site=$here/build-web
if [ -f "$site/musicshow-core.wasm" ]; then
    echo "| the page's wasm (build-web/musicshow-core.wasm) | <= 300 KB | $(stat -c %s "$site/musicshow-core.wasm") bytes |"
else
    echo "| the page's wasm | <= 300 KB | no site: sh scripts/web.sh |"
fi
if [ -n "$WEB_CPU" ]; then
    echo
    echo "The page's CPU (goal: at most 1 point above the bare canvas with a tone):"
    sh "$here/bench/web_cpu.sh" "$build" 60 2
else
    echo "| the page's CPU above a bare canvas with a tone | <= +1 point | WEB_CPU=1 runs bench/web_cpu.sh |"
fi
