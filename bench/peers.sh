#!/bin/sh
# Whole-song renders by showtool (the Sound Blaster's bytes, and with the 48 kHz
# sound) side by side with openmpt123 and xmp (9,039 Hz mono, nearest interpolation,
# 16-bit), in one run: hyperfine medians, callgrind instructions per sample (a whole
# song minus one second, over the samples between them), and the most memory
# resident for 60 s and 3,600 s renders. Then the GIF decoder against giflib.
# Usage: bench/peers.sh [build dir] [hyperfine runs]
set -e
build=$(cd "${1:-build}" && pwd)
runs=${2:-30}
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=$here/../shared/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
tool=$build/showtool
for s in songs/axel_f songs/fracture songs-converted/22drops; do cp "$corpus/$s.stm" .; done

# Seconds through the order list once, as showtool info gives them.
length() {
    "$tool" info "$1" | awk '/^length:/ { split($2, t, ":"); print t[1] * 60 + t[2] }'
}

# The commands, by name; $2 the song, $3 its seconds, $4 the output.
cmd() {
    case $1 in
    dsp) echo "$tool render --song $2 --seconds $3 --dsp $4" ;;
    mix) echo "$tool render --song $2 --seconds $3 --dsp $4.dsp --wav $4" ;;
    openmpt123) echo "openmpt123 --quiet --batch --samplerate 9039 --channels 1 --filter 1 --no-float --force --end-time $3 -o $4 $2" ;;
    xmp) echo "xmp --nocmd --norc -f 9039 -m -i nearest -t $3 -o $4 $2" ;;
    esac
}

# Instructions of a command under callgrind.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/cg" $1 >/dev/null 2>&1
    awk '/^summary:/ { print $2 }' "$work/cg"
}

# Samples in a WAV file of `bytes` bytes a sample.
samples() {
    echo $(( ($(stat -c %s "$1") - 44) / $2 ))
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; $(date -u +%F)"
echo
echo "| song | tool | whole song | hyperfine median | instructions a sample |"
echo "|---|---|---|---|---|"
for song in axel_f.stm fracture.stm 22drops.stm; do
    secs=$(length "$song")
    hyperfine --runs "$runs" --warmup 2 -N --export-json "$work/h.json" \
        "$(cmd dsp "$song" "$secs" d.wav)" "$(cmd mix "$song" "$secs" m.wav)" \
        "$(cmd openmpt123 "$song" 0 o.wav)" "$(cmd xmp "$song" 3600 x.wav)" >/dev/null 2>&1
    medians=$(awk -F: '/"median"/ { gsub(/[ ,]/, "", $2); printf "%s ", $2 }' "$work/h.json")
    k=0
    for t in dsp mix openmpt123 xmp; do
        k=$((k + 1))
        median=$(echo "$medians" | awk -v k=$k '{ printf "%.1f ms", $k * 1000 }')
        case $t in
        dsp | mix) whole=$secs one=1 ;;
        openmpt123) whole=0 one=1 ;;
        xmp) whole=3600 one=1 ;;
        esac
        # The samples: the DSP's bytes for showtool, 16-bit ones for the others.
        count() {
            case $t in
            dsp) samples w.wav 1 ;;
            mix) samples w.wav.dsp 1 ;;
            *) samples w.wav 2 ;;
            esac
        }
        a=$(instructions "$(cmd $t "$song" "$whole" w.wav)")
        n=$(count)
        frames=$(samples w.wav 2)
        b=$(instructions "$(cmd $t "$song" "$one" w.wav)")
        n1=$(count)
        frames1=$(samples w.wav 2)
        per=$(awk -v a=$a -v b=$b -v n=$n -v m=$n1 'BEGIN { printf "%.1f", (a - b) / (n - m) }')
        if [ $t = mix ]; then
            per="$per ($(awk -v a=$a -v b=$b -v n=$frames -v m=$frames1 'BEGIN { printf "%.1f", (a - b) / (n - m) }') a 48 kHz frame)"
        fi
        [ $t = dsp ] && dsp_a=$a dsp_b=$b
        if [ $t = mix ]; then
            per="$per; the 48 kHz model alone $(awk -v a=$a -v b=$b -v c=$dsp_a -v d=$dsp_b -v n=$frames -v m=$frames1 'BEGIN { printf "%.1f", ((a - b) - (c - d)) / (n - m) }') a frame"
        fi
        echo "| $song | $t | $(awk -v n=$n 'BEGIN { printf "%.1f s", n / 9039 }') | $median | $per |"
    done
done

# The 48 kHz model for each output: (a render with --wav) - (the same without), whole
# song minus one second, over the frames between them; with the speaker stage and
# without it (the stage's own cost is the difference).
echo
echo "| output, axel_f.stm | the 48 kHz model a frame, stage on | stage off |"
echo "|---|---|---|"
secs=$(length axel_f.stm)
for output in sb speaker both; do
    files="--dsp d.wav"
    [ $output = speaker ] && files="--speaker-counts c.raw"
    [ $output = both ] && files="--dsp d.wav --speaker-counts c.raw"
    line="| $output"
    for stage in on off; do
        r() { instructions "$tool render --song axel_f.stm --device $output --speaker-filter $stage --seconds $1 $files $2"; }
        a=$(r "$secs" "--wav w.wav"); frames=$(samples w.wav 2)
        b=$(r 1 "--wav w.wav"); frames1=$(samples w.wav 2)
        c=$(r "$secs" ""); d=$(r 1 "")
        line="$line | $(awk -v a=$a -v b=$b -v c=$c -v d=$d -v n=$frames -v m=$frames1 'BEGIN { printf "%.1f", ((a - b) - (c - d)) / (n - m) }')"
    done
    echo "$line |"
done

echo
echo "| most memory resident | 60 s | 3,600 s |"
echo "|---|---|---|"
rss() {
    /usr/bin/time -f %M $1 2>&1 >/dev/null | tail -1
}
for t in dsp mix openmpt123 xmp; do
    case $t in
    openmpt123) long="openmpt123 --quiet --batch --samplerate 9039 --channels 1 --filter 1 --no-float --force --repeat -1 --end-time 3600 -o w.wav axel_f.stm" ;;
    xmp) long="xmp --nocmd --norc -f 9039 -m -i nearest -l -t 3600 -o w.wav axel_f.stm" ;;
    *) long=$(cmd $t axel_f.stm 3600 w.wav) ;;
    esac
    echo "| $t, axel_f.stm | $(rss "$(cmd $t axel_f.stm 60 w.wav)") KB | $(rss "$long") KB |"
done

# A show render: the default show, made from its sources onto this build's musicshow,
# its sound with and without a frame a second.
"$tool" demo kit >/dev/null
"$tool" compose kit/song.txt -o kit/demo.stm >/dev/null
(cd kit && "$tool" pack --picture picture.gif --text-file text.txt --song demo.stm \
    --cycle 109-143 --cycle 237-255 --cycle 212-236 --player "$build/musicshow" -o show >/dev/null)
for frames in "" "--frames $work/frames --every 70"; do
    show() { (cd kit && rss "$tool render show --seconds $1 --dsp ../s.wav --wav ../w.wav $frames"); }
    echo "| render SHOW, the sound${frames:+ and a frame a second} | $(show 60) KB | $(show 3600) KB |"
done

echo
echo "| picture | decode_lzw | giflib's 200 lines | ratio | DGifSlurp | ratio |"
echo "|---|---|---|---|---|---|"
# Instructions per call of a function ($2, a prefix of its name) within the benchmark
# $1 of picture $i: callgrind's calls, not the benchmark's iterations, which leave out
# the runs that it makes to time them.
for i in 0 1 2 3 4; do
    one() {
        valgrind --tool=callgrind --callgrind-out-file="$work/cg" --toggle-collect="*$1*" \
            "$build/bench_picture" --benchmark_filter="$1/$i\$" --benchmark_min_time=0.01 \
            >"$work/out" 2>/dev/null
        awk -v want="$2" -f "$here/bench/callgrind_calls.awk" "$work/cg" | cut -d' ' -f1
    }
    a=$(one BM_decode_lzw presentation::decode_lzw)
    name=$(awk -v b="BM_decode_lzw/$i" '$1 == b { print $NF }' "$work/out")
    g=$(one BM_giflib_lines DGifGetLine) s=$(one BM_giflib_slurp DGifSlurp)
    awk -v a="$a" -v g="$g" -v s="$s" -v name="$name" 'BEGIN {
        g *= 200
        printf "| %s | %.0f | %.0f | %.3f | %.0f | %.3f |\n", name, a, g, a / g, s, a / s }'
done
