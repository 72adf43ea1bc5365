#!/bin/sh
# How well showtool import carries real modules over: for every module in the corpus
# folder, whether it imports, how many effects it dropped or approximated, its length
# in the show against the length libxmp gives the module, and how alike the show's
# rendering sounds to xmp's (bench_sound_likeness: the long-term spectra's
# correlation on a log-frequency axis at the best shift within +/-0.15 semitone, and
# that shift; + means the show plays sharp).
#   sh bench/import_likeness.sh [BUILD [MODULES]]
# Options to import go in IMPORT_OPTIONS (e.g. --no-pitch-correction).
set -e
build=${1:-build}
modules=${2:-$(dirname "$0")/../../shared/corpus/modules}
if [ ! -d "$modules" ]; then
    echo "no module folder at $modules" >&2
    exit 1
fi
if ! command -v xmp >/dev/null; then
    echo "xmp (the player) is missing: sh scripts/setup.sh bench" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-16s %-9s %8s %8s %8s %8s %12s %7s\n' module imported dropped approx show module correlation shift
for m in "$modules"/*; do
    case "$m" in *.md) continue ;; esac
    name=$(basename "$m")
    # shellcheck disable=SC2086
    if ! "$build/showtool" import "$m" -o "$work/song.stm" $IMPORT_OPTIONS 2>"$work/log"; then
        printf '%-16s %-9s %s\n' "$name" no "$(sed 's/^showtool import: [^:]*: //' "$work/log" | head -1)"
        continue
    fi
    dropped=$(sed -n 's/.*: \([0-9]*\) effects and features dropped.*/\1/p' "$work/log")
    approx=$(sed -n 's/.*: \([0-9]*\) approximated:.*/\1/p' "$work/log")
    show=$(sed -n 's/.*: length \([0-9:.]*\) in the show, \([0-9:.]*\) in the module.*/\1/p' "$work/log")
    original=$(sed -n 's/.*: length \([0-9:.]*\) in the show, \([0-9:.]*\) in the module.*/\2/p' "$work/log")
    seconds=$(echo "$show" | awk -F: '{ print int($1 * 60 + $2 + 1) }')
    likeness="-"
    if timeout 600 xmp -q --nocmd -f 48000 -m -o "$work/xmp.wav" "$m" >/dev/null 2>&1 &&
        "$build/showtool" render --song "$work/song.stm" --seconds "$seconds" \
            --wav "$work/show.wav" >/dev/null 2>&1; then
        likeness=$("$build/bench_sound_likeness" "$work/xmp.wav" "$work/show.wav" |
            awk '{ printf "%12s %7s", $2, $4 }')
    else
        likeness=$(printf '%12s %7s' "xmp refuses" "-")
    fi
    printf '%-16s %-9s %8s %8s %8s %8s %s\n' "$name" yes "${dropped:-0}" "${approx:-0}" \
        "$show" "$original" "$likeness"
done
