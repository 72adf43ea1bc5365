#!/bin/sh
# The 48 kHz output model's instructions a frame, by output and with the speaker stage
# on and off, for whole songs: (a render with --wav) - (the same without), whole song
# minus one second, over the frames between them (callgrind, which does not move with
# the machine's load). The stage's own cost is the difference between on and off.
# Usage: bench/model.sh [build dir] [songs...]   (default: axel_f, fracture, 22drops)
set -e
build=$(cd "${1:-build}" && pwd)
[ $# -gt 0 ] && shift
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=$here/../shared/corpus
[ $# -gt 0 ] || set -- "$corpus/songs/axel_f.stm" "$corpus/songs/fracture.stm" \
    "$corpus/songs-converted/22drops.stm"
tool=$build/showtool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds through the order list once, as showtool info gives them.
length() {
    "$tool" info "$1" | awk '/^length:/ { split($2, t, ":"); print t[1] * 60 + t[2] }'
}

# One callgrind run a line: name, then the command. Run eight at a time.
for song in "$@"; do
    n=$(basename "$song" .stm)
    secs=$(length "$song")
    for output in sb speaker both; do
        files="--dsp DIR/d.wav"
        [ $output = speaker ] && files="--speaker-counts DIR/c.raw"
        [ $output = both ] && files="--dsp DIR/d.wav --speaker-counts DIR/c.raw"
        for stage in on off; do
            for len in whole one; do
                s=$secs
                [ $len = one ] && s=1
                for wav in wav none; do
                    w=
                    [ $wav = wav ] && w="--wav DIR/w.wav"
                    echo "$n.$output.$stage.$len.$wav $tool render --song $song --device $output --speaker-filter $stage --seconds $s $files $w"
                done
            done
        done
    done
done >"$work/runs"
while read -r name cmd; do
    echo "$name $cmd"
done <"$work/runs" | xargs -P 8 -L 1 sh -c '
    d='"$work"'/$0; mkdir -p $d
    c=$(echo "$*" | sed "s|DIR|$d|g")
    valgrind --tool=callgrind --callgrind-out-file=$d/cg $c >/dev/null 2>&1
    f=0; [ -f $d/w.wav ] && f=$(( ($(stat -c %s $d/w.wav) - 44) / 2 ))
    echo "$0 $(awk "/^summary:/ { print \$2 }" $d/cg) $f" >'"$work"'/$0.result'

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; $(date -u +%F)"
echo
echo "| song | output | stage on | stage off |"
echo "|---|---|---|---|"
for song in "$@"; do
    n=$(basename "$song" .stm)
    for output in sb speaker both; do
        line="| $n | $output"
        for stage in on off; do
            r() { cat "$work/$n.$output.$stage.$1.result"; }
            line="$line | $( (r whole.wav; r one.wav; r whole.none; r one.none) | awk '
                { i[NR] = $2; f[NR] = $3 }
                END { printf "%.1f", ((i[1] - i[2]) - (i[3] - i[4])) / (f[1] - f[2]) }')"
        done
        echo "$line |"
    done
done
