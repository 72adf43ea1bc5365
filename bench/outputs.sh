#!/bin/sh
# Every output of a build, for a byte-for-byte comparison with another build's: each
# corpus song for 20 s through each output, with the speaker stage on and off, with
# the Sound Blaster's bytes and the speaker's counts; and the default show's sound
# with each choice. Compare two folders with `cmp` of each file (`bench/outputs.sh
# --compare A B`).
# Usage: bench/outputs.sh BUILD DIR [SECONDS] | bench/outputs.sh --compare DIR DIR
set -e
if [ "$1" = --compare ]; then
    n=0 bad=0
    for f in "$2"/*; do
        n=$((n + 1))
        cmp -s "$f" "$3/$(basename "$f")" || { echo "differs: $(basename "$f")"; bad=$((bad + 1)); }
    done
    [ "$(ls "$2" | wc -l)" = "$(ls "$3" | wc -l)" ] || { echo "not the same files"; bad=$((bad + 1)); }
    echo "$n files compared, $bad differ"
    [ $bad = 0 ]
    exit
fi
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
secs=${3:-20}
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=$here/../shared/corpus
tool=$build/showtool
jobs=$(mktemp)
trap 'rm -f "$jobs"' EXIT
for song in "$corpus"/songs/*.stm "$corpus"/songs-converted/*.stm; do
    n=$(basename "$song" .stm)
    r="$tool render -q --song $song --seconds $secs"
    echo "$r --device sb --wav $out/$n.sb.wav --dsp $out/$n.sb.dsp"
    for f in on off; do
        echo "$r --device speaker --speaker-filter $f --wav $out/$n.speaker-$f.wav --speaker-counts $out/$n.speaker-$f.counts"
        echo "$r --device both --speaker-filter $f --wav $out/$n.both-$f.wav --dsp $out/$n.both-$f.dsp --speaker-counts $out/$n.both-$f.counts"
    done
done >"$jobs"
xargs -P 8 -I CMD sh -c 'CMD >/dev/null' <"$jobs"

# The default show, made from its sources by this build, with each choice.
kit=$(mktemp -d)
trap 'rm -f "$jobs"; rm -rf "$kit"' EXIT
(cd "$kit" && "$tool" demo -q kit >/dev/null && "$tool" compose -q kit/song.txt -o kit/demo.stm >/dev/null &&
    cd kit && "$tool" pack -q --picture picture.gif --text-file text.txt --song demo.stm \
    --cycle 109-143 --cycle 237-255 --cycle 212-236 --player "$build/musicshow" -o show >/dev/null)
for c in 1 2; do
    for f in on off; do
        (cd "$kit/kit" && "$tool" render -q show --seconds "$secs" --choice $c --speaker-filter $f \
            --wav "$out/show-$c-$f.wav" >/dev/null)
    done
done
(cd "$kit/kit" && "$tool" render -q show --seconds "$secs" --choice 1 --dsp "$out/show-1.dsp" >/dev/null)
(cd "$kit/kit" && "$tool" render -q show --seconds "$secs" --choice 2 --speaker-counts "$out/show-2.counts" >/dev/null)
# Its pictures: one display frame in seven, each the screen as it is seen.
(cd "$kit/kit" && "$tool" render -q show --seconds "$secs" --choice 1 --frames "$kit/frames" --every 7 >/dev/null)
for f in "$kit"/frames/*.png; do cp "$f" "$out/show-$(basename "$f")"; done
echo "$(ls "$out" | wc -l) files in $out"
